// The console preview's frame source against a fake model and recording routers: which frame it
// asks for with and without a router, nothing once the model is gone, size and gone reports
// told to the model under the console's label; the liveness token's wait for a call under way; and a render
// thread asking for frames while the main thread swaps routers and destroys the model (meant for
// the thread sanitizer).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Liveness.h"
#include "engine/preview/ConsolePreviewSource.h"
#include "tests/fakes/RecordingReelRouter.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::RecordingReelRouter;

// What the source reaches of the application model: a router slot under a lock, gap frames
// counted in a member (so a call after the model's end reads freed memory), and the token ended
// first thing in the destructor, as the model does.
class FakeModel {
public:
    ~FakeModel() { liveness->end(); }

    std::shared_ptr<ReelRouterPort> reelRouter() const {
        std::lock_guard lock(mutex_);
        return router_;
    }
    void setReelRouter(std::shared_ptr<ReelRouterPort> router) {
        std::lock_guard lock(mutex_);
        router_ = std::move(router);
    }
    PixelBuffer fallbackGapFrame(uint64_t hostNs) {
        if (beforeGapFrame) beforeGapFrame();
        std::lock_guard lock(mutex_);
        gapHostTimes_.push_back(hostNs);
        return gapFrame_;
    }
    std::vector<uint64_t> gapHostTimes() const {
        std::lock_guard lock(mutex_);
        return gapHostTimes_;
    }
    // The size and gone reports, one line each ("size console 1280x720", "gone console").
    std::vector<std::string> targetReports() const {
        std::lock_guard lock(mutex_);
        return targetReports_;
    }

    ConsolePreviewSource::Model access() {
        return {liveness, [this] { return reelRouter(); },
                [this](uint64_t hostNs, CompositionMemo*) { return fallbackGapFrame(hostNs); },
                [this](const std::string& label, int64_t width, int64_t height) {
                    report("size " + label + " " + std::to_string(width) + "x" +
                           std::to_string(height));
                },
                [this](const std::string& label) { report("gone " + label); }};
    }

    const std::shared_ptr<Liveness> liveness = std::make_shared<Liveness>();
    // Set before the first call; runs at the start of every gap frame.
    std::function<void()> beforeGapFrame;

private:
    void report(std::string line) {
        std::lock_guard lock(mutex_);
        targetReports_.push_back(std::move(line));
    }

    mutable std::mutex mutex_;
    std::shared_ptr<ReelRouterPort> router_;
    std::vector<uint64_t> gapHostTimes_;
    std::vector<std::string> targetReports_;
    const PixelBuffer gapFrame_ = PixelBuffer::create(2, 2);
};

std::shared_ptr<RecordingReelRouter> routerAnswering(int width) {
    auto router = std::make_shared<RecordingReelRouter>();
    router->setPreviewAnswer(PixelBuffer::create(width, 2));
    return router;
}

TEST(ConsolePreviewSource, FixedValues) {
    EXPECT_EQ(ConsolePreviewSource::kLabel, "console");
    EXPECT_EQ(ConsolePreviewSource::kPreferredFramesPerSecond, 60);
    EXPECT_EQ(ConsolePreviewSource::kOutput, OutputID::ConsolePreview);
}

TEST(ConsolePreviewSource, WithARouterItsConsoleFramesAndSizesToTheModel) {
    FakeModel model;
    const auto router = routerAnswering(8);
    model.setReelRouter(router);
    const PreviewFrameSource source = ConsolePreviewSource(model.access()).frameSource();

    const PixelBuffer frame = source.provider(1'000);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame.width(), 8);
    source.onDrawableSize(1280, 720);
    source.onDrawableGone();

    // The model, not the router, hears of the view's size: it keeps it for a router made later.
    EXPECT_EQ(router->calls(), std::vector<std::string>{"previewFrame 1000 console"});
    EXPECT_EQ(model.targetReports(),
              (std::vector<std::string>{"size console 1280x720", "gone console"}));
    EXPECT_TRUE(model.gapHostTimes().empty());
}

TEST(ConsolePreviewSource, WithoutARouterGapFramesThenTheNewRoutersFrames) {
    FakeModel model;
    const PreviewFrameSource source = ConsolePreviewSource(model.access()).frameSource();

    const PixelBuffer frame = source.provider(2'000);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame.width(), 2);
    EXPECT_EQ(model.gapHostTimes(), std::vector<uint64_t>{2'000});

    // The next frame comes from a router made afterwards.
    const auto router = routerAnswering(8);
    model.setReelRouter(router);
    EXPECT_EQ(source.provider(3'000).width(), 8);
    EXPECT_EQ(router->calls(), std::vector<std::string>{"previewFrame 3000 console"});
    EXPECT_EQ(model.gapHostTimes().size(), 1u);

    // Cleared again: gap frames once more.
    model.setReelRouter(nullptr);
    EXPECT_EQ(source.provider(4'000).width(), 2);
}

TEST(ConsolePreviewSource, TheModelGoneGivesNoFrameAndForwardsNothing) {
    auto model = std::make_unique<FakeModel>();
    const auto router = routerAnswering(8);
    model->setReelRouter(router);
    const PreviewFrameSource source = ConsolePreviewSource(model->access()).frameSource();
    const std::shared_ptr<Liveness> token = model->liveness;
    model.reset();

    EXPECT_TRUE(token->ended());
    EXPECT_FALSE(source.provider(1'000));
    source.onDrawableSize(640, 360);
    source.onDrawableGone();
    // The router the model held is not reached through the functions of a model that has gone
    // (nor is the model: its report would write to freed memory, which the sanitizers catch).
    EXPECT_TRUE(router->calls().empty());
}

TEST(ConsolePreviewSource, TheModelsEndWaitsForAFrameUnderWay) {
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto model = std::make_unique<FakeModel>();
    model->beforeGapFrame = [&entered, released] {
        entered.set_value();
        released.wait();
    };
    const PreviewFrameSource source = ConsolePreviewSource(model->access()).frameSource();

    std::thread render([&] { EXPECT_TRUE(source.provider(5'000)); });
    ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);
    std::atomic<bool> destroyed{false};
    std::thread teardown([&] {
        model.reset();
        destroyed = true;
    });
    // The teardown cannot pass the frame under way. (A short look: were the wait missing, the
    // gap frame would read the destroyed model, which the sanitizers report.)
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(destroyed);
    release.set_value();
    render.join();
    teardown.join();
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(source.provider(6'000));
}

// The render thread asks for frames without pause while the main thread replaces the router,
// clears it, and at last destroys the model; the render thread goes on asking afterwards.
TEST(ConsolePreviewSource, RenderThreadAgainstRouterSwapsAndTheModelsDestruction) {
    auto model = std::make_unique<FakeModel>();
    const PreviewFrameSource source = ConsolePreviewSource(model->access()).frameSource();
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::atomic<int> framesAfterEnd{0};
    const std::shared_ptr<Liveness> token = model->liveness;

    std::thread render([&] {
        uint64_t hostNs = 0;
        while (!stop) {
            if (source.provider(++hostNs)) ++frames;
            if (token->ended()) ++framesAfterEnd;
        }
    });

    // Swaps until the render thread has drawn through a good number of them.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (int round = 0; round < 2'000 || frames < 200; ++round) {
        if (round % 3 == 2)
            model->setReelRouter(nullptr);
        else
            model->setReelRouter(routerAnswering(4 + round % 5));
        if (round % 50 == 0) source.onDrawableSize(100 + round, 50);
        // A render thread that never ran fails below.
        if (std::chrono::steady_clock::now() > deadline) break;
    }
    const int before = frames;
    model.reset();
    const int atEnd = frames;
    // A few more asks after the model has gone: each gives no frame.
    while (framesAfterEnd < 100) std::this_thread::yield();
    stop = true;
    render.join();

    EXPECT_GE(before, 200);
    // A frame that was under way when the end began may still count; none after it.
    EXPECT_LE(frames - atEnd, 1);
}

}  // namespace
}  // namespace qv
