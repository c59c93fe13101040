/*
 * Runs each press on a thread of its own and reports at most one outcome through the main
 * executor. press() starts the thread and a timer; both call settle() on the same Pending, and the
 * first to do so delivers. An answer travels through the Gate, which the destructor closes; the
 * timeout is a task of the executor itself. Finished threads are joined at the next press().
 */
#include "app/automation/ThreadPressRunner.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace qv::automation {

// The way from a press thread to the main executor, closed when the runner goes.
struct ThreadPressRunner::Gate {
    std::mutex mutex;
    MainExecutor* main = nullptr;  // guarded by mutex; null once the runner is gone

    void post(std::function<void()> task) {
        std::lock_guard lock(mutex);
        // Posting under the lock keeps the destructor from closing the gate while a task is on its
        // way to the executor.
        if (main) main->post(std::move(task));
    }
};

struct ThreadPressRunner::Worker {
    struct Flags {
        // Starts true, so a thread counts as blocked even before it has begun to run.
        std::atomic<bool> inCall{true};
        std::atomic<bool> finished{false};
    };
    std::thread thread;
    std::shared_ptr<Flags> flags;
};

namespace {

// One press, shared by its thread and its timer.
struct Pending {
    std::mutex mutex;
    bool settled = false;  // guarded by mutex
    PressRunner::Done done;

    // True for the first caller only.
    bool settle() {
        std::lock_guard lock(mutex);
        return !std::exchange(settled, true);
    }
};

}  // namespace

ThreadPressRunner::ThreadPressRunner(ax::Accessibility& accessibility, MainExecutor& main)
    : accessibility_(accessibility), main_(main), gate_(std::make_shared<Gate>()) {
    gate_->main = &main_;
}

ThreadPressRunner::~ThreadPressRunner() {
    {
        std::lock_guard lock(gate_->mutex);
        gate_->main = nullptr;
    }
    for (Worker& worker : workers_) {
        // A thread past its call soon ends by itself, so join() is short; one still inside could
        // hold the destructor for ever.
        if (worker.flags->inCall.load())
            worker.thread.detach();
        else
            worker.thread.join();
    }
}

int ThreadPressRunner::blockedThreads() const {
    return static_cast<int>(std::count_if(workers_.begin(), workers_.end(),
                                          [](const Worker& w) { return w.flags->inCall.load(); }));
}

void ThreadPressRunner::reap() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->flags->finished.load()) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void ThreadPressRunner::press(const ax::Element& element, int64_t timeLimitNs, Done done) {
    reap();
    if (blockedThreads() >= kMaxBlockedPresses) {
        main_.post([done = std::move(done)] { done(ActionOutcome::timeOut()); });
        return;
    }
    auto pending = std::make_shared<Pending>();
    pending->done = std::move(done);
    auto flags = std::make_shared<Worker::Flags>();

    // Captures the gate and a copy of the element but not the runner, which a detached thread
    // outlives.
    std::thread thread([pending, flags, gate = gate_, &accessibility = accessibility_, element] {
        const ax::ActionResult result = accessibility.performAction(element, ax::kPressAction);
        flags->inCall.store(false);
        if (pending->settle()) {
            gate->post([pending, result] { pending->done(ActionOutcome::answered(result)); });
        }
        flags->finished.store(true);
    });
    workers_.push_back(Worker{std::move(thread), flags});

    main_.postAfter(timeLimitNs, [pending] {
        if (pending->settle()) pending->done(ActionOutcome::timeOut());
    });
}

}  // namespace qv::automation
