/*
 * Creates the Unix stream socket on which the link accepts plug-ins and returns its descriptor,
 * which the caller then owns. The folder is prepared first, then a leftover socket at the path is
 * removed, and only then is the new one bound and set listening. Each failure returns an Error
 * whose code is a ListenFailure, with no descriptor left open.
 */
#include "app/link/ListeningSocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "engine/base/Paths.h"

namespace qv {

namespace {

// Every plug-in instance of every host connects at once when the application starts; the
// kernel caps the backlog at the system's maximum (net.core.somaxconn).
constexpr int kListenBacklog = std::numeric_limits<int>::max();

Error failure(ListenFailure kind, const std::string& what, int error) {
    return Error{static_cast<int>(kind), what + " (" + std::strerror(error) + ")"};
}

}  // namespace

Result<int> openListeningSocket(const std::string& folder, const std::string& path) {
    if (!paths::ensurePrivateDir(folder)) {
        return Error{static_cast<int>(ListenFailure::folderRefused),
                     "dossier du socket refusé : " + folder};
    }
    struct stat st {};
    // lstat does not follow symbolic links, so a link at this path counts as a foreign file and is
    // refused, not removed.
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            return Error{static_cast<int>(ListenFailure::occupied),
                         "un fichier qui n'est pas un socket occupe " + path};
        }
        // bind() fails on an existing path, even when the process that created the socket is gone.
        unlink(path.c_str());
    }

    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return failure(ListenFailure::socketFailed, "socket()", errno);

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit sun_path together with its terminating null, which is copied too.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // The mask applies while bind() creates the socket file, so group and others have no access
    // from the start. It is process-wide, hence restored at once.
    const mode_t previousMask = umask(077);
    const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int bindError = errno;
    umask(previousMask);
    if (bound != 0) {
        close(fd);
        return failure(ListenFailure::bindFailed, "bind " + path, bindError);
    }
    chmod(path.c_str(), 0700);
    if (listen(fd, kListenBacklog) != 0) {
        // Saved first, because close() and unlink() may overwrite errno.
        const int listenError = errno;
        close(fd);
        unlink(path.c_str());
        return failure(ListenFailure::listenFailed, "listen " + path, listenError);
    }
    return fd;
}

}  // namespace qv
