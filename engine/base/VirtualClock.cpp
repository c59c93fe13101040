/*
 * Keeps a hand-moved time and a map of events ordered by due time, then by id, so equal times run
 * in scheduling order. Advancing takes the first event, sets the time to its due time and runs it,
 * until none is left within the target. The mutex guards time and map but is free while an event
 * runs.
 */
#include "engine/base/VirtualClock.h"

namespace qv {

int64_t VirtualClock::nowNs() const {
    std::lock_guard lock(mutex_);
    return nowNs_;
}

VirtualClock::EventId VirtualClock::schedule(int64_t dueNs, std::function<void()> event) {
    std::lock_guard lock(mutex_);
    EventId id = nextId_++;
    // A due time in the past becomes now, so time never runs backwards.
    events_.emplace(std::make_pair(dueNs < nowNs_ ? nowNs_ : dueNs, id), std::move(event));
    return id;
}

bool VirtualClock::cancel(EventId id) {
    std::lock_guard lock(mutex_);
    // The map is ordered by time first, so an id needs a full search.
    for (auto it = events_.begin(); it != events_.end(); ++it) {
        if (it->first.second == id) {
            events_.erase(it);
            return true;
        }
    }
    return false;
}

void VirtualClock::advance(int64_t deltaNs) { advanceTo(nowNs() + deltaNs); }

void VirtualClock::advanceTo(int64_t targetNs) {
    for (;;) {
        std::function<void()> event;
        {
            std::lock_guard lock(mutex_);
            auto it = events_.begin();
            if (it == events_.end() || it->first.first > targetNs) {
                if (targetNs > nowNs_) nowNs_ = targetNs;
                return;
            }
            if (it->first.first > nowNs_) nowNs_ = it->first.first;
            // Removed before it runs: an event cancelling its own id gets false.
            event = std::move(it->second);
            events_.erase(it);
        }
        event();  // never under the lock: events schedule and cancel
    }
}

size_t VirtualClock::pendingCount() const {
    std::lock_guard lock(mutex_);
    return events_.size();
}

int64_t VirtualClock::nextDueNs() const {
    std::lock_guard lock(mutex_);
    return events_.empty() ? -1 : events_.begin()->first.first;
}

}  // namespace qv
