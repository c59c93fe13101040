#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "engine/base/HostClock.h"

namespace qv {

// Virtual time for tests: one timeline shared by ManualExecutor and ManualScheduler.
// Events are scheduled at a due time; advance() moves time forward and runs, on the calling
// thread, every event that comes due, in due-time order (FIFO for equal times), including events
// that running events schedule within the window.
// Thread: scheduling from any thread; advance() and runDue() from one test thread.
class VirtualClock final : public HostClock {
public:
    using EventId = uint64_t;

    explicit VirtualClock(int64_t startNs = 1'000 * kNsPerSecond) : nowNs_(startNs) {}

    int64_t nowNs() const override;

    EventId schedule(int64_t dueNs, std::function<void()> event);
    // False when the event already ran or was cancelled.
    bool cancel(EventId id);

    void advance(int64_t deltaNs);
    void advanceTo(int64_t targetNs);
    // Runs what is due now without moving time.
    void runDue() { advanceTo(nowNs()); }

    size_t pendingCount() const;
    // Due time of the earliest pending event, or -1.
    int64_t nextDueNs() const;

private:
    mutable std::mutex mutex_;
    // guarded by mutex_
    int64_t nowNs_;
    EventId nextId_ = 1;
    std::map<std::pair<int64_t, EventId>, std::function<void()>> events_;
};

}  // namespace qv
