// Coroutines waiting on the MainExecutor: timed waits that a stop ends early, and completions
// from other threads, each resuming in a main-thread task on virtual time.

#include <gtest/gtest.h>

#include <coroutine>
#include <exception>
#include <stop_token>
#include <thread>
#include <vector>

#include "engine/base/MainExecutor.h"
#include "engine/base/MainExecutorAwait.h"
#include "engine/base/VirtualClock.h"

namespace qv {
namespace {

// The least coroutine type: starts at once, frees itself at the end.
struct Detached {
    struct promise_type {
        Detached get_return_object() { return {}; }
        // The body runs inside the call itself up to its first real suspension, so a test can
        // advance the clock or request a stop as soon as waitOnce() returns, with the wait already
        // under way.
        std::suspend_never initial_suspend() noexcept { return {}; }
        // Not suspending here lets the frame free itself when the body finishes. Detached keeps no
        // handle, so nothing could destroy a frame parked at its end.
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
};

struct Resumption {
    int64_t atNs = 0;
    WaitEnd end = WaitEnd::elapsed;
    bool operator==(const Resumption&) const = default;
};

// The frame holds main and log by reference across the suspension, so both must outlive the wait;
// the token is the frame's own copy.
Detached waitOnce(MainExecutor& main, int64_t delayNs, std::stop_token stop,
                  std::vector<Resumption>& log) {
    const WaitEnd end = co_await waitFor(main, delayNs, stop);
    // Read after resuming, so the entry carries the virtual time of the resumption, not of the
    // call.
    log.push_back({main.now(), end});
}

class MainExecutorAwaitTest : public ::testing::Test {
protected:
    VirtualClock clock;
    // Reads clock, as main does below, so clock has to stay declared before both.
    const int64_t start = clock.nowNs();
    ManualExecutor main{clock};
    std::stop_source stop;
    std::vector<Resumption> log;
};

TEST_F(MainExecutorAwaitTest, AWaitEndsWhenItsTimeHasPassed) {
    waitOnce(main, 12 * kNsPerMs, stop.get_token(), log);
    // One nanosecond short of the deadline, to pin the boundary: the next advance by 1 reaches it
    // exactly.
    clock.advance(12 * kNsPerMs - 1);
    EXPECT_TRUE(log.empty());
    clock.advance(1);
    EXPECT_EQ(log, (std::vector<Resumption>{{start + 12 * kNsPerMs, WaitEnd::elapsed}}));
    clock.advance(kNsPerSecond);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(MainExecutorAwaitTest, AStopEndsTheWaitInTheNextMainThreadTask) {
    waitOnce(main, 3 * kNsPerSecond, stop.get_token(), log);
    clock.advance(100 * kNsPerMs);
    stop.request_stop();
    EXPECT_TRUE(log.empty()) << "never resumed inside request_stop()";
    clock.runDue();
    EXPECT_EQ(log, (std::vector<Resumption>{{start + 100 * kNsPerMs, WaitEnd::stopped}}));
    // The cancelled timer resumes nothing when its time comes.
    clock.advance(10 * kNsPerSecond);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(MainExecutorAwaitTest, AWaitAfterTheStopDoesNotSuspend) {
    stop.request_stop();
    waitOnce(main, kNsPerSecond, stop.get_token(), log);
    // Logged with no advance() or runDue() in between: the coroutine ran to its end within the
    // call.
    EXPECT_EQ(log, (std::vector<Resumption>{{start, WaitEnd::stopped}}));
    EXPECT_EQ(clock.pendingCount(), 0u) << "no timer was started";
}

TEST_F(MainExecutorAwaitTest, AStopFromAnotherThread) {
    waitOnce(main, 3 * kNsPerSecond, stop.get_token(), log);
    // The join puts the stop before runDue(), and virtual time has not moved, so the entry is
    // stamped with start itself.
    std::thread([&] { stop.request_stop(); }).join();
    clock.runDue();
    EXPECT_EQ(log, (std::vector<Resumption>{{start, WaitEnd::stopped}}));
}

TEST_F(MainExecutorAwaitTest, WithoutAStopTokenTheWaitRunsItsCourse) {
    // An empty token has no stop state, so only the timer can end this wait.
    waitOnce(main, 5 * kNsPerMs, {}, log);
    clock.advance(5 * kNsPerMs);
    EXPECT_EQ(log, (std::vector<Resumption>{{start + 5 * kNsPerMs, WaitEnd::elapsed}}));
}

Detached awaitValue(MainExecutor& main, MainExecutorCompletion<int>::Start start,
                    std::vector<int>& values) {
    values.push_back(co_await awaitCompletion<int>(main, std::move(start)));
}

TEST_F(MainExecutorAwaitTest, ACompletionResumesOnceOnTheMainThread) {
    std::vector<int> values;
    MainExecutorCompletion<int>::Complete complete;
    awaitValue(
        main, [&](auto done) { complete = std::move(done); }, values);
    std::thread([&] {
        complete(7);
        complete(8);
    }).join();
    EXPECT_TRUE(values.empty()) << "resumes in a main-thread task";
    clock.runDue();
    EXPECT_EQ(values, std::vector<int>{7});
    // The coroutine has finished and its frame is gone by now, so a late answer must not resume
    // it.
    complete(9);
    clock.runDue();
    EXPECT_EQ(values, std::vector<int>{7});
}

TEST_F(MainExecutorAwaitTest, ACompletionDuringTheStart) {
    std::vector<int> values;
    awaitValue(
        main, [](auto done) { done(3); }, values);
    // Even an answer given while the start function still runs waits for a task; the coroutine
    // does not carry on inside the call.
    EXPECT_TRUE(values.empty());
    clock.runDue();
    EXPECT_EQ(values, std::vector<int>{3});
}

}  // namespace
}  // namespace qv
