// What the card and the preview views receive from the router: the active reel's frames, gap
// frames where no reel shows, and the last frame held when a reel that has shown frames misses
// one; the preview compositor shared by both views.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/CompositionMemo.h"
#include "engine/GlCompositor.h"
#include "tests/engine/ReelRouterRig.h"

namespace qv {
namespace {

using Access = ReelRouterTestAccess;
using CardPixel = std::array<uint8_t, 4>;

constexpr CardPixel kCardBlack{0, 0, 0, 255};
constexpr CardPixel kCardGrey{128, 128, 128, 255};
constexpr CardPixel kCardBlue{200, 0, 0, 255};
constexpr uint8_t kUntouched = 0x5A;

// A card buffer filled with a byte that no frame writes, so a test can tell whether it was
// written.
struct CardBuffer {
    CardBuffer(int width, int height, int rowBytes)
        : width(width), height(height), rowBytes(rowBytes),
          bytes(size_t(rowBytes) * size_t(height), kUntouched) {}

    CardPixel at(int x, int y) const {
        const uint8_t* p = bytes.data() + size_t(y) * size_t(rowBytes) + size_t(x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    bool untouched() const {
        for (uint8_t b : bytes) {
            if (b != kUntouched) return false;
        }
        return true;
    }

    int width, height, rowBytes;
    std::vector<uint8_t> bytes;
};

bool near(const CardPixel& a, const CardPixel& b, int tolerance = 3) {
    for (size_t i = 0; i < 4; ++i) {
        if (std::abs(int(a[i]) - int(b[i])) > tolerance) return false;
    }
    return true;
}

CardPixel centreOf(const PixelBuffer& frame) {
    const uint8_t* p = frame.row(frame.height() / 2) + (frame.width() / 2) * 4;
    return {p[0], p[1], p[2], p[3]};
}

class ReelRouterFramesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(rig.makeRouter()) << "no EGL display with OpenGL ES 3.0"; }

    Reel placeMovie(const std::string& path, double start, CardPixel colour) {
        rig.movies[path] = {10.0, 25.0f, colour};
        return rig.place(path, start);
    }
    void locate(double pt) {
        rig.router->pause(pt, ExternalSeek::yes);
        rig.settle();
    }
    // Lets the decode pumps run for a few ticks.
    void decode() { rig.clock.advance(20'000'000); }

    bool render(CardBuffer& card) {
        return rig.router->render(card.bytes.data(), card.width, card.height, card.rowBytes,
                                  rig.now(), 0, 0.0);
    }
    CardPixel renderedCentre() {
        CardBuffer card(64, 36, 256);
        EXPECT_TRUE(render(card));
        return card.at(32, 18);
    }

    test::ReelRouterRig rig;
};

TEST_F(ReelRouterFramesTest, WithoutAReelEveryCardFrameIsAGapFrame) {
    for (int i = 0; i < 3; ++i) {
        CardBuffer card(64, 36, 256);
        ASSERT_TRUE(render(card));
        EXPECT_EQ(card.at(0, 0), kCardBlack);
        EXPECT_EQ(card.at(63, 35), kCardBlack);
        rig.clock.advance(40'000'000);
    }
}

TEST_F(ReelRouterFramesTest, AReelThatMissesAFrameAfterShowingOneHoldsTheCard) {
    placeMovie("a", 0, kCardGrey);
    decode();
    EXPECT_TRUE(near(renderedCentre(), kCardGrey));

    // A locate far ahead: nothing is decoded there yet and the last frame is too far away.
    locate(5.0);
    CardBuffer card(64, 36, 256);
    EXPECT_FALSE(render(card));
    EXPECT_TRUE(card.untouched());

    decode();
    EXPECT_TRUE(near(renderedCentre(), kCardGrey));
}

TEST_F(ReelRouterFramesTest, ANewlyActiveReelIsCoveredByGapFramesUntilItsFirstFrame) {
    placeMovie("a", 0, kCardGrey);
    placeMovie("b", 50, kCardGrey);
    placeMovie("c", 100, kCardBlue);  // outside A's window: parked, its frames released
    decode();
    EXPECT_TRUE(near(renderedCentre(), kCardGrey));

    // The card asks before the woken pipeline's pump has ticked.
    rig.router->pause(100.5, ExternalSeek::yes);
    ASSERT_EQ(rig.router->activeReelId(), rig.router->reels()[2].id);
    EXPECT_EQ(renderedCentre(), kCardBlack);
    decode();
    EXPECT_TRUE(near(renderedCentre(), kCardBlue));
}

TEST_F(ReelRouterFramesTest, AReelWhoseMovieIsLostIsAGapOnEveryOutputAndIsReportedOnce) {
    rig.movies["a"] = {10.0, 25.0f, kCardGrey, 1, true, 50};  // nothing decodes from 2 s on
    const Reel a = rig.place("a", 0);
    std::vector<std::pair<Uuid, MediaLoss::Kind>> heard;
    rig.router->setMediaLossListener(
        [&](const Reel& reel, const MediaLoss& loss) { heard.emplace_back(reel.id, loss.kind); });
    // The line is written with the diagnostic log switched off.
    EngineSettings::install(std::make_shared<InMemorySettings>());
    rig.router->updateFromProTools(true, 0.0, 1.0, rig.now(), ExternalSeek::no);
    rig.clock.advance(400'000'000);  // before the lookahead reaches the damage
    EXPECT_TRUE(near(renderedCentre(), kCardGrey));

    while (heard.empty() && rig.router->currentPTPosition(rig.now()) < 3.0) {
        rig.clock.advance(10'000'000);
    }
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], std::make_pair(a.id, MediaLoss::Kind::undecodable));
    // Heard before the last good frame (1.96 s) stood in for more than a quarter of a second.
    EXPECT_LE(rig.router->currentPTPosition(rig.now()), 1.96 + 0.25);

    // The card and both views show gap frames where the reel is, never its last picture.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(renderedCentre(), kCardBlack);
        for (const OutputID output : {OutputID::ConsolePreview, OutputID::Popout}) {
            const PixelBuffer frame = rig.router->previewFrame(rig.now(), output);
            ASSERT_TRUE(frame);
            EXPECT_TRUE(near(centreOf(frame), kCardBlack));
        }
        rig.clock.advance(40'000'000);
    }
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_EQ(rig.router->reels().size(), 1u) << "placed until someone takes it off";
    EXPECT_EQ(test::ReelRouterRig::logCount("bobine HORS LIGNE | "), 1);
    EXPECT_NE(test::ReelRouterRig::logText().find(" | a | décodage impossible depuis "),
              std::string::npos)
        << test::ReelRouterRig::logText();
}

// The movie is lost while an output's frame of it is being composed (the pump runs beside the
// card and preview threads): what comes out is a gap frame, not the picture under way.
TEST_F(ReelRouterFramesTest, AFrameUnderWayWhenItsMovieIsLostGivesWayToAGapFrame) {
    for (const OutputID output : {OutputID::Card, OutputID::ConsolePreview, OutputID::Popout}) {
        SCOPED_TRACE(outputName(output));
        test::ReelRouterRig local;
        ASSERT_TRUE(local.makeRouter());
        local.movies["a"] = {10.0, 25.0f, kCardGrey, 1, true, 50};  // nothing decodes from 2 s on
        local.place("a", 0);
        bool lost = false;
        local.router->setMediaLossListener([&](const Reel&, const MediaLoss&) { lost = true; });
        local.router->updateFromProTools(true, 0.0, 1.0, local.now(), ExternalSeek::no);
        local.clock.advance(400'000'000);  // before the lookahead reaches the damage
        ASSERT_FALSE(lost);
        local.duringComposition = [&] {
            while (!lost && local.router->currentPTPosition(local.now()) < 3.0) {
                local.clock.advance(10'000'000);
            }
        };
        CardPixel shown{};
        if (output == OutputID::Card) {
            CardBuffer card(64, 36, 256);
            ASSERT_TRUE(local.router->render(card.bytes.data(), 64, 36, 256, local.now(), 0, 0.0));
            shown = card.at(32, 18);
        } else {
            const PixelBuffer frame = local.router->previewFrame(local.now(), output);
            ASSERT_TRUE(frame);
            shown = centreOf(frame);
        }
        ASSERT_TRUE(lost);
        EXPECT_EQ(shown, kCardBlack);
    }
}

TEST_F(ReelRouterFramesTest, CardBuffersOfAnotherSizeAreScaledAndUnusableOnesRefused) {
    // Gap frame, then reel frame, into a buffer twice the plan's size.
    CardBuffer large(128, 72, 128 * 4 + 64);
    ASSERT_TRUE(render(large));
    EXPECT_EQ(large.at(64, 36), kCardBlack);
    EXPECT_EQ(large.bytes[128 * 4], kUntouched);  // row padding is not the frame's

    placeMovie("a", 0, kCardGrey);
    decode();
    CardBuffer scaled(128, 72, 128 * 4);
    ASSERT_TRUE(render(scaled));
    EXPECT_TRUE(near(scaled.at(64, 36), kCardGrey));

    // The checked copy refuses, for reel frames and gap frames alike: false, never success.
    struct Case {
        int width, height, rowBytes;
    };
    for (const Case c : {Case{64, 36, 255}, Case{0, 36, 256}, Case{64, 0, 256}}) {
        CardBuffer card(64, 36, 256);
        EXPECT_FALSE(rig.router->render(card.bytes.data(), c.width, c.height, c.rowBytes,
                                        rig.now(), 0, 0.0))
            << c.width << "x" << c.height << " rows of " << c.rowBytes;
    }
    EXPECT_FALSE(rig.router->render(nullptr, 64, 36, 256, rig.now(), 0, 0.0));
    locate(50.0);  // a gap
    CardBuffer card(64, 36, 256);
    EXPECT_FALSE(rig.router->render(card.bytes.data(), 64, 36, 255, rig.now(), 0, 0.0));
    EXPECT_TRUE(render(card));
}

TEST_F(ReelRouterFramesTest, DiscardingQueuedPreviewOutputReachesTheActivePipelineOnly) {
    rig.router->discardQueuedPreviewOutput(0);  // no active reel: nothing to do

    placeMovie("a", 0, kCardGrey);
    const auto active = Access::activePipeline(*rig.router);
    ASSERT_TRUE(active);
    const PixelBuffer frame = PixelBuffer::create(4, 4);
    active->previewRelay().publish(frame, 1000, 900, 0.0);
    active->previewRelay().publish(frame, 2000, 1900, 0.04);
    rig.router->discardQueuedPreviewOutput(1500);
    // The frame due at 2000 went; the one due at 1000 stays.
    const auto left = active->previewRelay().latestWithMedia(5000);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->publishNs, 900u);
}

// ---- Preview ----

TEST_F(ReelRouterFramesTest, ThePreviewCompositorIsSizedForTheLargestViewAndRebuiltOnlyWhenThatChanges) {
    const auto sized = [](int w, int h) { return GlCompositor::previewResolution(64, 36, w, h); };
    PixelBuffer frame = rig.router->previewFrame(rig.now(), OutputID::ConsolePreview);
    ASSERT_TRUE(frame);
    EXPECT_EQ((GlCompositor::Size{frame.width(), frame.height()}), sized(0, 0));
    EXPECT_NE(test::ReelRouterRig::logText().find(
                  "previewCompositor créé | natif=64x36 | vues=[:] | compositeur=" +
                  std::to_string(sized(0, 0).width) + "x" + std::to_string(sized(0, 0).height) +
                  " | inflation repère=1.00"),
              std::string::npos)
        << test::ReelRouterRig::logText();

    rig.router->setPreviewTargetSize("console", 1000, 700);
    rig.router->setPreviewTargetSize("popout", 2000, 1100);
    frame = rig.router->previewFrame(rig.now(), OutputID::Popout);
    ASSERT_TRUE(frame);
    EXPECT_EQ((GlCompositor::Size{frame.width(), frame.height()}), sized(2048, 1152));
    const auto built = Access::previewCompositor(*rig.router);
    ASSERT_TRUE(built);

    // Sizes that round the same, and clearing the last view, keep the compositor.
    rig.router->setPreviewTargetSize("popout", 2010, 1140);
    rig.router->clearPreviewTargetSize("console");
    rig.router->clearPreviewTargetSize("popout");
    rig.router->previewFrame(rig.now(), OutputID::Popout);
    EXPECT_EQ(Access::previewCompositor(*rig.router), built);

    // A size whose resolution differs drops it; the next frame builds one of the new size.
    rig.router->setPreviewTargetSize("console", 200, 100);
    if (sized(256, 128) != sized(2048, 1152)) {
        EXPECT_EQ(Access::previewCompositor(*rig.router), nullptr);
        frame = rig.router->previewFrame(rig.now(), OutputID::ConsolePreview);
        EXPECT_EQ((GlCompositor::Size{frame.width(), frame.height()}), sized(256, 128));
    }
}

TEST_F(ReelRouterFramesTest, PlayheadMarkersGrowForSmallViewsWhileTheCardIsOff) {
    rig.router->setPreviewTargetSize("popout", 640, 360);
    rig.router->previewFrame(rig.now(), OutputID::Popout);
    const auto compositor = Access::previewCompositor(*rig.router);
    ASSERT_TRUE(compositor);
    EXPECT_FLOAT_EQ(compositor->markerInflation(), 3.0f);
    rig.router->setCardOutputActive(true);
    EXPECT_FLOAT_EQ(compositor->markerInflation(), 1.0f);
    rig.router->setCardOutputActive(false);
    EXPECT_FLOAT_EQ(compositor->markerInflation(), 3.0f);
    rig.router->setPreviewTargetSize("console", 3840, 2160);
    if (Access::previewCompositor(*rig.router) == compositor) {
        EXPECT_FLOAT_EQ(compositor->markerInflation(), 1.0f);  // 0.5, limited by the compositor
    }
}

TEST_F(ReelRouterFramesTest, PreviewFramesFollowTheSameHoldAndGapRulesAsTheCard) {
    EXPECT_EQ(centreOf(rig.router->previewFrame(rig.now(), OutputID::ConsolePreview)), kCardBlack);

    placeMovie("a", 0, kCardGrey);
    placeMovie("b", 50, kCardGrey);
    placeMovie("c", 100, kCardBlue);
    decode();
    EXPECT_TRUE(near(centreOf(rig.router->previewFrame(rig.now(), OutputID::ConsolePreview)),
                     kCardGrey));
    locate(5.0);
    EXPECT_FALSE(rig.router->previewFrame(rig.now(), OutputID::ConsolePreview));
    rig.router->pause(100.5, ExternalSeek::yes);  // before the woken pipeline's first tick
    EXPECT_EQ(centreOf(rig.router->previewFrame(rig.now(), OutputID::Popout)), kCardBlack);
    decode();
    EXPECT_TRUE(near(centreOf(rig.router->previewFrame(rig.now(), OutputID::Popout)), kCardBlue));
}

// A stopped transport shows one picture: a view's memo lets it be composed once, then not again
// until something the picture shows changes.
TEST_F(ReelRouterFramesTest, AViewIsComposedForOnlyWhenWhatItShowsChanges) {
    placeMovie("a", 0, kCardGrey);
    locate(2.0);
    decode();
    CompositionMemo console("console");
    // Pictures composed for the view over `seconds` of 60 Hz refreshes.
    const auto composedOver = [&](CompositionMemo& memo, OutputID output, double seconds) {
        int composed = 0;
        for (int i = 0; i < int(seconds * 60); ++i) {
            if (rig.router->previewFrame(rig.now(), output, &memo)) ++composed;
            rig.clock.advance(16'666'667);
        }
        return composed;
    };
    ASSERT_TRUE(near(centreOf(rig.router->previewFrame(rig.now(), OutputID::ConsolePreview,
                                                       &console)),
                     kCardGrey));
    EXPECT_EQ(composedOver(console, OutputID::ConsolePreview, 2.0), 0);

    // Another view has its own picture; a caller without a memo always gets one.
    CompositionMemo popout("popout");
    EXPECT_EQ(composedOver(popout, OutputID::Popout, 1.0), 1);
    EXPECT_TRUE(rig.router->previewFrame(rig.now(), OutputID::ConsolePreview));

    GlCompositorParams look;
    look.waveformVisible = true;
    look.maxHeightFraction = 0.2f;
    look.bandCenterY = 0.8f;
    GlCompositorParams boxed = look;
    boxed.timecode = GlCompositorParams::TimecodeSpec{"", 0.5f, 0.1f, 0.1f, 0.6f};
    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"band look", [&] { rig.router->setParams(look); }},
        {"timecode box", [&] { rig.router->setParams(boxed); }},
        {"position", [&] { locate(4.0); decode(); }},
        {"view size", [&] { rig.router->setPreviewTargetSize("console", 200, 100); }},
    };
    for (const Change& change : changes) {
        change.apply();
        EXPECT_GE(composedOver(console, OutputID::ConsolePreview, 0.5), 1) << change.name;
        EXPECT_EQ(composedOver(console, OutputID::ConsolePreview, 2.0), 0) << change.name;
    }
}

TEST_F(ReelRouterFramesTest, CardAndPreviewThreadsRenderWhileTheMainThreadMovesAndChanges) {
    placeMovie("a", 0, kCardGrey);
    placeMovie("b", 10, kCardBlue);
    placeMovie("c", 30, kCardGrey);
    std::atomic<bool> stop{false};
    std::atomic<int> cardFrames{0}, falseReportedAsWritten{0}, previewFrames{0};
    std::thread cardThread([&] {
        while (!stop) {
            CardBuffer card(64, 36, 256);
            if (rig.router->render(card.bytes.data(), 64, 36, 256, rig.now(), 40'000'000, 0.0)) {
                ++cardFrames;
                if (card.untouched()) ++falseReportedAsWritten;
            }
        }
    });
    std::vector<std::thread> previews;
    for (OutputID output : {OutputID::ConsolePreview, OutputID::Popout}) {
        previews.emplace_back([&, output] {
            while (!stop) {
                if (rig.router->previewFrame(rig.now(), output)) ++previewFrames;
            }
        });
    }
    const double positions[] = {1.0, 5.0, 12.0, 25.0, 31.0, 45.0, 9.99};
    for (int i = 0; i < 60; ++i) {
        locate(positions[i % 7]);
        decode();
        rig.router->setPreviewTargetSize("console", 200 + 100 * (i % 5), 150);
        rig.router->setCardOutputActive(i % 2 == 0);
        rig.router->setPreviewOutputOffsetMs(double(i % 3) * 10.0);
        rig.router->setWaveformSpan(4.0 + i % 3);
        if (i == 30) rig.router->removeReel(rig.router->reels()[1].id);
    }
    stop = true;
    cardThread.join();
    for (std::thread& t : previews) t.join();
    EXPECT_GT(cardFrames.load(), 0);
    EXPECT_GT(previewFrames.load(), 0);
    EXPECT_EQ(falseReportedAsWritten.load(), 0);
}

}  // namespace
}  // namespace qv
