#pragma once

// Awaiting on the MainExecutor from a C++20 coroutine, whatever its task type: a timed wait that
// a stop request ends early, and the completion of an operation that reports once, from any
// thread. Either way the coroutine resumes in a task of the MainExecutor (the main thread), never
// inside the call that ended the wait, so the same code runs on the Qt event loop and on virtual
// time.
//
//     const WaitEnd end = co_await waitFor(main, 12 * kNsPerMs, stop);
//     const Outcome outcome = co_await awaitCompletion<Outcome>(main, [&](auto complete) {
//         startOperation(std::move(complete));   // calls complete(value) once, on any thread
//     });
//
// Thread: co_await on the main thread; stop requests and completions from any thread.

#include <atomic>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

#include "engine/base/MainExecutor.h"

namespace qv {

// How a wait ended: its time passed, or a stop was requested (before or during the wait).
enum class WaitEnd { elapsed, stopped };

// The awaiter of waitFor(). A stop request ends the wait at once: the pending timer is cancelled
// and the coroutine resumes in the next main-thread task, so it never stays suspended on a timer
// that will not run.
class MainExecutorWait {
public:
    MainExecutorWait(MainExecutor& main, int64_t delayNs, std::stop_token stop)
        : main_(main), delayNs_(delayNs), stop_(std::move(stop)) {}

    bool await_ready() const noexcept { return stop_.stop_requested(); }

    void await_suspend(std::coroutine_handle<> waiting) {
        state_ = std::make_shared<State>();
        state_->waiting = waiting;
        state_->timer = main_.postAfter(delayNs_, [state = state_] {
            if (!state->resumed.exchange(true)) state->waiting.resume();
        });
        // Runs at once when the stop came in meanwhile.
        onStop_ = std::make_unique<std::stop_callback<OnStop>>(stop_, OnStop{state_, &main_});
    }

    WaitEnd await_resume() noexcept {
        if (!state_) return WaitEnd::stopped;
        return state_->stopped.load() ? WaitEnd::stopped : WaitEnd::elapsed;
    }

private:
    struct State {
        std::coroutine_handle<> waiting;
        TaskHandle timer;
        // Whichever of the timer and the stop sets it resumes the coroutine.
        std::atomic<bool> resumed{false};
        std::atomic<bool> stopped{false};
    };
    struct OnStop {
        std::shared_ptr<State> state;
        MainExecutor* main;
        void operator()() const {
            if (state->resumed.exchange(true)) return;
            state->stopped.store(true);
            state->timer.cancel();
            main->post([state = state] { state->waiting.resume(); });
        }
    };

    MainExecutor& main_;
    int64_t delayNs_;
    std::stop_token stop_;
    std::shared_ptr<State> state_;
    // Lives while the coroutine is suspended; unregistered when it resumes. (On the heap: an
    // awaiter may be moved before it suspends, a stop_callback never.)
    std::unique_ptr<std::stop_callback<OnStop>> onStop_;
};

// Waits `delayNs` of the MainExecutor's time, or less when `stop` is requested.
inline MainExecutorWait waitFor(MainExecutor& main, int64_t delayNs, std::stop_token stop = {}) {
    return MainExecutorWait(main, delayNs, std::move(stop));
}

// The awaiter of awaitCompletion(): starts an operation with a completion function and resumes,
// in a main-thread task, with the first value given to it; later calls are ignored. The
// operation must complete: nothing here gives up on it.
template <typename T>
class MainExecutorCompletion {
public:
    using Complete = std::function<void(T)>;
    using Start = std::function<void(Complete)>;

    MainExecutorCompletion(MainExecutor& main, Start start)
        : main_(main), start_(std::move(start)) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> waiting) {
        state_ = std::make_shared<State>();
        state_->waiting = waiting;
        Complete complete = [state = state_, main = &main_](T value) {
            if (state->completed.exchange(true)) return;
            state->value.emplace(std::move(value));
            main->post([state] { state->waiting.resume(); });
        };
        // The completion may come before start_ returns; the resumption is posted all the same.
        Start start = std::move(start_);
        start(std::move(complete));
    }

    T await_resume() { return std::move(*state_->value); }

private:
    struct State {
        std::coroutine_handle<> waiting;
        std::atomic<bool> completed{false};
        // Written before the resumption is posted, read after it runs.
        std::optional<T> value;
    };

    MainExecutor& main_;
    Start start_;
    std::shared_ptr<State> state_;
};

template <typename T>
MainExecutorCompletion<T> awaitCompletion(MainExecutor& main,
                                          typename MainExecutorCompletion<T>::Start start) {
    return MainExecutorCompletion<T>(main, std::move(start));
}

}  // namespace qv
