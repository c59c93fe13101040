#include "app/link/OutboundWriter.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "engine/base/DiagnosticLogs.h"

namespace qv {

OutboundWriter::OutboundWriter(Limits limits, const HostClock& clock)
    : limits_(limits), clock_(clock), wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

OutboundWriter::~OutboundWriter() {
    if (wakeFd_ >= 0) close(wakeFd_);
}

void OutboundWriter::wake() {
    const uint64_t one = 1;
    // A full counter still leaves the descriptor readable: the loop wakes either way.
    [[maybe_unused]] const ssize_t ignored = write(wakeFd_, &one, sizeof one);
}

void OutboundWriter::post(std::string line) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        incoming_.push_back(std::make_shared<const std::string>(std::move(line)));
    }
    wake();
}

void OutboundWriter::requestStop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        incoming_.clear();
    }
    wake();
}

void OutboundWriter::addConnection(int fd) {
    std::lock_guard lock(mutex_);
    peers_[fd] = Peer{};
}

void OutboundWriter::closeConnection(int fd) {
    {
        std::lock_guard lock(mutex_);
        peers_.erase(fd);
        close(fd);
    }
    // The loop may be polling the old socket: let it rebuild its set.
    wake();
}

void OutboundWriter::distributeLocked(int64_t nowNs) {
    for (const Line& line : incoming_) {
        for (auto& [fd, peer] : peers_) {
            if (peer.cut) continue;
            if (peer.bytes == 0) peer.lastProgressNs = nowNs;
            peer.queue.push_back(line);
            peer.bytes += line->size();
        }
    }
    incoming_.clear();
}

void OutboundWriter::cutLocked(int fd, Peer& peer, const char* reason) {
    SyncDiagnosticLog::log("IPC : pair bloqué (fd=" + std::to_string(fd) + ", " +
                           std::to_string(peer.bytes) + " octets en attente, " + reason +
                           "), connexion coupée");
    peer.queue.clear();
    peer.frontOffset = 0;
    peer.bytes = 0;
    peer.cut = true;
    // The reader's read then ends, and its clean-up closes the descriptor.
    shutdown(fd, SHUT_RDWR);
}

void OutboundWriter::flushLocked(int fd, Peer& peer, int64_t nowNs) {
    while (!peer.queue.empty()) {
        const std::string& line = *peer.queue.front();
        const ssize_t sent = send(fd, line.data() + peer.frontOffset,
                                  line.size() - peer.frontOffset, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0) {
            peer.frontOffset += static_cast<size_t>(sent);
            peer.bytes -= static_cast<size_t>(sent);
            peer.lastProgressNs = nowNs;
            if (peer.frontOffset == line.size()) {
                peer.queue.pop_front();
                peer.frontOffset = 0;
            }
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // The connection is broken: what it holds is given up; its reader notices the end.
        peer.queue.clear();
        peer.frontOffset = 0;
        peer.bytes = 0;
        return;
    }
    if (peer.bytes > limits_.bufferLimitBytes) {
        cutLocked(fd, peer, "tampon plein");
    } else if (peer.bytes > 0 && nowNs - peer.lastProgressNs > limits_.stallLimitNs) {
        cutLocked(fd, peer, "aucun progrès");
    }
}

int OutboundWriter::pollTimeoutMsLocked(int64_t nowNs) const {
    int64_t earliest = -1;
    for (const auto& [fd, peer] : peers_) {
        if (peer.bytes == 0) continue;
        const int64_t deadline = peer.lastProgressNs + limits_.stallLimitNs;
        if (earliest < 0 || deadline < earliest) earliest = deadline;
    }
    if (earliest < 0) return -1;
    // One millisecond past the deadline, so the check after the wake sees it passed.
    const int64_t waitMs = (std::max<int64_t>(earliest - nowNs, 0) + kNsPerMs) / kNsPerMs;
    return static_cast<int>(std::min<int64_t>(waitMs, 60'000));
}

void OutboundWriter::run() {
    std::vector<pollfd> fds;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const int64_t nowNs = clock_.nowNs();
        distributeLocked(nowNs);
        fds.clear();
        fds.push_back(pollfd{wakeFd_, POLLIN, 0});
        for (auto& [fd, peer] : peers_) {
            if (peer.bytes == 0) continue;
            flushLocked(fd, peer, nowNs);
            if (peer.bytes > 0) fds.push_back(pollfd{fd, POLLOUT, 0});
        }
        const int timeoutMs = pollTimeoutMsLocked(nowNs);
        lock.unlock();
        // Descriptors in `fds` may be closed while we wait: a stale wake only costs one more
        // pass, because sends go only to connections still in peers_.
        poll(fds.data(), fds.size(), timeoutMs);
        if (fds[0].revents & POLLIN) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t ignored = read(wakeFd_, &count, sizeof count);
        }
        lock.lock();
    }
    incoming_.clear();
}

}  // namespace qv
