/*
 * Keeps one owner per folder through a lock file, and lets a later copy ask the owner to come
 * forward over a local socket. The owner calls acquire(), then listen(), and emits
 * activationRequested() when the message arrives; a copy told Role::other can call
 * sendActivation(). The lock alone decides who owns; the socket only carries the message.
 */
#include "app/shell/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/base/Paths.h"
#include "engine/base/SocketFolder.h"

namespace qv {
namespace {

constexpr qint64 kMaxMessageBytes = 64;

}  // namespace

std::optional<std::string> SingleInstance::defaultFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (socketfolder::isAbsoluteSetting(runtime)) return std::string(runtime) + "/quorvelle-pro";
    return paths::dataDir();
}

SingleInstance::SingleInstance(std::optional<std::string> folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)) {}

// The server closes while the lock is still held, so its socket file is gone before another copy
// can become owner and create one.
SingleInstance::~SingleInstance() {
    close();
    if (lockFd_ >= 0) ::close(lockFd_);
}

std::optional<std::string> SingleInstance::socketPath() const {
    if (!folder_) return std::nullopt;
    return socketfolder::socketPath(*folder_, kSocketName);
}

SingleInstance::Role SingleInstance::acquire() {
    // A second open would get a lock of its own that clashes with the one already held, and the
    // owner would be told Role::other.
    if (lockFd_ >= 0) return Role::owner;
    if (!folder_ || !paths::ensurePrivateDir(*folder_)) return Role::unavailable;
    const std::string path = *folder_ + "/" + kLockName;
    // O_CLOEXEC keeps the descriptor out of programs started later, which would otherwise hold the
    // lock after this process ends. The file may stay on disk: the lock counts, not the file's
    // existence.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Role::unavailable;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // Read before close(), which may overwrite errno.
        const bool taken = errno == EWOULDBLOCK;
        ::close(fd);
        return taken ? Role::other : Role::unavailable;
    }
    lockFd_ = fd;
    return Role::owner;
}

bool SingleInstance::listen() {
    const auto path = socketPath();
    if (lockFd_ < 0 || !path) return false;
    if (server_) return server_->isListening();
    // Only the lock holder gets here: a socket file left by a copy that died is stale.
    QLocalServer::removeServer(QString::fromStdString(*path));
    server_ = std::make_unique<QLocalServer>();
    connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    return server_->listen(QString::fromStdString(*path));
}

void SingleInstance::close() {
    if (!server_) return;
    server_->close();  // removes the socket file
    server_.reset();
}

void SingleInstance::onNewConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A partial line waits for the next readyRead, unless more than 64 bytes have come
            // without a newline; then the connection is dropped.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxMessageBytes) socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(kMaxMessageBytes);
            socket->disconnectFromServer();
            // readLine keeps the newline, so it takes part in this comparison.
            if (line == kActivateMessage) emit activationRequested();
        });
    }
}

// Blocks the calling thread. The deadline is checked after a failed try, so even a zero limit
// gives one try, and a limit of 120 ms gives tries at about 0, 50, 100 and 150 ms.
bool SingleInstance::sendActivation(std::chrono::milliseconds limit) const {
    const auto path = socketPath();
    if (!path) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path->c_str(), path->size() + 1);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            const size_t size = std::strlen(kActivateMessage);
            // MSG_NOSIGNAL turns a connection closed by the owner into an error instead of a
            // SIGPIPE; a short send counts as failure.
            const bool sent = ::send(fd, kActivateMessage, size, MSG_NOSIGNAL) == ssize_t(size);
            ::close(fd);
            return sent;
        }
        ::close(fd);
        // The owner may hold the lock and not listen yet.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace qv
