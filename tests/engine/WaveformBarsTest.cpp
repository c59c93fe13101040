// The waveform bands drawn as bars, their outline, and the cached playhead overlay.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>

#include "engine/GlCompositor.h"
#include "engine/SharedGl.h"
#include "engine/gl/GlCompositorImpl.h"
#include "tests/engine/CompositorTestFrames.h"
#include "tests/support/PngWriter.h"

namespace qv {
namespace {

using test::Bgra;
using test::near;
using test::pixelAt;
using test::rgb;

constexpr int kBarsWidth = 400;
constexpr int kBarsHeight = 200;
const Bgra kBarGrey = rgb(128, 128, 128);

// Ten bars on a 0.1 grid, half as wide as their step: bar i stands at x = 20 + 40 i.
WaveformWindow ramp() {
    WaveformWindow window;
    for (int i = 1; i <= 10; ++i) window.values.push_back(0.1f * static_cast<float>(i));
    window.firstOffsetFraction = 0.05f;
    window.stepFraction = 0.1f;
    return window;
}

// One red band in the middle, everything ahead of the playhead, no outline, no playhead.
GlCompositor::Params barParams() {
    GlCompositor::Params params;
    params.waveformVisible = true;
    params.bandCenterY = 0.5f;
    params.maxHeightFraction = 0.4f;
    params.waveformColor = {1.0f, 0.0f, 0.0f, 1.0f};
    params.barWidthFraction = 0.05f;
    return params;
}

int countInColumn(const PixelBuffer& frame, int x, const Bgra& colour) {
    int count = 0;
    for (int y = 0; y < frame.height(); ++y) count += near(pixelAt(frame, x, y), colour, 8);
    return count;
}

class WaveformBarsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SharedGl::available());
        compositor_ = GlCompositor::create(kBarsWidth, kBarsHeight);
        ASSERT_TRUE(compositor_);
    }

    PixelBuffer compose(const GlCompositor::Params& params, const WaveformWindow& window,
                        const std::optional<WaveformWindow>& second = std::nullopt) {
        return compositor_->composite(video_, window, params, second,
                                      GlCompositor::ColourConversion::None, true);
    }

    uint64_t overlayDraws() { return glCompositorImpl(*compositor_).playheadOverlayDraws; }

    std::shared_ptr<GlCompositor> compositor_;
    PixelBuffer video_ = test::solidFrame(kBarsWidth, kBarsHeight, kBarGrey);
};

TEST_F(WaveformBarsTest, BarHeightsFollowTheAmplitudes) {
    const PixelBuffer out = compose(barParams(), ramp());
    ASSERT_TRUE(out);
    for (int i = 0; i < 10; ++i) {
        // Half-height value x 0.4 of 200 pixels, both sides of the centre line.
        const int expected = static_cast<int>(160 * 0.1 * (i + 1) + 0.5);
        EXPECT_NEAR(countInColumn(out, 20 + 40 * i, rgb(255, 0, 0)), expected, 2) << i;
    }
    // Between the bars the video shows.
    EXPECT_TRUE(near(pixelAt(out, 40, 100), kBarGrey, 1));
}

// Amplitudes come from outside: one that is not a number must not take the bars beside it away.
TEST_F(WaveformBarsTest, AnAmplitudeThatIsNotANumberLeavesTheBarsBesideIt) {
    WaveformWindow window = WaveformWindow::uniform(0.5f, 100);  // a bar every 4 pixels
    window.values[50] = std::nanf("");
    GlCompositor::Params params = barParams();
    params.barWidthFraction = 0.005f;
    const PixelBuffer out = compose(params, window);
    ASSERT_TRUE(out);
    for (const int bar : {48, 49, 51, 52}) {
        EXPECT_NEAR(countInColumn(out, 4 * bar + 2, rgb(255, 0, 0)), 80, 2) << bar;
    }
}

TEST_F(WaveformBarsTest, DrawsTheOutlineOnlyAboveItsThreshold) {
    for (const auto& [intensity, outlined] : {std::pair{0.001f, false}, std::pair{1.0f, true}}) {
        GlCompositor::Params params = barParams();
        params.outlineIntensity = intensity;
        const PixelBuffer out = compose(params, ramp());
        ASSERT_TRUE(out);
        // Bar 4 spans x 170 ... 190; its rim lies in the pixel column just right of it.
        const Bgra rim = pixelAt(out, 190, 100);
        if (outlined) {
            EXPECT_LT(rim.g, 100) << rim;
            EXPECT_TRUE(near(pixelAt(out, 185, 100), rgb(255, 0, 0), 8));
        } else {
            EXPECT_TRUE(near(rim, kBarGrey, 1)) << rim;
        }
    }
}

TEST_F(WaveformBarsTest, PlacesBothBandsInTheirColours) {
    GlCompositor::Params params = barParams();
    params.bandCenterY = 0.25f;
    params.maxHeightFraction = 0.2f;
    params.secondBand = GlCompositor::Params::SecondBand{{0.0f, 0.0f, 1.0f, 1.0f}, 0.75f, 0.2f};
    const PixelBuffer out =
        compose(params, WaveformWindow::uniform(1.0f, 10), WaveformWindow::uniform(0.5f, 10));
    ASSERT_TRUE(out);
    // Band 1: full height, 0.05 ... 0.45 of the frame; band 2: half height about 0.75.
    EXPECT_TRUE(near(pixelAt(out, 20, 15), rgb(255, 0, 0), 8));
    EXPECT_TRUE(near(pixelAt(out, 20, 85), rgb(255, 0, 0), 8));
    EXPECT_TRUE(near(pixelAt(out, 20, 125), kBarGrey, 1));
    EXPECT_TRUE(near(pixelAt(out, 20, 150), rgb(0, 0, 255), 8));
    EXPECT_TRUE(near(pixelAt(out, 20, 165), rgb(0, 0, 255), 8));
    EXPECT_TRUE(near(pixelAt(out, 20, 175), kBarGrey, 1));
    // A hidden band 1 leaves band 2 alone.
    params.primaryBandVisible = false;
    const PixelBuffer hidden =
        compose(params, WaveformWindow::uniform(1.0f, 10), WaveformWindow::uniform(0.5f, 10));
    EXPECT_TRUE(near(pixelAt(hidden, 20, 50), kBarGrey, 1));
    EXPECT_TRUE(near(pixelAt(hidden, 20, 150), rgb(0, 0, 255), 8));
}

// What the frame shows at (x, y) when the bars of `window` are blended one by one over a video of
// colour `video`, bar i as the rectangle the compositor gives it: the outlines of the bars ahead
// of the playhead counted at each of the four sample positions first, then each fill over them
// and over the fills before it. Worked out apart from the shaders, in the same float steps.
Bgra barsOverVideo(const GlCompositor::Params& p, const WaveformWindow& window, Bgra video,
                   int width, int height, int x, int y) {
    const float W = float(width);
    const float H = float(height);
    const float outlinePx = std::max(W * 1.5f / 3840.0f, 0.75f);
    const float extent = 1.0f - 2.0f * p.xInsetFraction;
    const float barWidth = p.barWidthFraction > 0.0f ? p.barWidthFraction : window.stepFraction;
    // Which sample positions of the pixel bar i covers, grown by (gx, gy) pixels.
    const auto cover = [&](size_t i, float gx, float gy, std::array<bool, 4>& in) {
        const float timeFrac = window.firstOffsetFraction + float(i) * window.stepFraction;
        const float xc = p.xInsetFraction + timeFrac * extent;
        const float baseH = std::clamp(window.values[i], 0.0f, 1.0f) * p.maxHeightFraction;
        const float halfH = baseH + (baseH > 0.0005f ? gy / H : 0.0f);
        const float halfW = barWidth * 0.5f * extent + gx / W;
        in = test::samplesInside(x, y, (xc - halfW) * W, (p.bandCenterY - halfH) * H,
                                 (xc + halfW) * W, (p.bandCenterY + halfH) * H);
    };
    const auto past = [&](size_t i) {
        return window.firstOffsetFraction + float(i) * window.stepFraction < p.playheadRatio;
    };
    std::array<double, 4> under = {1, 1, 1, 1};
    std::array<bool, 4> in{};
    for (size_t i = 0; i < window.values.size(); ++i) {
        if (past(i)) continue;
        cover(i, outlinePx, outlinePx, in);
        for (size_t s = 0; s < 4; ++s) under[s] *= in[s] ? 1.0 - p.outlineIntensity : 1.0;
    }
    const double left = (under[0] + under[1] + under[2] + under[3]) / 4;
    double colour[3] = {video.r / 255.0 * left, video.g / 255.0 * left, video.b / 255.0 * left};
    for (size_t i = 0; i < window.values.size(); ++i) {
        cover(i, 0.0f, 0.0f, in);
        const double t = (window.firstOffsetFraction + double(i) * window.stepFraction) /
                         std::max(p.playheadRatio, 0.0001f);
        const double a = p.waveformColor.a * (past(i) ? t * t : 1.0);
        const ColorRgba c = p.waveformColor;
        const double rgb[3] = {past(i) ? 0.7 + 0.3 * c.r : c.r, past(i) ? 0.7 + 0.3 * c.g : c.g,
                               past(i) ? 0.7 + 0.3 * c.b : c.b};
        double kept = 0;
        double covered = 0;
        for (size_t s = 0; s < 4; ++s) {
            kept += under[s] * (1.0 - (in[s] ? a : 0.0)) / 4;
            covered += in[s] ? 0.25 : 0.0;
        }
        kept = left > 0 ? kept / left : 0.0;
        for (int k = 0; k < 3; ++k) colour[k] = rgb[k] * a * covered + colour[k] * kept;
    }
    const auto level = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return rgb(level(colour[0]), level(colour[1]), level(colour[2]));
}

struct PixelTally {
    int wrong = 0;  // more than one level from what the bars give
    int bars = 0;   // where the bars change the video
};

// Every pixel of `out` (bars over the grey video) against barsOverVideo. One level apart at
// most: the video's colour and each fill are rounded once. The first few differences fail the
// test with `what` and their place.
PixelTally compareWithTheBars(const PixelBuffer& out, const GlCompositor::Params& params,
                              const WaveformWindow& window, const std::string& what) {
    PixelTally tally;
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            const Bgra expected =
                barsOverVideo(params, window, kBarGrey, out.width(), out.height(), x, y);
            const Bgra got = pixelAt(out, x, y);
            if (!near(got, expected, 1) && ++tally.wrong <= 5) {
                ADD_FAILURE() << what << ": at (" << x << ", " << y << ") " << got << " instead of "
                              << expected;
            }
            tally.bars += expected != kBarGrey;
        }
    }
    return tally;
}

TEST_F(WaveformBarsTest, BlendsOverlappingBarsAndOutlinesInTheBarsOrder) {
    // Bars two and a half steps wide, half of them behind the playhead: each pixel of the band
    // lies under up to three fills and four outlines.
    GlCompositor::Params params = barParams();
    params.waveformColor = {0.2f, 0.9f, 0.4f, 0.8f};
    params.barWidthFraction = 0.25f * 0.83f;
    params.xInsetFraction = 0.03f;
    params.outlineIntensity = 0.6f;
    params.playheadRatio = 0.45f;
    WaveformWindow window;
    for (float v : {0.9f, 0.31f, 0.62f, 0.12f, 0.77f, 0.0f, 0.48f, 1.0f, 0.27f, 0.55f, 0.83f})
        window.values.push_back(v);
    window.firstOffsetFraction = 0.04f;
    window.stepFraction = 0.083f;
    const PixelBuffer out = compose(params, window);
    ASSERT_TRUE(out);
    const PixelTally tally = compareWithTheBars(out, params, window, "overlapping bars");
    EXPECT_EQ(tally.wrong, 0);
    // Most of the band differs from the video: the comparison covers the bars, not only it.
    EXPECT_GT(tally.bars, kBarsWidth * kBarsHeight / 4);
}

// Away from the bars' ends a pixel takes its column's colour, worked out once; the rest is
// worked out pixel by pixel, with loops of fixed length when few bars can reach a column. Narrow
// bars of every height, from none and under a pixel to the band's full height, a few near each
// column or many, with the centre line on a row boundary or inside a row, in either band: every
// pixel must be the one the bars give.
TEST(WaveformBarBodiesTest, EveryPixelIsTheOneTheBarsGive) {
    constexpr int kWidth = 160;
    constexpr int kHeight = 120;
    const struct {
        const char* name;
        float pitchPx;
        float centreY;
        float outline;
        bool secondBand;
    } cases[] = {
        {"one-pixel bars, centre on a row boundary", 1, 0.5f, 0.6f, false},
        {"one-pixel bars, centre inside a row", 1, 0.4312f, 0.6f, false},
        {"three-pixel bars without outline", 3, 0.5517f, 0.0f, false},
        {"two bars a pixel", 0.5f, 0.5517f, 0.6f, false},
        {"one-pixel bars in band 2", 1, 0.6137f, 0.6f, true},
    };
    auto compositor = GlCompositor::create(kWidth, kHeight);
    ASSERT_TRUE(compositor);
    const PixelBuffer video = test::solidFrame(kWidth, kHeight, kBarGrey);
    for (const auto& c : cases) {
        WaveformWindow window;
        const int count = static_cast<int>(kWidth / c.pitchPx);
        for (int i = 0; i < count; ++i) {
            const float wobble = std::abs(std::sin(float(i) * 0.37f) * std::sin(float(i) * 1.91f));
            window.values.push_back(i % 7 == 0 ? 0.0f : i % 11 == 0 ? 0.02f : wobble);
        }
        window.firstOffsetFraction = 0.5f / float(count);
        window.stepFraction = 1.0f / float(count);
        GlCompositor::Params params = barParams();
        params.barWidthFraction = 0.0f;
        params.waveformColor = {0.2f, 0.9f, 0.4f, 0.8f};
        params.outlineIntensity = c.outline;
        params.playheadRatio = 0.3f;
        params.bandCenterY = c.centreY;
        params.maxHeightFraction = 0.4f;
        std::optional<WaveformWindow> second;
        if (c.secondBand) {
            params.primaryBandVisible = false;
            params.secondBand = GlCompositor::Params::SecondBand{params.waveformColor, c.centreY,
                                                                 params.maxHeightFraction};
            second = window;
        }
        const PixelBuffer out = compositor->composite(video, window, params, second,
                                                      GlCompositor::ColourConversion::None, true);
        ASSERT_TRUE(out) << c.name;
        EXPECT_EQ(compareWithTheBars(out, params, window, c.name).wrong, 0) << c.name;
    }
}

TEST_F(WaveformBarsTest, FadesAndLightensTheBarsBehindThePlayhead) {
    GlCompositor::Params params = barParams();
    params.playheadRatio = 0.5f;
    const PixelBuffer out = compose(params, WaveformWindow::uniform(1.0f, 10));
    ASSERT_TRUE(out);
    // Ahead: full red. Just behind: lightened red, nearly opaque. Far behind: nearly gone.
    EXPECT_TRUE(near(pixelAt(out, 300, 100), rgb(255, 0, 0), 8));
    const Bgra behind = pixelAt(out, 180, 100);
    EXPECT_GT(behind.g, 140);
    EXPECT_GT(behind.r, 220);
    EXPECT_TRUE(near(pixelAt(out, 20, 100), kBarGrey, 4));
}

TEST_F(WaveformBarsTest, DrawsThePlayheadAtItsRatioThroughTheBandsOnly) {
    GlCompositor::Params params = barParams();
    params.waveformColor = {1.0f, 0.0f, 0.0f, 0.0f};
    params.playheadColor = {0.0f, 1.0f, 0.0f, 1.0f};
    params.playheadRatio = 0.25f;
    params.xInsetFraction = 0.1f;
    params.playheadThickness = 4.0f;  // 2.7 pixels wide at 400
    const PixelBuffer out = compose(params, WaveformWindow::uniform(0.5f, 10));
    ASSERT_TRUE(out);
    // x = 0.1 + 0.25 x 0.8 = 0.3 of the width.
    const Bgra green = rgb(0, 255, 0);
    EXPECT_TRUE(near(pixelAt(out, 120, 100), green, 8));
    EXPECT_TRUE(near(pixelAt(out, 119, 150), green, 8));
    EXPECT_TRUE(near(pixelAt(out, 130, 100), kBarGrey, 1));
    // The strip runs 0.093 ... 0.907; above and below it there is no line.
    EXPECT_TRUE(near(pixelAt(out, 120, 10), kBarGrey, 1));
    EXPECT_TRUE(near(pixelAt(out, 120, 190), kBarGrey, 1));
    // The marker widens the line just below the strip's top edge.
    EXPECT_TRUE(near(pixelAt(out, 122, 20), green, 40));

    // No visible band: no playhead at all.
    params.primaryBandVisible = false;
    EXPECT_TRUE(
        near(pixelAt(compose(params, WaveformWindow::uniform(0.5f, 10)), 120, 100), kBarGrey, 1));
}

TEST_F(WaveformBarsTest, BlendsTheWholeOfLargeMarkersHangingBelowTheirStrip) {
    GlCompositor::Params params = barParams();
    params.waveformColor = {1.0f, 0.0f, 0.0f, 0.0f};
    params.playheadColor = {0.0f, 1.0f, 0.0f, 1.0f};
    params.playheadRatio = 0.5f;
    params.maxHeightFraction = 0.05f;  // strip 88.6 ... 111.4 px
    params.playheadThickness = 4.0f;
    compositor_->setMarkerInflation(4.0f);
    // Line 10.7 px wide; marker 40 px wide at its base and 34.6 px tall, past the strip's bottom.
    const PixelBuffer out = compose(params, WaveformWindow::uniform(0.5f, 10));
    ASSERT_TRUE(out);
    const Bgra green = rgb(0, 255, 0);
    EXPECT_TRUE(near(pixelAt(out, 200, 100), green, 8));
    EXPECT_TRUE(near(pixelAt(out, 183, 90), green, 8));
    EXPECT_TRUE(near(pixelAt(out, 216, 90), green, 8));
    EXPECT_TRUE(near(pixelAt(out, 200, 118), green, 8));
    EXPECT_TRUE(near(pixelAt(out, 200, 130), kBarGrey, 1));
    EXPECT_TRUE(near(pixelAt(out, 225, 90), kBarGrey, 1));
}

TEST_F(WaveformBarsTest, RedrawsThePlayheadOverlayOnlyWhenItsKeyChanges) {
    GlCompositor::Params params = barParams();
    params.playheadColor = {0.0f, 1.0f, 0.0f, 1.0f};
    params.playheadRatio = 0.5f;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(compose(params, ramp()));
    EXPECT_EQ(overlayDraws(), 1u);

    // Bar colour, outline and background are not part of it.
    params.waveformColor = {0.0f, 0.0f, 1.0f, 1.0f};
    params.outlineIntensity = 0.5f;
    params.backgroundOpacity = 0.5f;
    ASSERT_TRUE(compose(params, ramp()));
    EXPECT_EQ(overlayDraws(), 1u);

    params.playheadRatio = 0.6f;
    ASSERT_TRUE(compose(params, ramp()));
    EXPECT_EQ(overlayDraws(), 2u);
    compositor_->setMarkerInflation(2.0f);
    ASSERT_TRUE(compose(params, ramp()));
    EXPECT_EQ(overlayDraws(), 3u);
    params.secondBand = GlCompositor::Params::SecondBand{{0.0f, 0.0f, 1.0f, 1.0f}, 0.8f, 0.1f};
    ASSERT_TRUE(compose(params, ramp()));
    params.secondBand->bandCenterY = 0.85f;
    ASSERT_TRUE(compose(params, ramp()));
    EXPECT_EQ(overlayDraws(), 5u);
}

TEST_F(WaveformBarsTest, WritesTwoBandsWithPlayheadForAPersonToLookAt) {
    auto compositor = GlCompositor::create(1920, 1080);
    ASSERT_TRUE(compositor);
    GlCompositor::Params params;
    params.waveformVisible = true;
    params.backgroundOpacity = 0.6f;
    params.bandCenterY = 0.72f;
    params.maxHeightFraction = 0.08f;
    params.waveformColor = {0.3f, 0.8f, 1.0f, 1.0f};
    params.playheadColor = {1.0f, 0.9f, 0.2f, 1.0f};
    params.playheadRatio = 0.4f;
    params.xInsetFraction = 0.05f;
    params.outlineIntensity = 0.8f;
    params.secondBand = GlCompositor::Params::SecondBand{{1.0f, 0.5f, 0.2f, 1.0f}, 0.88f, 0.06f};
    params.timecode = GlCompositor::Params::TimecodeSpec{"01:00:12:05", 0.5f, 0.08f, 0.06f, 0.6f};
    WaveformWindow first;
    WaveformWindow second;
    for (int i = 0; i < 1728; ++i) {
        first.values.push_back(0.5f + 0.45f * std::sin(i * 0.02f) * std::sin(i * 0.003f));
        second.values.push_back(0.3f + 0.25f * std::cos(i * 0.05f));
    }
    first.firstOffsetFraction = second.firstOffsetFraction = 0.5f / 1728;
    first.stepFraction = second.stepFraction = 1.0f / 1728;
    params.barWidthFraction = 0.6f / 1728;
    const PixelBuffer out =
        compositor->composite(test::solidFrame(1920, 1080, rgb(60, 70, 80)), first, params, second,
                              GlCompositor::ColourConversion::None, true);
    ASSERT_TRUE(out);
    const std::filesystem::path folder = QV_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "bands-playhead-timecode.png").string();
    ASSERT_TRUE(test::writePng(path, out.data(), out.width(), out.height(), out.bytesPerRow()));
}

}  // namespace
}  // namespace qv
