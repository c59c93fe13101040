// The draw hand-over on real threads: the vsync source's thread, the render queue and a
// scene-graph thread taking frames, against stops and restarts. Meant for the thread sanitizer.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>

#include "engine/base/MainExecutor.h"
#include "engine/base/Scheduler.h"
#include "engine/preview/PreviewRenderLoop.h"
#include "engine/preview/TimerVsyncSource.h"
#include "tests/preview/PreviewLoopSupport.h"
#include "tests/preview/PreviewTestSupport.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

// The test thread plays the main thread: tasks posted from anywhere run when it drains them.
class DrainedMainExecutor final : public MainExecutor {
public:
    // Callable from any thread: the task is only queued here and runs on whichever thread next
    // calls drain(), so posting never runs it in place.
    void post(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    // The delay is dropped: a task due in 5 s runs at the next drain(), like one posted without
    // delay. What gets queued is the wrapped task, since that is the one the returned handle is
    // tied to.
    TaskHandle postAfter(int64_t, std::function<void()> task) override {
        auto [handle, wrapped] = cancellable(std::move(task));
        post(std::move(wrapped));
        return handle;
    }
    int64_t now() const override { return HostClock::system().nowNs(); }
    bool isMainThread() const override { return std::this_thread::get_id() == owner_; }
    // Runs until the queue is empty, including tasks that are posted by the tasks it runs.
    void drain() {
        for (;;) {
            std::function<void()> task;
            {
                // The lock covers only the removal. A task that posts another would otherwise lock
                // the same non-recursive mutex twice on one thread.
                std::lock_guard lock(mutex_);
                if (tasks_.empty()) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

private:
    // The constructing thread counts as the main thread, so the executor has to be created on the
    // thread that drains it.
    const std::thread::id owner_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
};

// Takes handed-over frames on a thread of its own, as the scene graph does, and reports each
// one presented.
class SceneGraphThread {
public:
    explicit SceneGraphThread(std::function<void(uint64_t drawId)> take)
        : take_(std::move(take)), thread_([this] { run(); }) {}
    ~SceneGraphThread() {
        {
            std::lock_guard lock(mutex_);
            // Set under the mutex, so the change cannot fall between the worker's check of its
            // condition and its sleep, where the wake-up would be lost.
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void hand(const PixelBuffer& frame, uint64_t drawId) {
        {
            std::lock_guard lock(mutex_);
            waiting_.emplace_back(frame, drawId);
        }
        wake_.notify_all();
    }
    int taken() const { return taken_.load(); }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
            // Stopping does not discard frames: with two still waiting, both are taken before the
            // thread ends.
            if (waiting_.empty()) return;
            auto [frame, drawId] = std::move(waiting_.front());
            waiting_.pop_front();
            // Unlocked during the upload and the callback, so hand() never waits for them.
            lock.unlock();
            // "Upload": read the pixels the render thread handed over.
            volatile uint8_t first = frame ? frame.data()[0] : 0;
            (void)first;
            take_(drawId);
            ++taken_;
            lock.lock();
        }
    }

    std::function<void(uint64_t)> take_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<PixelBuffer, uint64_t>> waiting_;
    bool stopping_ = false;
    std::atomic<int> taken_{0};
    // Declared last because run() starts at once and uses the members above, which must be
    // constructed by then.
    std::thread thread_;
};

TEST(PreviewThreadsTest, HandOverSurvivesStopsAndRestarts) {
    test::startSyncLog();
    for (bool offMain : {true, false}) {
        SCOPED_TRACE(offMain ? "render queue" : "main thread");
        DrainedMainExecutor main;
        test::FakeSurface surface;
        PreviewPacingSettings settings;
        settings.renderOffMainThread = offMain;
        auto factory = [] {
            // At 240 Hz a refresh comes about every 4.2 ms, so the four draws awaited per cycle
            // need roughly 17 ms.
            return std::make_unique<TimerVsyncSource>(Scheduler::system(),
                                                      [](uint32_t) { return 240.0; });
        };
        auto loop = std::make_shared<PreviewRenderLoop>("console", surface, factory, main,
                                                        Scheduler::system(), settings);
        std::atomic<int> calls{0};
        std::atomic<int> inProvider{0};
        std::atomic<bool> overlapped{false};
        std::atomic<bool> wrongThread{false};
        const auto testThread = std::this_thread::get_id();
        loop->setFrameSource(
            PreviewFrameSource{[&](uint64_t) {
                                   // fetch_add returns the count before the addition, so anything
                                   // but 0 means another call is still inside the provider.
                                   if (inProvider.fetch_add(1) != 0) overlapped = true;
                                   // With offMain true this flags a call on the test thread; with
                                   // offMain false it flags a call on any other thread.
                                   if ((std::this_thread::get_id() == testThread) != !offMain)
                                       wrongThread = true;
                                   PixelBuffer frame = PixelBuffer::create(64, 36);
                                   // The low byte of the count makes successive frames differ in
                                   // their first byte, even where it wraps from 255 to 0.
                                   frame.data()[0] = uint8_t(calls.load());
                                   ++calls;
                                   inProvider.fetch_sub(1);
                                   return frame;
                               },
                               [](int64_t, int64_t) {}, [] {}});
        // Declared after the loop its callback refers to, so it is destroyed, and its thread
        // joined, while the loop still exists.
        SceneGraphThread sceneGraph([&](uint64_t drawId) {
            loop->frameTaken(drawId);
            loop->notePresented(uint64_t(HostClock::system().nowNs()));
        });
        surface.onPresent = [&](const PixelBuffer& frame, uint64_t drawId) {
            sceneGraph.hand(frame, drawId);
        };

        for (int cycle = 0; cycle < 6; ++cycle) {
            surface.visible = true;
            loop->updateRenderState();
            // Read after the start, so draws already made do not count towards the four awaited.
            const int before = calls.load();
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (calls.load() < before + 4 && std::chrono::steady_clock::now() < deadline) {
                // Without this, work posted to the main executor would never run, as nothing else
                // drains it.
                main.drain();
                std::this_thread::sleep_for(1ms);
            }
            EXPECT_GE(calls.load(), before + 4) << "cycle " << cycle;
            surface.visible = false;
            loop->updateRenderState();
            // In main-thread mode the provider belongs to this very thread, so sleeping here would
            // prove nothing.
            if (offMain) {
                // Stopping waited for the render queue: no draw runs after it.
                const int atStop = calls.load();
                std::this_thread::sleep_for(20ms);
                EXPECT_EQ(calls.load(), atStop) << "cycle " << cycle;
            }
            main.drain();
        }
        loop->shutdown();
        // Runs what is still queued while the objects it may refer to are alive.
        main.drain();
        EXPECT_FALSE(overlapped.load());
        EXPECT_FALSE(wrongThread.load());
        EXPECT_GT(sceneGraph.taken(), 0);
    }
}

}  // namespace
}  // namespace qv
