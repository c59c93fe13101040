#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/base/HostClock.h"

namespace qv {

class VirtualClock;

struct TimerSpec {
    int64_t periodNs = 0;
    // How late a firing may come; the threaded queue uses it only as a hint.
    int64_t leewayNs = 0;
    // Delay of the first firing; negative means one period.
    int64_t firstDelayNs = -1;
};

// A repeating timer on a SerialQueue. Destroying it cancels it.
class RepeatingTimer {
public:
    virtual ~RepeatingTimer() = default;
    // After cancel() returns, the handler is not running (unless cancel() is called from the
    // handler itself) and never runs again.
    virtual void cancel() = 0;
};

// One FIFO queue of tasks running one at a time, in order.
// Thread: any (locks inside).
class SerialQueue {
public:
    virtual ~SerialQueue() = default;
    virtual const std::string& label() const = 0;
    virtual void async(std::function<void()> task) = 0;
    // Runs the task on the queue and waits for it. Never call it from the queue itself.
    virtual void sync(const std::function<void()>& task) = 0;
    virtual std::unique_ptr<RepeatingTimer> makeTimer(TimerSpec spec,
                                                      std::function<void()> handler) = 0;
    // True when called from a task or timer handler of this queue.
    virtual bool isCurrent() const = 0;
};

// Makes serial queues. Production queues own a thread each; ManualScheduler's run on virtual time.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    virtual std::unique_ptr<SerialQueue> makeQueue(std::string label) = 0;
    virtual const HostClock& clock() const = 0;

    static Scheduler& system();
};

// Test scheduler: queue tasks and timer firings become events of a VirtualClock, run on the test
// thread when the clock advances. sync() runs the task at once on the caller's thread.
class ManualScheduler final : public Scheduler {
public:
    explicit ManualScheduler(VirtualClock& clock) : clock_(clock) {}
    std::unique_ptr<SerialQueue> makeQueue(std::string label) override;
    const HostClock& clock() const override;

private:
    VirtualClock& clock_;
};

}  // namespace qv
