#pragma once

// A scripted stand-in for the application's end of the link: a Unix socket server whose test
// decides when to accept, what to send, what to read and when to close. Every wait is bounded.

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace quorvelle::test {

class LinkTestServer {
public:
    explicit LinkTestServer(const std::string& path) : path_(path) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ::unlink(path.c_str());
        listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        bound_ = ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(listenFd_, 8) == 0;
    }
    ~LinkTestServer() {
        for (auto& [fd, buffer] : buffers_) ::close(fd);
        ::close(listenFd_);
        ::unlink(path_.c_str());
    }

    bool bound() const { return bound_; }

    // A connected client, or -1 when none came in time.
    int accept(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) return -1;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) buffers_[fd];
        return fd;
    }

    bool send(int fd, const std::string& text) {
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    // The next line without its line feed; nothing on time-out or end of stream.
    std::optional<std::string> readLine(
        int fd, std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
        std::string& buffer = buffers_[fd];
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            const size_t lineFeed = buffer.find('\n');
            if (lineFeed != std::string::npos) {
                std::string line = buffer.substr(0, lineFeed);
                buffer.erase(0, lineFeed + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) != 1) return std::nullopt;
            char chunk[65536];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return std::nullopt;
            buffer.append(chunk, static_cast<size_t>(n));
        }
    }

    // True when bytes are waiting to be read (the peer has begun a write).
    bool waitReadable(int fd, std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(timeout.count())) == 1;
    }

    // True when the peer has closed (end of stream) within the time-out; discards data.
    bool waitForClose(int fd, std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        char chunk[65536];
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) != 1) continue;
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return true;
        }
        return false;
    }

    void close(int fd) {
        buffers_.erase(fd);
        ::close(fd);
    }

private:
    std::string path_;
    int listenFd_ = -1;
    bool bound_ = false;
    std::map<int, std::string> buffers_;
};

// Polls cond every millisecond until it holds or the time-out passes.
template <typename Cond>
bool eventually(Cond cond, std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return cond();
}

}  // namespace quorvelle::test
