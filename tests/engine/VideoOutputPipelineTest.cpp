// The output pipeline on real movies, on virtual time: the frame composed for a time is the
// source frame due then (the fixtures' index strip names it), the overlay follows the session
// time, and the card copy fills buffers of any size. The GL compositor runs on Mesa's software
// renderer in CI.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/CardCompositionPlan.h"
#include "engine/FFmpegDecoder.h"
#include "engine/SharedGl.h"
#include "engine/VideoOutputPipeline.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/Scheduler.h"
#include "engine/base/VirtualClock.h"
#include "tests/engine/CompositorTestFrames.h"
#include "tests/engine/PipelineTestRig.h"
#include "tests/fakes/ScriptedDecoder.h"
#include "tests/support/Fixtures.h"
#include "tests/support/IndexStrip.h"

namespace qv {
namespace {

using test::PipelineRig;

constexpr double kOffset = 120.0;

class VideoOutputPipelineTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SharedGl::available()) << "no EGL display with OpenGL ES 3.0";
        settings_ = std::make_shared<InMemorySettings>();
        settings_->set(kDiagnosticLoggingEnabledKey, true);
        EngineSettings::install(settings_);
        ScrubDiagLog::clear();
    }
    void TearDown() override { EngineSettings::install(std::make_shared<InMemorySettings>()); }

    std::shared_ptr<InMemorySettings> settings_;
};

// Reports at session times (reel offset 120 s) and the frame composed for each: the index
// strip names the frame due at the reel time, the media time is that frame's, and the waveform
// and timecode are asked for the session time.
TEST_F(VideoOutputPipelineTest, ComposesTheSourceFrameDueAtEachTimeUnderItsSessionOverlay) {
    PipelineRig rig("h264_25.mp4");
    ASSERT_TRUE(rig.pipeline);
    auto& p = *rig.pipeline;
    EXPECT_EQ(p.width(), 640);
    EXPECT_EQ(p.height(), 360);
    p.setSyncOffsetSeconds(kOffset);
    p.setWaveformSpan(7.0);
    GlCompositorParams params = PipelineRig::overlayParams();
    params.timecode = GlCompositorParams::TimecodeSpec{"", 0.5f, 0.6f, 0.08f, 0.6f};
    p.setParams(params);
    p.startDecoding(0.005);

    struct Case {
        double sessionSeconds;
        uint32_t index;
    };
    const Case cases[] = {{120.0, 0}, {121.0, 25}, {122.53, 63}, {120.4, 10}, {122.99, 74}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sessionSeconds);
        p.updateFromProTools(false, c.sessionSeconds, 1.0, rig.now(), ExternalSeek::yes);
        EXPECT_NEAR(p.mediaPosition(rig.now()), c.sessionSeconds - kOffset, 1e-9);
        const std::optional<ComposedFrame> frame = rig.composeWhenReady(OutputID::Card);
        ASSERT_TRUE(frame);
        EXPECT_EQ(PipelineRig::indexOf(frame->pb), c.index);
        EXPECT_NEAR(frame->mediaTime, c.index * 0.04, 1e-6);
        const PipelineRig::Call band = rig.lastAmplitudeCall();
        EXPECT_NEAR(band.seconds, c.sessionSeconds, 1e-6);
        EXPECT_EQ(band.count, p.compositor()->width());
        EXPECT_EQ(band.span, 7.0);
        EXPECT_NEAR(rig.lastTimecodeSeconds(), c.sessionSeconds, 1e-6);
    }
}

// The last good frame stands in for a missing one while the target is within 0.25 s of it,
// with its old media time; never before a first frame.
TEST_F(VideoOutputPipelineTest, RedrawsTheLastFrameForAMissingOneWithinAQuarterSecond) {
    PipelineRig rig("h264_25.mp4");
    ASSERT_TRUE(rig.pipeline);
    auto& p = *rig.pipeline;
    p.setSyncOffsetSeconds(kOffset);
    p.updateFromProTools(false, 121.0, 1.0, rig.now(), ExternalSeek::yes);
    EXPECT_FALSE(p.composeFrame(rig.now(), 0, 0, OutputID::Card, nullptr, true));

    p.startDecoding(0.005);
    ASSERT_TRUE(rig.composeWhenReady(OutputID::Card));
    p.parkDecoding();  // the ring is empty: the coordinator has nothing more to give

    struct Case {
        double sessionSeconds;
        bool drawn;
    };
    for (const Case c : {Case{121.2, true}, Case{120.8, true}, Case{121.3, false}}) {
        SCOPED_TRACE(c.sessionSeconds);
        p.updateFromProTools(false, c.sessionSeconds, 1.0, rig.now(), ExternalSeek::yes);
        const auto frame = p.composeFrame(rig.now(), 0, 0, OutputID::ConsolePreview, nullptr, true);
        ASSERT_EQ(frame.has_value(), c.drawn);
        if (!frame) continue;
        EXPECT_EQ(PipelineRig::indexOf(frame->pb), 25u);
        EXPECT_NEAR(frame->mediaTime, 1.0, 1e-6);
        EXPECT_NEAR(rig.lastAmplitudeCall().seconds, c.sessionSeconds, 1e-6);
    }
}

// What is drawn over the video: band 2 only with both its parameters and its provider; band 1
// from bars unless the tile source has real samples; the timecode box only with a provider.
TEST_F(VideoOutputPipelineTest, DrawsEachOverlayOnlyFromTheSourcesItHas) {
    struct Case {
        const char* what;
        bool secondBandParams;
        bool secondProvider;
        std::optional<std::optional<int64_t>> tileGeneration;  // absent: no tile source
        bool expectSecond;
        bool expectBars;
    };
    const Case cases[] = {
        {"band 2 asked", true, true, std::nullopt, true, true},
        {"band 2 without parameters", false, true, std::nullopt, false, true},
        {"band 2 without provider", true, false, std::nullopt, false, true},
        {"tiles without samples draw bars", false, false, std::optional<int64_t>(), false, true},
        {"tiles with samples", false, false, std::optional<int64_t>(4), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PipelineRig::Options options;
        options.secondProvider = c.secondProvider;
        options.tileGeneration = c.tileGeneration;
        PipelineRig rig("h264_25.mp4", options);
        ASSERT_TRUE(rig.pipeline);
        GlCompositorParams params = PipelineRig::overlayParams();
        if (c.secondBandParams) {
            params.secondBand = GlCompositorParams::SecondBand{{0, 1, 0, 1}, 0.3f, 0.1f};
        }
        rig.pipeline->setParams(params);
        rig.pipeline->startDecoding(0.005);
        ASSERT_TRUE(rig.composeWhenReady(OutputID::Card));
        EXPECT_EQ(rig.secondAmplitudeCalls() > 0, c.expectSecond);
        EXPECT_EQ(rig.amplitudeCalls() > 0, c.expectBars);
    }
}

TEST_F(VideoOutputPipelineTest, DrawsNoTimecodeBoxWithoutATextProvider) {
    const auto composeWith = [](bool provider, bool box) {
        PipelineRig::Options options;
        options.timecodeProvider = provider;
        PipelineRig rig("h264_25.mp4", options);
        EXPECT_TRUE(rig.pipeline);
        if (!rig.pipeline) return PixelBuffer{};
        GlCompositorParams params = PipelineRig::plainParams();
        if (box) params.timecode = GlCompositorParams::TimecodeSpec{"stale", 0.5f, 0.5f, 0.2f, 1.0f};
        rig.pipeline->setParams(params);
        rig.pipeline->startDecoding(0.005);
        const auto frame = rig.composeWhenReady(OutputID::Card);
        return frame ? frame->pb : PixelBuffer{};
    };
    const PixelBuffer bare = composeWith(false, false);
    const PixelBuffer noProvider = composeWith(false, true);
    const PixelBuffer withText = composeWith(true, true);
    ASSERT_TRUE(bare && noProvider && withText);
    EXPECT_EQ(test::differingPixels(bare, noProvider), 0);
    EXPECT_GT(test::differingPixels(bare, withText), 100);
}

// A cinema P3 master ("smpte428") is drawn through the P3-to-Rec.709 conversion; another movie
// on the same compositor right after it is drawn as it is.
TEST_F(VideoOutputPipelineTest, ConvertsCinemaP3MoviesOnlyForTheirOwnFrames) {
    PipelineRig cinema("h264_25_p3_428.mkv");
    ASSERT_TRUE(cinema.pipeline);
    ASSERT_EQ(cinema.pipeline->videoInfo().colorTransfer, "smpte428");
    const std::shared_ptr<GlCompositor> shared = cinema.pipeline->compositor();
    PipelineRig::Options options;
    options.compositor = shared;
    PipelineRig plain("h264_25.mp4", options);
    ASSERT_TRUE(plain.pipeline);

    // The reference pictures: frame 0 of each movie through the compositor directly.
    const auto reference = [&](const std::string& name, GlCompositor::ColourConversion colour) {
        InMemorySettings none;
        auto decoder = FFmpegDecoder::open(test::fixturePath(name), none);
        EXPECT_TRUE(decoder.ok());
        if (!decoder) return PixelBuffer{};
        auto first = decoder.value()->nextFrame();
        EXPECT_TRUE(first);
        if (!first) return PixelBuffer{};
        return shared->composite(first->pixelBuffer, WaveformWindow{}, PipelineRig::plainParams(),
                                 std::nullopt, colour, true);
    };
    cinema.pipeline->startDecoding(0.005);
    plain.pipeline->startDecoding(0.005);
    const auto cinemaFrame = cinema.composeWhenReady(OutputID::Card);
    const auto plainFrame = plain.composeWhenReady(OutputID::Card);
    ASSERT_TRUE(cinemaFrame && plainFrame);

    const PixelBuffer converted =
        reference("h264_25_p3_428.mkv", GlCompositor::ColourConversion::P3D65ToRec709);
    const PixelBuffer unconverted =
        reference("h264_25_p3_428.mkv", GlCompositor::ColourConversion::None);
    EXPECT_EQ(test::differingPixels(cinemaFrame->pb, converted), 0);
    if (shared->hasP3Conversion()) {
        EXPECT_GT(test::differingPixels(cinemaFrame->pb, unconverted), 1000);
    }
    EXPECT_EQ(test::differingPixels(plainFrame->pb,
                                    reference("h264_25.mp4", GlCompositor::ColourConversion::None)),
              0);
}

// The card render: rows into a buffer of the frame's size, scaling into any other, false for a
// destination it cannot fill or when there is no frame.
TEST_F(VideoOutputPipelineTest, RenderFillsCardBuffersOfAnySize) {
    PipelineRig rig("h264_25.mp4");
    ASSERT_TRUE(rig.pipeline);
    auto& p = *rig.pipeline;
    std::vector<uint8_t> card(3840 * 4 * 2160, 0);
    EXPECT_FALSE(p.render(card.data(), 640, 360, 640 * 4, rig.now(), 0, 0));  // no frame yet

    p.updateFromProTools(false, 1.0, 1.0, rig.now(), ExternalSeek::yes);
    p.startDecoding(0.005);
    ASSERT_TRUE(rig.composeWhenReady(OutputID::Card));

    struct Case {
        int width;
        int height;
        int rowBytes;
        bool written;
    };
    const Case cases[] = {
        {640, 360, 640 * 4, true},      {640, 360, 640 * 4 + 128, true},
        {1920, 1080, 1920 * 4, true},   {3840, 2160, 3840 * 4, true},
        {320, 180, 320 * 4, true},      {640, 360, 640 * 4 - 4, false},
        {0, 360, 640 * 4, false},       {640, 0, 640 * 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " / " << c.rowBytes);
        std::fill(card.begin(), card.end(), 0x80);
        ASSERT_EQ(p.render(card.data(), c.width, c.height, c.rowBytes, rig.now(), 0, 0),
                  c.written);
        if (!c.written) continue;
        if (c.width >= 512) {
            EXPECT_EQ(test::readIndexStrip(card.data(), c.width, c.height, size_t(c.rowBytes)),
                      25u);
        }
        // The last row's last pixel was written (not the fill value).
        const uint8_t* last = card.data() + size_t(c.height - 1) * c.rowBytes + (c.width - 1) * 4;
        EXPECT_EQ(last[3], 255);
    }
    EXPECT_FALSE(p.render(nullptr, 640, 360, 640 * 4, rig.now(), 0, 0));
}

TEST_F(VideoOutputPipelineTest, TransportReportsAndLocalControlsMoveTheReelClock) {
    PipelineRig rig("h264_25.mp4");
    ASSERT_TRUE(rig.pipeline);
    auto& p = *rig.pipeline;
    p.setSyncOffsetSeconds(120.0);
    p.updateFromProTools(false, 130.0, 1.0, rig.now(), ExternalSeek::yes);
    EXPECT_DOUBLE_EQ(p.mediaPosition(rig.now()), 10.0);
    EXPECT_FALSE(p.isPlaying());

    p.togglePlayPause();
    EXPECT_TRUE(p.isPlaying());
    rig.clock.advance(kNsPerSecond);
    EXPECT_NEAR(p.mediaPosition(rig.now()), 11.0, 1e-9);
    p.togglePlayPause();
    EXPECT_FALSE(p.isPlaying());
    rig.clock.advance(kNsPerSecond);
    EXPECT_NEAR(p.mediaPosition(rig.now()), 11.0, 1e-9);

    p.togglePlayPause();
    p.pause(2.5);
    EXPECT_FALSE(p.isPlaying());
    EXPECT_DOUBLE_EQ(p.mediaPosition(rig.now()), 2.5);
}

// Sizes: the given output size, else the given compositor's, else the movie's rounded (at least
// 2); a movie nobody can open gives the factory's error, a compositor that cannot be made the
// pipeline's own.
TEST_F(VideoOutputPipelineTest, OpensWithTheSizeItIsGivenOrTheMoviesRounded) {
    VirtualClock clock;
    ManualScheduler scheduler(clock);
    const auto scripted = [](double w, double h) {
        auto decoder = std::make_shared<test::ScriptedDecoder>(25.0f, 1, 25, 50);
        decoder->size = Size{w, h};
        return decoder;
    };
    struct Case {
        const char* what;
        Size natural;
        std::optional<int> outputWidth;
        std::optional<int> outputHeight;
        bool shareCompositor;
        int width;
        int height;
    };
    const Case cases[] = {
        {"natural, rounded", {1919.6, 1080}, {}, {}, false, 1920, 1080},
        {"natural, at least 2", {1, 1}, {}, {}, false, 2, 2},
        {"half away from zero", {640.5, 359.5}, {}, {}, false, 641, 360},
        {"given size", {1920, 1080}, 800, 450, false, 800, 450},
        {"shared compositor's size", {1920, 1080}, {}, {}, true, 320, 200},
    };
    const std::shared_ptr<GlCompositor> shared = GlCompositor::create(320, 200);
    ASSERT_TRUE(shared);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VideoOutputPipeline::Setup setup;
        setup.outputWidth = c.outputWidth;
        setup.outputHeight = c.outputHeight;
        if (c.shareCompositor) setup.compositor = shared;
        setup.scheduler = &scheduler;
        auto pipeline = VideoOutputPipeline::create(scripted(c.natural.width, c.natural.height),
                                                    std::move(setup));
        ASSERT_TRUE(pipeline.ok());
        EXPECT_EQ(pipeline.value()->width(), c.width);
        EXPECT_EQ(pipeline.value()->height(), c.height);
        EXPECT_EQ(pipeline.value()->compositor() == shared, c.shareCompositor);
        if (!c.shareCompositor) {
            EXPECT_EQ(pipeline.value()->compositor()->width(), c.width);
        }
    }

    // With a card limit the own compositor follows the card composition plan.
    VideoOutputPipeline::Setup card;
    card.cardMaxLongEdge = 1280;
    card.scheduler = &scheduler;
    auto limited = VideoOutputPipeline::create(scripted(1920, 1080), std::move(card));
    ASSERT_TRUE(limited.ok());
    const CardCompositionPlan plan = cardCompositionPlan(1920, 1080, 1280);
    EXPECT_EQ(limited.value()->compositor()->width(), plan.renderWidth);
    EXPECT_EQ(limited.value()->compositor()->outputWidth(), plan.outputWidth);

    VideoOutputPipeline::Setup unusable;
    unusable.outputWidth = 0;
    unusable.scheduler = &scheduler;
    auto refused = VideoOutputPipeline::create(scripted(640, 360), std::move(unusable));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, int(PipelineErrorCode::gpuUnavailable));

    VideoOutputPipeline::Setup noDecoder;
    noDecoder.scheduler = &scheduler;
    auto without = VideoOutputPipeline::create(nullptr, std::move(noDecoder));
    ASSERT_FALSE(without.ok());
    EXPECT_EQ(without.error().code, int(PipelineErrorCode::noDecoder));

    VideoOutputPipeline::Setup any;
    any.scheduler = &scheduler;
    auto missing = VideoOutputPipeline::open(test::fixturePath("not_a_movie.mp4"), any);
    ASSERT_FALSE(missing.ok());
    InMemorySettings none;
    EXPECT_EQ(missing.error().code,
              FFmpegDecoder::open(test::fixturePath("not_a_movie.mp4"), none).error().code);
}

}  // namespace
}  // namespace qv
