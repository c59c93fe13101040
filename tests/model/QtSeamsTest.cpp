/*
 * Tests the Qt-backed main-thread executor against the real event loop and real time. The tests
 * post from the main thread, two of them also from a std::thread that is joined before the results
 * are read. Since a posted task waits for the event loop to turn, a test can cancel, delete or
 * assert between posting and spinning without a race.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

#include "app/model/Observe.h"
#include "app/model/QtMainExecutor.h"
#include "tests/model/QtTestApp.h"

namespace qv {
namespace {

class QtMainExecutorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        test::ensureQtApplication();
    }
    QObject context;
};

TEST_F(QtMainExecutorTest, RunsPostedTasksInOrderOnTheMainThreadFromAnyThread) {
    QtMainExecutor main(&context);
    EXPECT_TRUE(main.isMainThread());
    std::vector<int> order;
    std::atomic<bool> otherThreadSawMain{true};
    main.post([&] { order.push_back(1); });
    std::thread worker([&] {
        otherThreadSawMain = main.isMainThread();
        main.post([&] {
            EXPECT_EQ(QThread::currentThread(), context.thread());
            order.push_back(2);
        });
    });
    worker.join();
    EXPECT_FALSE(otherThreadSawMain);
    EXPECT_TRUE(order.empty()) << "post never runs the task inline";
    ASSERT_TRUE(test::spinUntil([&] { return order.size() == 2; }, 5000));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(QtMainExecutorTest, DelayedTasksWaitTheirDelayAndCancelledOnesNeverRun) {
    QtMainExecutor main(&context);
    const int64_t start = main.now();
    int64_t ranAt = -1;
    bool cancelledRan = false;
    // Due before the 30 ms task, so once that one has run, this one would have run too had the
    // cancel failed.
    auto cancelled = main.postAfter(20 * kNsPerMs, [&] { cancelledRan = true; });
    std::thread worker([&] { main.postAfter(30 * kNsPerMs, [&] { ranAt = main.now(); }); });
    worker.join();
    cancelled.cancel();
    ASSERT_TRUE(test::spinUntil([&] { return ranAt >= 0; }, 5000));
    EXPECT_GE(ranAt - start, 30 * kNsPerMs);
    QCoreApplication::processEvents();
    EXPECT_FALSE(cancelledRan);
}

TEST_F(QtMainExecutorTest, TasksPendingWhenTheContextDiesNeverRun) {
    bool ran = false;
    {
        auto* doomed = new QObject;
        QtMainExecutor main(doomed);
        main.post([&] { ran = true; });
        // A delay of 0 still goes through the event loop, so this task too is pending when the
        // context is deleted.
        main.postAfter(0, [&] { ran = true; });
        delete doomed;
        // A post to an executor whose context is already gone is dropped as well.
        main.post([&] { ran = true; });
    }
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace qv
