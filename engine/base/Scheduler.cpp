/*
 * Runs serial queues and their repeating timers in two ways. The threaded queue has a worker that
 * takes tasks first, then the earliest due timer, and otherwise sleeps until the next due time;
 * callers and worker share the lists under one mutex, which is released while a task or handler
 * runs. The virtual-time queue has no thread: tasks and firings become clock events, and a shared
 * core tells them whether their queue still exists. A timer refers to its queue or clock, which
 * must therefore outlive it.
 */
#include "engine/base/Scheduler.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/VirtualClock.h"

namespace qv {
namespace {

// ---------------------------------------------------------------------------------------------
// Threaded queue: one worker thread running tasks and timer firings in order.

class ThreadQueue;

// Shared by the queue's list and the timer handle; the worker takes a reference of its own for a
// firing, so the handler survives removal from the list while it runs.
struct TimerState {
    std::function<void()> handler;
    int64_t periodNs = 0;
    int64_t nextDueNs = 0;
    bool cancelled = false;  // guarded by the queue's mutex
};

class ThreadTimer final : public RepeatingTimer {
public:
    ThreadTimer(ThreadQueue& queue, std::shared_ptr<TimerState> state)
        : queue_(queue), state_(std::move(state)) {}
    ~ThreadTimer() override { cancel(); }
    void cancel() override;

private:
    ThreadQueue& queue_;
    std::shared_ptr<TimerState> state_;
};

// The kernel keeps 15 characters of a thread's name: the label's last dot-separated parts that
// fit ("com.quorvelleapp.sync.decode" gives "sync.decode"), else the last part cut to 15, so that
// a thread list or a stack sample tells the queues apart.
std::string threadNameFor(const std::string& label) {
    constexpr size_t kMax = 15;
    std::vector<std::string> parts;
    for (size_t from = 0;;) {
        const size_t dot = label.find('.', from);
        // An empty label still gives one empty part, so parts.back() below is valid.
        parts.push_back(label.substr(from, dot == std::string::npos ? dot : dot - from));
        if (dot == std::string::npos) break;
        from = dot + 1;
    }
    std::string name;
    // Builds the name from the end: "decode" (6 characters), then "sync.decode" (11);
    // "quorvelleapp" in front would make 24, so the loop stops there. An empty last part, as in
    // "sync.", is dropped and gives "sync".
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        std::string longer = name.empty() ? *part : *part + "." + name;
        if (longer.size() > kMax) break;
        name = std::move(longer);
    }
    return name.empty() ? parts.back().substr(0, kMax) : name;
}

class ThreadQueue final : public SerialQueue {
public:
    explicit ThreadQueue(std::string label) : label_(std::move(label)) {
        // Started in the body, once the mutex, condition variables and lists declared after
        // thread_ exist, because the worker uses them at once.
        thread_ = std::thread([this] { run(); });
    }

    // Tasks already queued still run before the worker leaves, since run() looks at stopping_ only
    // when the task list is empty; timers get no further firing. Must not run on the worker
    // itself, which cannot join its own thread.
    ~ThreadQueue() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            timers_.clear();
        }
        wake_.notify_all();
        thread_.join();
    }

    const std::string& label() const override { return label_; }

    void async(std::function<void()> task) override {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        wake_.notify_all();
    }

    // The task and the locals are captured by reference, which holds because this call does not
    // return before the worker has set `done`. Called from the queue's own thread, it would wait
    // for a task that cannot start.
    void sync(const std::function<void()>& task) override {
        std::mutex doneMutex;
        std::condition_variable doneCv;
        bool done = false;
        async([&] {
            task();
            // Notifying under the lock keeps the waiter from returning, and destroying doneCv,
            // while notify_all() is still using it.
            std::lock_guard lock(doneMutex);
            done = true;
            doneCv.notify_all();
        });
        std::unique_lock lock(doneMutex);
        doneCv.wait(lock, [&] { return done; });
    }

    std::unique_ptr<RepeatingTimer> makeTimer(TimerSpec spec,
                                              std::function<void()> handler) override {
        auto state = std::make_shared<TimerState>();
        state->handler = std::move(handler);
        // A period of at least 1 ns puts the next due time after the present one; with 0 a timer
        // would stay due on every pass.
        state->periodNs = spec.periodNs > 0 ? spec.periodNs : 1;
        int64_t first = spec.firstDelayNs < 0 ? state->periodNs : spec.firstDelayNs;
        state->nextDueNs = HostClock::system().nowNs() + first;
        {
            std::lock_guard lock(mutex_);
            timers_.push_back(state);
        }
        // The worker may be asleep until a later timer's due time, so it has to wake and work out
        // its wait again.
        wake_.notify_all();
        return std::make_unique<ThreadTimer>(*this, std::move(state));
    }

    bool isCurrent() const override { return std::this_thread::get_id() == thread_.get_id(); }

    void cancelTimer(const std::shared_ptr<TimerState>& state) {
        std::unique_lock lock(mutex_);
        // Once the timer is off the list under the mutex, the worker cannot pick it again; only a
        // firing already begun remains to be waited for. On the worker thread no other firing can
        // be in progress, so there is nothing to wait for.
        state->cancelled = true;
        std::erase(timers_, state);
        // Wait for a running firing of this timer, unless we are that firing.
        if (!isCurrent()) {
            idle_.wait(lock, [&] { return runningTimer_ != state.get(); });
        }
    }

private:
    void run() {
        pthread_setname_np(pthread_self(), threadNameFor(label_).c_str());
        std::unique_lock lock(mutex_);
        for (;;) {
            // Tasks go before timers: a due timer waits until the task list is empty.
            if (!tasks_.empty()) {
                auto task = std::move(tasks_.front());
                tasks_.pop_front();
                // Released so that the task can call async(), makeTimer() or cancel() on this
                // queue, which take the same non-recursive mutex.
                lock.unlock();
                task();
                lock.lock();
                continue;
            }
            if (stopping_) return;
            int64_t now = HostClock::system().nowNs();
            std::shared_ptr<TimerState> due;
            int64_t earliest = INT64_MAX;
            for (auto& t : timers_) {
                // The earliest due timer wins; among equal due times, the one created first, since
                // only a strictly earlier one replaces it.
                if (t->nextDueNs <= now && (!due || t->nextDueNs < due->nextDueNs)) due = t;
                earliest = std::min(earliest, t->nextDueNs);
            }
            if (due) {
                // Skip missed periods instead of firing a burst after a stall.
                due->nextDueNs += due->periodNs;
                // With a period of 10, a timer due at 100 and seen at 105 is next due at 110, on
                // its original grid. Seen at 135, 110 has passed too, so it moves to 145 and the
                // grid shifts.
                if (due->nextDueNs <= now) due->nextDueNs = now + due->periodNs;
                // Set before the mutex is released, so that a cancel() from another thread sees
                // the firing and waits for it.
                runningTimer_ = due.get();
                lock.unlock();
                due->handler();
                lock.lock();
                runningTimer_ = nullptr;
                idle_.notify_all();
                continue;
            }
            if (earliest == INT64_MAX) {
                // With no timers there is no time to wake at. An early or spurious wake-up does no
                // harm in either wait, as the loop checks everything again.
                wake_.wait(lock);
            } else {
                wake_.wait_for(lock, std::chrono::nanoseconds(earliest - now));
            }
        }
    }

    const std::string label_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    // guarded by mutex_
    std::deque<std::function<void()>> tasks_;
    std::vector<std::shared_ptr<TimerState>> timers_;
    const TimerState* runningTimer_ = nullptr;
    bool stopping_ = false;
};

void ThreadTimer::cancel() { queue_.cancelTimer(state_); }

class SystemScheduler final : public Scheduler {
public:
    std::unique_ptr<SerialQueue> makeQueue(std::string label) override {
        return std::make_unique<ThreadQueue>(std::move(label));
    }
    const HostClock& clock() const override { return HostClock::system(); }
};

// ---------------------------------------------------------------------------------------------
// Virtual-time queue.

// Shared with scheduled events so that an event outliving its queue does nothing.
struct ManualQueueCore {
    std::atomic<bool> alive{true};
    // A count, not a flag: sync() inside a task takes it from 1 to 2 and back, and isCurrent()
    // stays true for the rest of the task.
    std::atomic<int> running{0};
};

class ManualTimer final : public RepeatingTimer {
public:
    ManualTimer(VirtualClock& clock, std::shared_ptr<ManualQueueCore> core, TimerSpec spec,
                std::function<void()> handler)
        : clock_(clock),
          state_(std::make_shared<State>()) {
        state_->core = std::move(core);
        state_->handler = std::move(handler);
        state_->periodNs = spec.periodNs > 0 ? spec.periodNs : 1;
        int64_t first = spec.firstDelayNs < 0 ? state_->periodNs : spec.firstDelayNs;
        arm(clock_, state_, clock_.nowNs() + first);
    }
    ~ManualTimer() override { cancel(); }
    // The flag covers a firing that has already left the clock; cancelling the event removes the
    // one still pending.
    void cancel() override {
        state_->cancelled = true;
        clock_.cancel(state_->eventId);
    }

private:
    struct State {
        std::shared_ptr<ManualQueueCore> core;
        std::function<void()> handler;
        int64_t periodNs = 0;
        VirtualClock::EventId eventId = 0;
        bool cancelled = false;
    };

    static void arm(VirtualClock& clock, const std::shared_ptr<State>& state, int64_t dueNs) {
        // A weak reference, so that a pending event does not keep a destroyed timer's state and
        // handler alive.
        std::weak_ptr<State> weak = state;
        state->eventId = clock.schedule(dueNs, [&clock, weak, dueNs] {
            auto s = weak.lock();
            if (!s || s->cancelled || !s->core->alive) return;
            // Armed before the handler runs, so a cancel() inside the handler removes the next
            // event. Counting from dueNs keeps each period: with period 10 and first due time 10,
            // advancing from 0 to 35 fires at 10, 20 and 30 and leaves 40 pending, where the
            // threaded queue would skip missed firings.
            arm(clock, s, dueNs + s->periodNs);
            s->core->running++;
            s->handler();
            s->core->running--;
        });
    }

    VirtualClock& clock_;
    std::shared_ptr<State> state_;
};

class ManualQueue final : public SerialQueue {
public:
    ManualQueue(VirtualClock& clock, std::string label)
        : clock_(clock), label_(std::move(label)), core_(std::make_shared<ManualQueueCore>()) {}
    // Events still on the clock find `alive` false and return without running their task or
    // handler.
    ~ManualQueue() override { core_->alive = false; }

    const std::string& label() const override { return label_; }

    void async(std::function<void()> task) override {
        // Due now but not run here: it waits for the next advance, even one of zero length, behind
        // events already scheduled for this time.
        clock_.schedule(clock_.nowNs(), [core = core_, task = std::move(task)] {
            if (!core->alive) return;
            core->running++;
            task();
            core->running--;
        });
    }

    // Overtakes tasks that async() has left pending on the clock.
    void sync(const std::function<void()>& task) override {
        core_->running++;
        task();
        core_->running--;
    }

    std::unique_ptr<RepeatingTimer> makeTimer(TimerSpec spec,
                                              std::function<void()> handler) override {
        return std::make_unique<ManualTimer>(clock_, core_, spec, std::move(handler));
    }

    bool isCurrent() const override { return core_->running > 0; }

private:
    VirtualClock& clock_;
    const std::string label_;
    std::shared_ptr<ManualQueueCore> core_;
};

}  // namespace

Scheduler& Scheduler::system() {
    // Created at the first call; C++ makes that initialization thread-safe.
    static SystemScheduler scheduler;
    return scheduler;
}

std::unique_ptr<SerialQueue> ManualScheduler::makeQueue(std::string label) {
    return std::make_unique<ManualQueue>(clock_, std::move(label));
}

const HostClock& ManualScheduler::clock() const { return clock_; }

}  // namespace qv
