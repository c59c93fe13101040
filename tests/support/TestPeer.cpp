/*
 * Exchanges lines over a Unix stream socket, with a deadline on connecting and reading. Every read
 * goes through readLine(), which keeps the bytes past a line feed in buffer_ for the next call and
 * notes the end of stream in ended_; lineWhere(), arrivedLines() and waitClosed() are loops over
 * it. stillOpen() only polls, so buffer_ and ended_ stay as they were.
 */
#include "tests/support/TestPeer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace qv::test {

using namespace std::chrono_literals;

namespace {

// Clamped at 0 because poll() takes a negative time-out as no limit.
std::chrono::milliseconds leftUntil(std::chrono::steady_clock::time_point deadline) {
    return std::max(0ms, std::chrono::duration_cast<std::chrono::milliseconds>(
                             deadline - std::chrono::steady_clock::now()));
}

}  // namespace

std::unique_ptr<TestPeer> TestPeer::connectTo(const std::string& path,
                                              std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    for (;;) {
        // A new socket for each try, as one whose connect failed is not to be used again.
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return nullptr;
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            return std::make_unique<TestPeer>(fd);
        }
        ::close(fd);
        if (std::chrono::steady_clock::now() >= deadline) return nullptr;
        std::this_thread::sleep_for(5ms);
    }
}

TestPeer::~TestPeer() { close(); }

void TestPeer::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool TestPeer::send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that would end the test binary. A short write goes on from `done`.
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::optional<std::string> TestPeer::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Buffered lines come before the end of stream: after `a`, a line feed, `b` and a close,
        // the first call gives `a`, the next gives nothing and `b` stays in the buffer.
        const size_t lineFeed = buffer_.find('\n');
        if (lineFeed != std::string::npos) {
            std::string line = buffer_.substr(0, lineFeed);
            buffer_.erase(0, lineFeed + 1);
            return line;
        }
        if (ended_) return std::nullopt;
        // Once the time is up, one more look without waiting: what has arrived is still taken.
        const auto left = leftUntil(deadline);
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            if (left.count() == 0) return std::nullopt;
            continue;
        }
        char chunk[65536];
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ended_ = true;
            continue;
        }
        buffer_.append(chunk, static_cast<size_t>(n));
    }
}

std::optional<std::string> TestPeer::lineWhere(
    const std::function<bool(const std::string&)>& wanted, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (auto line = readLine(leftUntil(deadline))) {
        if (wanted(*line)) return line;
    }
    return std::nullopt;
}

std::vector<std::string> TestPeer::arrivedLines() {
    std::vector<std::string> lines;
    while (auto line = readLine(0ms)) lines.push_back(std::move(*line));
    return lines;
}

bool TestPeer::waitClosed(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ended_) {
        // Emptied so that readLine() has to go to the socket rather than hand out lines already
        // held.
        buffer_.clear();
        readLine(leftUntil(deadline));
        if (std::chrono::steady_clock::now() >= deadline) break;
    }
    return ended_;
}

bool TestPeer::stillOpen() const {
    pollfd p{fd_, POLLIN | POLLRDHUP, 0};
    if (poll(&p, 1, 0) <= 0) return true;
    // Unread data alone does not count as closing; POLLRDHUP shows the server's shutdown even with
    // lines still waiting.
    return (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0;
}

}  // namespace qv::test
