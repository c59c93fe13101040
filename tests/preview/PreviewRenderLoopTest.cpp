#include "engine/preview/PreviewRenderLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/base/MainExecutor.h"
#include "engine/base/Scheduler.h"
#include "engine/base/VirtualClock.h"
#include "engine/preview/TimerVsyncSource.h"
#include "tests/preview/PreviewLoopSupport.h"
#include "tests/preview/PreviewTestSupport.h"

namespace qv {
namespace {

using test::FakeSurface;
using test::syncLinesStartingWith;

constexpr int64_t k60HzNs = 16'666'667;

// One preview view's draw loop on virtual time: the vsync source, the render queue and the main
// thread are all events of one clock.
class RenderLoopTest : public ::testing::Test {
protected:
    VirtualClock clock;
    ManualExecutor main{clock};
    ManualScheduler scheduler{clock};
    FakeSurface surface;
    bool sourceAvailable = true;
    std::vector<uint64_t> targets;
    // The pacer's screen latency when the provider was called.
    std::vector<uint64_t> latencies;
    // What the provider answers, call after call; an empty buffer once the script ends.
    std::vector<PixelBuffer> script;
    std::function<void()> duringProvider;
    std::vector<std::pair<int64_t, int64_t>> sizes;
    int gone = 0;
    std::shared_ptr<PreviewRenderLoop> loop;

    void SetUp() override { test::startSyncLog(); }
    void TearDown() override {
        if (loop) loop->shutdown();
    }

    void make(PreviewPacingSettings settings = {}, std::string label = "console") {
        auto factory = [this]() -> std::unique_ptr<VsyncSource> {
            if (!sourceAvailable) return nullptr;
            return std::make_unique<TimerVsyncSource>(scheduler, test::testRefreshRate);
        };
        loop =
            std::make_shared<PreviewRenderLoop>(label, surface, factory, main, scheduler, settings);
        loop->setFrameSource(PreviewFrameSource{
            [this](uint64_t hostNs) {
                targets.push_back(hostNs);
                latencies.push_back(loop->pacer().screenLatencyNs());
                if (duringProvider) duringProvider();
                if (targets.size() <= script.size()) return script[targets.size() - 1];
                return PixelBuffer();
            },
            [this](int64_t w, int64_t h) { sizes.emplace_back(w, h); }, [this] { ++gone; }});
    }

    // Frames are taken by the scene graph as soon as the main thread runs.
    void takeFramesOnMain() {
        surface.onPresent = [this](const PixelBuffer&, uint64_t drawId) {
            std::weak_ptr<PreviewRenderLoop> weak = loop;
            main.post([weak, drawId] {
                if (auto l = weak.lock()) l->frameTaken(drawId);
            });
        };
    }

    void show() {
        surface.visible = true;
        loop->windowChanged(true);
        clock.runDue();
    }
};

TEST_F(RenderLoopTest, SourceRunsOnlyWhileTheWindowIsVisible) {
    make();
    takeFramesOnMain();
    loop->windowChanged(true);  // in a window that is not shown yet
    clock.advance(kNsPerSecond);
    EXPECT_FALSE(loop->isSourceRunning());
    EXPECT_TRUE(targets.empty());

    show();
    EXPECT_TRUE(loop->isSourceRunning());
    clock.advance(kNsPerSecond);
    EXPECT_NEAR(double(targets.size()), 60, 1);
    // Targets lie on the 60 Hz grid, one refresh ahead of the tick that drew them.
    for (size_t i = 3; i < targets.size(); ++i) {
        EXPECT_NEAR(double(targets[i] - targets[i - 1]), double(k60HzNs), 1) << i;
    }

    surface.visible = false;
    loop->updateRenderState();
    EXPECT_FALSE(loop->isSourceRunning());
    const size_t drawn = targets.size();
    clock.advance(kNsPerSecond);
    EXPECT_EQ(targets.size(), drawn);
    EXPECT_EQ(syncLinesStartingWith("PreviewMTKView[console] updateRenderState"),
              (std::vector<std::string>{
                  "PreviewMTKView[console] updateRenderState | isWindowVisible=true | "
                  "displayLink arrêté -> actif",
                  "PreviewMTKView[console] updateRenderState | isWindowVisible=false | "
                  "displayLink actif -> arrêté"}));
}

TEST_F(RenderLoopTest, UnavailableSourceIsToldAndTriedAgain) {
    sourceAvailable = false;
    make();
    show();
    EXPECT_FALSE(loop->isSourceRunning());
    const std::string failure =
        "PreviewMTKView[console] CVDisplayLink indisponible — repli sur la prédiction de phase";
    // Entering the window tries twice (now and once more from the main queue).
    EXPECT_EQ(syncLinesStartingWith(failure).size(), 2u);
    sourceAvailable = true;
    loop->updateRenderState();
    EXPECT_TRUE(loop->isSourceRunning());
}

TEST_F(RenderLoopTest, LastFrameIsHeldWhenTheProviderHasNone) {
    make();
    takeFramesOnMain();
    script = {PixelBuffer::create(64, 36)};
    const PixelBuffer only = script[0];
    // The fifth draw's provider is slow and has nothing.
    duringProvider = [this] {
        if (targets.size() == 5) clock.advance(9 * kNsPerMs);
    };
    show();
    clock.advance(200 * kNsPerMs);
    // Drawn on and on, handed over once: the view keeps showing it.
    ASSERT_GE(targets.size(), 8u);
    const auto frames = surface.frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0] == only);
    EXPECT_EQ(syncLinesStartingWith("PreviewMTKView[console] draw OUTLIER"),
              std::vector<std::string>{"PreviewMTKView[console] draw OUTLIER | "
                                       "sinceLastDrawMs=16.666667 | providerMs=9.0 | "
                                       "providerWasNil=true"});
}

TEST_F(RenderLoopTest, BeforeAnyFrameTheViewOnlyClears) {
    make();
    takeFramesOnMain();
    show();
    clock.advance(100 * kNsPerMs);
    // One clear, then nothing more until a frame comes.
    ASSERT_EQ(surface.frames().size(), 1u);
    EXPECT_FALSE(surface.frames()[0]);
}

// A picture filled with one value.
PixelBuffer filled(int width, int height, uint8_t value) {
    PixelBuffer frame = PixelBuffer::create(width, height);
    for (int y = 0; y < height; ++y) std::fill_n(frame.row(y), size_t(width) * 4, value);
    return frame;
}

TEST_F(RenderLoopTest, OnlyAChangedPictureIsHandedOver) {
    const PixelBuffer grey = filled(64, 36, 90);
    PixelBuffer onePixel = filled(64, 36, 90);
    onePixel.row(35)[63 * 4 + 2] = 91;
    struct Case {
        const char* what;
        PixelBuffer frame;
        bool handedOver;
    };
    const std::vector<Case> cases{
        {"the first picture", grey, true},
        {"the same buffer again", grey, false},
        {"nothing new from the provider", PixelBuffer(), false},
        {"a new buffer with the same pixels", filled(64, 36, 90), false},
        {"one pixel changed", onePixel, true},
        {"the same pixels at another size", filled(32, 18, 91), true},
        {"another picture", filled(32, 18, 10), true},
        {"that picture once more", filled(32, 18, 10), false},
    };
    make();
    takeFramesOnMain();
    for (const Case& c : cases) script.push_back(c.frame);
    show();
    clock.advance(k60HzNs * int64_t(cases.size() + 10));
    ASSERT_GE(targets.size(), cases.size());
    std::vector<PixelBuffer> expected;
    for (const Case& c : cases) {
        if (c.handedOver) expected.push_back(c.frame);
    }
    const auto frames = surface.frames();
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_TRUE(frames[i] == expected[i]) << i;

    // Shown again after being hidden, the view gets its picture once more.
    surface.visible = false;
    loop->updateRenderState();
    show();
    clock.advance(5 * k60HzNs);
    ASSERT_EQ(surface.frames().size(), expected.size() + 1);
    EXPECT_TRUE(surface.frames().back() == cases.back().frame);
}

// Each picture reaches the screen 30 ms after the refresh it was drawn for (the screen side takes
// the frame and swaps late): once five such delays are measured, the provider is asked for the
// picture of 30 ms after the refresh, and the refreshes themselves stay on their grid.
TEST_F(RenderLoopTest, TheProviderIsAskedForWhenThePictureReachesTheScreen) {
    constexpr int64_t kDelayNs = 30'000'000;
    make();
    for (int i = 0; i < 40; ++i) script.push_back(filled(64, 36, uint8_t(i)));
    surface.onPresent = [this](const PixelBuffer&, uint64_t drawId) {
        std::weak_ptr<PreviewRenderLoop> weak = loop;
        // The draw runs at a refresh whose picture shows one period later.
        main.postAfter(k60HzNs + kDelayNs, [weak, drawId, this] {
            if (auto l = weak.lock()) {
                l->frameTaken(drawId);
                l->notePresented(uint64_t(clock.nowNs()));
            }
        });
    };
    show();
    clock.advance(k60HzNs * 60);
    ASSERT_GE(targets.size(), 10u);
    EXPECT_EQ(latencies.front(), 0u);
    EXPECT_NEAR(double(latencies.back()), double(kDelayNs), 2.0);
    for (size_t i = 1; i < targets.size(); ++i) {
        const double refreshes =
            double((targets[i] - latencies[i]) - (targets[0] - latencies[0])) / double(k60HzNs);
        EXPECT_NEAR(refreshes, std::round(refreshes), 1e-6) << i;
    }
}

TEST_F(RenderLoopTest, SlowDrawsDropRefreshesInsteadOfQueueingThem) {
    make();
    takeFramesOnMain();
    bool inProvider = false;
    bool overlapped = false;
    duringProvider = [&] {
        overlapped = overlapped || inProvider;
        inProvider = true;
        // Every draw takes 40 ms: two refreshes come while it runs.
        clock.advance(40 * kNsPerMs);
        inProvider = false;
    };
    show();
    clock.advance(kNsPerSecond);
    EXPECT_FALSE(overlapped);
    // One draw per three refreshes at most, never a backlog.
    EXPECT_LE(targets.size(), 21u);
    EXPECT_GE(targets.size(), 15u);
}

TEST_F(RenderLoopTest, FrameNotTakenHoldsBackTheNextDraw) {
    make();  // the surface keeps frames until the test takes them
    show();
    clock.advance(200 * kNsPerMs);
    ASSERT_EQ(targets.size(), 1u);
    loop->frameTaken(surface.lastDrawId());
    clock.advance(k60HzNs);
    EXPECT_EQ(targets.size(), 2u);
    // A surface that cannot show anything skips the draw: nothing is asked, nothing waits.
    surface.acquirable = false;
    loop->frameTaken(surface.lastDrawId());
    clock.advance(200 * kNsPerMs);
    EXPECT_EQ(targets.size(), 2u);
    surface.acquirable = true;
    clock.advance(k60HzNs);
    EXPECT_EQ(targets.size(), 3u);
}

TEST_F(RenderLoopTest, DrawableSizeIsReportedRoundedAndOnce) {
    make();
    surface.geometry = PreviewSurface::Centring{{10, 0, 1000, 500}, {0, 0, 1020, 500}};
    loop->drawableSizeChanged(1279.5, 719.5);
    clock.runDue();
    loop->drawableSizeChanged(1279.5, 719.5);
    loop->drawableSizeChanged(0, 720);
    clock.runDue();
    EXPECT_EQ(sizes, (std::vector<std::pair<int64_t, int64_t>>{{1280, 720}}));
    EXPECT_EQ(syncLinesStartingWith("CENTRAGE["),
              std::vector<std::string>{"CENTRAGE[console] vue=1000×500 | zone=1020×500 | "
                                       "gauche=10 droite=10 | centré"});

    // Leaving the window forgets the size; the same size in the next window is reported again.
    loop->windowChanged(false);
    EXPECT_EQ(gone, 1);
    surface.geometry = PreviewSurface::Centring{{0, 0, 1000, 500}, {0, 0, 1020, 500}};
    loop->windowChanged(true);
    loop->drawableSizeChanged(1279.5, 719.5);
    clock.runDue();
    EXPECT_EQ(sizes, (std::vector<std::pair<int64_t, int64_t>>{{1280, 720}, {1280, 720}}));
    EXPECT_EQ(syncLinesStartingWith("CENTRAGE[").back(),
              "CENTRAGE[console] vue=1000×500 | zone=1020×500 | gauche=0 droite=20 | "
              "⚠️ DÉCENTRÉ");
}

TEST_F(RenderLoopTest, DrawReportsTheCurrentSizeAfterAWindowChange) {
    make();
    takeFramesOnMain();
    loop->drawableSizeChanged(800, 450);
    clock.runDue();
    loop->windowChanged(false);
    show();  // no geometry change: the first draw reports the size again
    clock.advance(50 * kNsPerMs);
    EXPECT_EQ(sizes, (std::vector<std::pair<int64_t, int64_t>>{{800, 450}, {800, 450}}));
}

TEST_F(RenderLoopTest, LaterFrameSourceIsIgnored) {
    make();
    takeFramesOnMain();
    int laterCalls = 0;
    loop->setFrameSource(PreviewFrameSource{[&](uint64_t) {
                                                ++laterCalls;
                                                return PixelBuffer();
                                            },
                                            nullptr, nullptr});
    show();
    clock.advance(100 * kNsPerMs);
    EXPECT_EQ(laterCalls, 0);
    EXPECT_FALSE(targets.empty());
}

TEST_F(RenderLoopTest, WindowOnAnotherDisplayIsCaughtBySummaryAndRetargeted) {
    make();
    takeFramesOnMain();
    show();
    clock.advance(3 * kNsPerSecond);
    // The window moves to the 144 Hz display without telling anyone.
    surface.display = 2;
    clock.advance(5 * kNsPerSecond);
    EXPECT_EQ(syncLinesStartingWith("PreviewMTKView[console] ⚠️ DESYNC"),
              std::vector<std::string>{
                  "PreviewMTKView[console] ⚠️ DESYNC ECRAN : lien=1 fenetre=2 — recalage"});
    EXPECT_EQ(syncLinesStartingWith("PreviewMTKView[console] changement d'écran").size(), 1u);
    EXPECT_EQ(syncLinesStartingWith("PreviewMTKView[console] écran 144.0 Hz → rendu 1 image sur "
                                    "2")
                  .size(),
              1u);
    const auto summaries = syncLinesStartingWith("CADENCE[console]");
    ASSERT_GE(summaries.size(), 3u);
    EXPECT_NE(summaries.back().find("div=2 lien=2 fen=2"), std::string::npos) << summaries.back();
}

TEST_F(RenderLoopTest, PresentingAtTargetTimeIsReportedUnavailableOnce) {
    PreviewPacingSettings settings;
    settings.presentationLeadFrames = 1;
    settings.presentAtTargetTime = true;
    make(settings);
    takeFramesOnMain();
    show();
    clock.advance(kNsPerSecond);
    EXPECT_EQ(syncLinesStartingWith("PreviewMTKView[console] présentation").size(), 1u);
}

// What waits for the screen to show a frame drawn from now on (the owner's heavy work after a
// picture that must come first) runs once a draw begun after the call has reached the screen, or
// has had nothing new to show; at once, or when the window hides, while nothing draws.
TEST_F(RenderLoopTest, AWaiterRunsOnceADrawBegunAfterItIsOnScreen) {
    make();  // the surface keeps frames until the test takes them
    for (int i = 0; i < 10; ++i) script.push_back(filled(64, 36, uint8_t(i)));
    int ran = 0;
    const auto wait = [&] { loop->afterNextDrawShown([&] { ++ran; }); };

    // Nothing draws before the window is shown.
    wait();
    clock.runDue();
    EXPECT_EQ(ran, 1);

    show();
    clock.advance(k60HzNs);
    const uint64_t before = surface.lastDrawId();
    ASSERT_NE(before, 0u);
    wait();
    // The draw under way began before the call: its picture on screen is not the one awaited.
    loop->frameTaken(before);
    loop->notePresented(uint64_t(clock.nowNs()));
    clock.runDue();
    EXPECT_EQ(ran, 1);
    clock.advance(k60HzNs);
    const uint64_t after = surface.lastDrawId();
    ASSERT_NE(after, before);
    // A swap before the scene graph has taken the new frame shows an older picture.
    loop->notePresented(uint64_t(clock.nowNs()));
    clock.runDue();
    EXPECT_EQ(ran, 1);
    loop->frameTaken(after);
    clock.runDue();
    EXPECT_EQ(ran, 1);
    loop->notePresented(uint64_t(clock.nowNs()));
    clock.runDue();
    EXPECT_EQ(ran, 2);

    // A draw with nothing new to hand over: the screen shows already what it gave.
    script.resize(targets.size());
    wait();
    clock.advance(k60HzNs);
    EXPECT_EQ(surface.lastDrawId(), after);
    EXPECT_EQ(ran, 3);

    // A window that hides while its frame waits: nothing will draw.
    script.resize(targets.size());
    script.push_back(filled(64, 36, 200));
    clock.advance(k60HzNs);
    ASSERT_NE(surface.lastDrawId(), after);
    wait();
    clock.advance(3 * k60HzNs);
    EXPECT_EQ(ran, 3);
    surface.visible = false;
    loop->updateRenderState();
    clock.runDue();
    EXPECT_EQ(ran, 4);
}

}  // namespace
}  // namespace qv
