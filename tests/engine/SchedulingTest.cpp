/*
 * Checks task queues, timers and delayed tasks in two settings. The VirtualTime tests put a manual
 * executor and manual queues on one clock that the test moves, so order and counts are exact. The
 * ThreadQueue tests use real threads and therefore wait through sync, polling or the queue's
 * destruction before they read results. The two kinds differ at destruction: a manual queue drops
 * its waiting tasks, a threaded one runs them first.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/MainExecutor.h"
#include "engine/base/Scheduler.h"
#include "engine/base/VirtualClock.h"

namespace qv {
namespace {

// Events due at the same instant run in the order they were posted, even across the queue and the
// executor. A timer given only a period first fires after one full period, so its firings at 20
// and 40 ms fall on either side of the 30 ms task.
TEST(VirtualTime, RunsEventsInDueOrderAcrossExecutorAndQueues) {
    VirtualClock clock;
    ManualExecutor main(clock);
    ManualScheduler scheduler(clock);
    auto queue = scheduler.makeQueue("test.queue");
    std::vector<std::string> order;

    main.postAfter(30 * kNsPerMs, [&] { order.push_back("main+30"); });
    queue->async([&] { order.push_back("queue+0"); });
    main.post([&] { order.push_back("main+0"); });
    auto timer = queue->makeTimer({.periodNs = 20 * kNsPerMs}, [&] {
        // The virtual clock starts at 1000 s, not at zero, so that start is subtracted to get
        // milliseconds into the test.
        order.push_back("timer@" + std::to_string((clock.nowNs() - 1'000 * kNsPerSecond) / kNsPerMs));
    });

    clock.advance(45 * kNsPerMs);
    EXPECT_EQ(order, (std::vector<std::string>{"queue+0", "main+0", "timer@20", "main+30",
                                               "timer@40"}));
    // The clock ends at the full 45 ms, not at the last event.
    EXPECT_EQ(clock.nowNs(), 1'000 * kNsPerSecond + 45 * kNsPerMs);
}

// Within 12 ms the task runs once, at 10 ms, and the timer twice, at 5 and 10 ms. The second task
// would be due at 22 ms, so cancelling it at 12 ms comes in time.
TEST(VirtualTime, CancelledTasksAndTimersNeverRun) {
    VirtualClock clock;
    ManualExecutor main(clock);
    ManualScheduler scheduler(clock);
    auto queue = scheduler.makeQueue("q");
    int delayed = 0, fired = 0;
    TaskHandle handle = main.postAfter(10 * kNsPerMs, [&] { ++delayed; });
    auto timer = queue->makeTimer({.periodNs = 5 * kNsPerMs}, [&] { ++fired; });
    clock.advance(12 * kNsPerMs);
    EXPECT_EQ(delayed, 1);
    EXPECT_EQ(fired, 2);

    handle = main.postAfter(10 * kNsPerMs, [&] { ++delayed; });
    handle.cancel();
    timer->cancel();
    clock.advance(100 * kNsPerMs);
    EXPECT_EQ(delayed, 1);
    EXPECT_EQ(fired, 2);
}

// A first delay of zero makes the timer due at once, so runDue fires it without moving the clock.
// The task queued afterwards is still waiting when its queue is destroyed, and must never run.
TEST(VirtualTime, TimerFirstDelayAndTasksOfDestroyedQueue) {
    VirtualClock clock;
    ManualScheduler scheduler(clock);
    auto queue = scheduler.makeQueue("q");
    int fired = 0, ran = 0;
    auto timer = queue->makeTimer({.periodNs = 10 * kNsPerMs, .firstDelayNs = 0}, [&] { ++fired; });
    clock.runDue();
    EXPECT_EQ(fired, 1);
    queue->async([&] { ++ran; });
    timer.reset();
    queue.reset();
    clock.advance(kNsPerSecond);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(ran, 0);
}

TEST(ThreadQueue, RunsTasksInOrderOnItsOwnThread) {
    auto queue = Scheduler::system().makeQueue("com.quorvelleapp.test");
    std::vector<int> seen;
    for (int i = 0; i < 100; ++i) queue->async([&seen, i] { seen.push_back(i); });
    bool onQueue = false;
    // Tasks run in order, so when sync returns all hundred before it are done, and the plain
    // vector can be read from this thread without a lock.
    queue->sync([&] { onQueue = queue->isCurrent(); });
    EXPECT_TRUE(onQueue);
    EXPECT_FALSE(queue->isCurrent());
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[size_t(i)], i);
}

TEST(ThreadQueue, TimerFiresRepeatedlyAndStopsAtCancel) {
    auto queue = Scheduler::system().makeQueue("com.quorvelleapp.test.timer");
    // Atomic because the queue's thread counts while this thread polls.
    std::atomic<int> fired{0};
    auto timer = queue->makeTimer({.periodNs = 2 * kNsPerMs}, [&] { ++fired; });
    // The deadline keeps a timer that never fires from hanging the test.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (fired < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    timer->cancel();
    int atCancel = fired;
    EXPECT_GE(atCancel, 3);
    // Ten periods pass here, so a timer still alive after cancel would raise the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(fired, atCancel);
}

// A queue's thread carries the end of its label that the kernel keeps (15 characters), so a
// thread list or a stack sample tells the queues apart.
TEST(ThreadQueue, ThreadIsNamedAfterTheEndOfItsLabel) {
    // Whole dotted parts are kept from the end while they fit. A last part that is itself too long
    // keeps its first 15 characters instead.
    const struct {
        const char* label;
        const char* name;
    } cases[] = {
        {"com.quorvelleapp.sync.decode", "sync.decode"},
        {"com.quorvelleapp.QuorvellePro.preview.render", "preview.render"},
        {"com.quorvelleapp.reel-open", "reel-open"},
        {"q", "q"},
        {"com.quorvelleapp.a-part-longer-than-fifteen", "a-part-longer-t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto queue = Scheduler::system().makeQueue(c.label);
        // Room for 15 characters and the terminating null.
        char name[16] = {};
        queue->sync([&] { pthread_getname_np(pthread_self(), name, sizeof name); });
        EXPECT_EQ(std::string(name), c.name);
    }
}

// Leaving the block destroys the queue, and the count is read right after it with no other wait,
// so the destructor must finish all ten tasks before it returns.
TEST(ThreadQueue, DestructionRunsQueuedTasks) {
    std::atomic<int> ran{0};
    {
        auto queue = Scheduler::system().makeQueue("q");
        for (int i = 0; i < 10; ++i) queue->async([&] { ++ran; });
    }
    EXPECT_EQ(ran, 10);
}

}  // namespace
}  // namespace qv
