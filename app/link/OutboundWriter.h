#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/base/HostClock.h"

namespace qv {

// Every line the application writes to its plug-ins goes through here, in the order posted, to
// every connection registered when the line is handed out. Each connection has its own outbound
// buffer: a send takes what the socket accepts without blocking (MSG_DONTWAIT, never O_NONBLOCK,
// which the connection's reader thread would see too) and the rest goes out when poll() reports
// the socket writable, so one peer that stops reading never holds up the others. A peer whose
// buffer makes no progress for the stall limit, or grows past the size limit, is shut down; its
// reader then ends the connection.
// Thread: run() on the write queue; the other members from any thread.
class OutboundWriter {
public:
    struct Limits {
        int64_t stallLimitNs = 10 * kNsPerSecond;
        size_t bufferLimitBytes = size_t{256} * 1024 * 1024;
    };

    explicit OutboundWriter(Limits limits, const HostClock& clock = HostClock::system());
    ~OutboundWriter();
    OutboundWriter(const OutboundWriter&) = delete;
    OutboundWriter& operator=(const OutboundWriter&) = delete;

    // The write loop; returns after requestStop().
    void run();
    // Ends run(); lines posted afterwards are dropped.
    void requestStop();

    // Queues a complete line, line feed included.
    void post(std::string line);

    // Registers an accepted connection; it receives the lines handed out from now on.
    void addConnection(int fd);
    // Forgets a connection and closes its descriptor, under the write lock, so that the number,
    // once reused, never receives this connection's bytes.
    void closeConnection(int fd);

private:
    using Line = std::shared_ptr<const std::string>;
    struct Peer {
        std::deque<Line> queue;
        // Bytes of queue.front() already sent.
        size_t frontOffset = 0;
        size_t bytes = 0;
        int64_t lastProgressNs = 0;
        // Shut down for being stuck: takes no more lines.
        bool cut = false;
    };

    void distributeLocked(int64_t nowNs);
    void flushLocked(int fd, Peer& peer, int64_t nowNs);
    void cutLocked(int fd, Peer& peer, const char* reason);
    int pollTimeoutMsLocked(int64_t nowNs) const;
    void wake();

    const Limits limits_;
    const HostClock& clock_;
    // eventfd that interrupts the loop's poll().
    const int wakeFd_;

    // The write lock.
    std::mutex mutex_;
    // guarded by mutex_
    std::deque<Line> incoming_;
    std::map<int, Peer> peers_;
    bool stopping_ = false;
};

}  // namespace qv
