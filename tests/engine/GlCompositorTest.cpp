// Frame composition on the GPU: letterboxing, background strips, colour conversion, the downscale
// pass, concurrent compositors and the read-back. Runs on Mesa's software renderer in CI.

#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/GlCompositor.h"
#include "engine/SharedGl.h"
#include "engine/base/EngineSettings.h"
#include "tests/engine/CompositorTestFrames.h"
#include "tests/support/PngWriter.h"

namespace qv {
namespace {

using test::logText;

using test::Bgra;
using test::near;
using test::pixelAt;
using test::rgb;
using test::solidFrame;
using Colour = GlCompositor::ColourConversion;

const Bgra kBlack = rgb(0, 0, 0);
const Bgra kWhite = rgb(255, 255, 255);
const Bgra kRed = rgb(255, 0, 0);
const Bgra kGreen = rgb(0, 255, 0);
const Bgra kBlue = rgb(0, 0, 255);

// Quadrants tell up from down and left from right, and the colours tell red from blue.
PixelBuffer quadrantFrame(int width, int height) {
    return test::patternFrame(width, height, [=](int x, int y) {
        // The halves meet at the integer midpoint: a width of 1921 puts column 960 in the right
        // half.
        const bool right = x >= width / 2;
        const bool bottom = y >= height / 2;
        if (!bottom) return right ? kGreen : kRed;
        return right ? kWhite : kBlue;
    });
}

// Parameters that draw nothing over the video: no bands shown, transparent colours.
GlCompositor::Params plainParams() {
    GlCompositor::Params params;
    params.waveformVisible = false;
    return params;
}

size_t occurrences(const std::string& text, const std::string& word) {
    size_t count = 0;
    // The search resumes one character after the start of the last hit, so it moves on each time
    // and ends at npos.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        ++count;
    }
    return count;
}

// Gives each test a GL check, fresh settings with logging on and an empty log. Compositors are
// made by the tests themselves, since their sizes differ.
class GlCompositorTest : public testing::Test {
protected:
    void SetUp() override {
        // Comes first and is fatal, so a machine without GL reports this one reason instead of a
        // failure in every later step.
        ASSERT_TRUE(SharedGl::available()) << "no EGL display with OpenGL ES 3.0";
        settings_ = std::make_shared<InMemorySettings>();
        settings_->set(kDiagnosticLoggingEnabledKey, true);
        EngineSettings::install(settings_);
        ScrubDiagLog::clear();
    }

    // Composes with an empty waveform window and no second one, leaving the video, the parameters
    // and the colour conversion to vary.
    PixelBuffer compose(GlCompositor& compositor, const PixelBuffer& video,
                        const GlCompositor::Params& params, Colour colour = Colour::None) {
        return compositor.composite(video, WaveformWindow{}, params, std::nullopt, colour, true);
    }

    std::shared_ptr<InMemorySettings> settings_;
};

TEST_F(GlCompositorTest, LetterboxesAndPillarboxesTheVideoOnBlack) {
    // The picture keeps its aspect and is centred. 1920x800 in 1920x1080 leaves 280 rows, 140
    // above and 140 below. The portrait video scales to 607.5 pixels wide and runs from 656.25 to
    // 1263.75, so its sides fall inside pixels; the probes keep two pixels away from such mixed
    // ones. 1921 / 1080 differs from 1920 / 1080 by 0.0009, under the 0.001 that still fills the
    // frame.
    struct Case {
        const char* name;
        int videoWidth;
        int videoHeight;
        int frameWidth;
        int frameHeight;
        // Where the picture lands in the frame.
        int left, top, right, bottom;
    };
    const Case cases[] = {
        {"letterbox", 1920, 800, 1920, 1080, 0, 140, 1920, 940},
        {"pillarbox", 1440, 1080, 1920, 1080, 240, 0, 1680, 1080},
        {"portrait", 1080, 1920, 1920, 1080, 656, 0, 1264, 1080},
        {"same aspect, smaller", 960, 540, 1920, 1080, 0, 0, 1920, 1080},
        {"aspect within 0.001 fills", 1921, 1080, 1920, 1080, 0, 0, 1920, 1080},
        {"16:9 in a 4:3 frame", 1920, 1080, 1440, 1080, 0, 135, 1440, 945},
        {"16:9 in a portrait frame", 1920, 1080, 1080, 1920, 0, 656, 1080, 1264},
        {"scope in a square frame", 2048, 858, 1000, 1000, 0, 291, 1000, 710},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto compositor = GlCompositor::create(c.frameWidth, c.frameHeight);
        ASSERT_TRUE(compositor);
        PixelBuffer out =
            compose(*compositor, quadrantFrame(c.videoWidth, c.videoHeight), plainParams());
        ASSERT_TRUE(out);
        ASSERT_EQ(out.width(), c.frameWidth);
        ASSERT_EQ(out.height(), c.frameHeight);
        // Two pixels inside each corner of the picture: the quadrants, upright and unswapped.
        const int tolerance = 2;
        EXPECT_TRUE(near(pixelAt(out, c.left + 2, c.top + 2), kRed, tolerance));
        // Right and bottom are exclusive, so right - 3 mirrors left + 2: in a picture from 0 to
        // 1920 they are columns 1917 and 2, both with two pixels between them and the edge.
        EXPECT_TRUE(near(pixelAt(out, c.right - 3, c.top + 2), kGreen, tolerance));
        EXPECT_TRUE(near(pixelAt(out, c.left + 2, c.bottom - 3), kBlue, tolerance));
        EXPECT_TRUE(near(pixelAt(out, c.right - 3, c.bottom - 3), kWhite, tolerance));
        // Two pixels outside each uncovered side: opaque black.
        const int midX = (c.left + c.right) / 2;
        const int midY = (c.top + c.bottom) / 2;
        // A side without a bar is skipped, as the probe would then fall outside the frame.
        if (c.top > 0) {
            EXPECT_EQ(pixelAt(out, midX, c.top - 2), kBlack);
            EXPECT_EQ(pixelAt(out, midX, 0), kBlack);
        }
        if (c.bottom < c.frameHeight) {
            // The row at bottom is already outside the picture, so this is the second row of the
            // bar, as top - 2 is above.
            EXPECT_EQ(pixelAt(out, midX, c.bottom + 1), kBlack);
        }
        if (c.left > 0) {
            EXPECT_EQ(pixelAt(out, c.left - 2, midY), kBlack);
        }
        if (c.right < c.frameWidth) {
            EXPECT_EQ(pixelAt(out, c.right + 1, midY), kBlack);
        }
    }
}

// A video that fills the frame keeps every byte, its alpha included; the inside of a background
// strip darkens its colour and leaves its alpha.
TEST_F(GlCompositorTest, AVideoThatFillsTheFrameKeepsItsBytes) {
    const int width = 96;
    const int height = 54;
    // No channel wraps at this size: blue reaches 190, green 212 and alpha 195, and red falls to
    // 107. Alpha changes from column to column and is never 255, so an output that forced it to
    // opaque would fail.
    const PixelBuffer video = test::patternFrame(width, height, [](int x, int y) {
        return Bgra{uint8_t(x * 2), uint8_t(y * 4), uint8_t(255 - x - y), uint8_t(100 + x)};
    });
    // The same size as the video, so there is no scaling and exact bytes can be asked for.
    auto compositor = GlCompositor::create(width, height);
    ASSERT_TRUE(compositor);
    GlCompositor::Params params;
    params.backgroundOpacity = 0.5f;
    params.bandCenterY = 0.5f;
    params.maxHeightFraction = 0.1f;
    params.xInsetFraction = 0.25f;
    // The strip, margins included, covers rows 20.52 to 33.48 and columns 24 to 72.
    const auto inside = [](int x, int y) { return x >= 24 && x < 72 && y >= 21 && y < 33; };
    // Rows 20 and 33 are partly covered by the strip. The columns need no such exception, because
    // 24 and 72 are pixel boundaries.
    const auto crossed = [](int x, int y) { return x >= 24 && x < 72 && (y == 20 || y == 33); };
    for (const bool strip : {false, true}) {
        SCOPED_TRACE(strip ? "under a background strip" : "nothing over it");
        params.waveformVisible = strip;
        const PixelBuffer out = compose(*compositor, video, params);
        ASSERT_TRUE(out);
        int wrong = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (strip && crossed(x, y)) continue;  // weighed by coverage elsewhere
                const Bgra in = pixelAt(video, x, y);
                const Bgra got = pixelAt(out, x, y);
                const bool dimmed = strip && inside(x, y);
                // At an opacity of 0.5 each colour is halved. The integer division rounds down
                // where the GPU may round up, hence a tolerance of 1 for dimmed pixels and of 0
                // for all others.
                const Bgra expected =
                    dimmed ? Bgra{uint8_t(in.b / 2), uint8_t(in.g / 2), uint8_t(in.r / 2), in.a}
                           : in;
                const bool ok = got.a == in.a && near(got, expected, dimmed ? 1 : 0);
                // The count rises for every wrong pixel, but just the first five are described, so
                // a broken shader doesn't print thousands of lines.
                if (!ok && ++wrong <= 5) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << got << " from " << in;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(GlCompositorTest, DrawsBackgroundStripsBehindTheVisibleBands) {
    using SecondBand = GlCompositor::Params::SecondBand;
    struct Probe {
        float y;       // frame fraction, probed at x = 0.5
        int expected;  // grey level over the white video
    };
    struct Case {
        const char* name;
        bool visible;
        float opacity;
        float center;
        bool primaryVisible;
        std::optional<SecondBand> second;
        std::vector<Probe> probes;
    };
    const ColorRgba none{};
    // A half height of 0.1 and a margin of 0.02 put the first strip at 0.38 to 0.62, between the
    // probes at 0.36 and 0.39. Half opacity over white gives 127.5, shown as 128; an opacity of
    // 0.006 gives 253.5. The overlapping strips run from 0.33 to 0.57 and from 0.43 to 0.67: at
    // 0.5, darkening twice would give 64 instead of 128.
    const Case cases[] = {
        {"one band",
         true,
         0.5f,
         0.5f,
         true,
         std::nullopt,
         {{0.5f, 128}, {0.39f, 128}, {0.36f, 255}, {0.64f, 255}}},
        {"opacity 0.005 draws nothing", true, 0.005f, 0.5f, true, std::nullopt, {{0.5f, 255}}},
        {"opacity 0.006 draws", true, 0.006f, 0.5f, true, std::nullopt, {{0.5f, 253}}},
        {"bands hidden", false, 0.5f, 0.5f, true, std::nullopt, {{0.5f, 255}}},
        {"overlapping strips merge, never doubling",
         true,
         0.5f,
         0.45f,
         true,
         SecondBand{none, 0.55f, 0.1f},
         {{0.5f, 128}, {0.34f, 128}, {0.66f, 128}, {0.69f, 255}}},
        {"bands apart get two strips",
         true,
         0.5f,
         0.2f,
         true,
         SecondBand{none, 0.8f, 0.1f},
         {{0.2f, 128}, {0.5f, 255}, {0.8f, 128}}},
        {"primary hidden keeps the second band's strip",
         true,
         0.5f,
         0.2f,
         false,
         SecondBand{none, 0.8f, 0.1f},
         {{0.2f, 255}, {0.8f, 128}}},
    };
    const int width = 640;
    const int height = 360;
    auto compositor = GlCompositor::create(width, height);
    ASSERT_TRUE(compositor);
    const PixelBuffer white = solidFrame(width, height, kWhite);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlCompositor::Params params;
        params.waveformVisible = c.visible;
        params.backgroundOpacity = c.opacity;
        params.bandCenterY = c.center;
        params.maxHeightFraction = 0.1f;
        params.xInsetFraction = 0.1f;
        params.primaryBandVisible = c.primaryVisible;
        params.secondBand = c.second;
        PixelBuffer out = compositor->composite(white, WaveformWindow{}, params, WaveformWindow{},
                                                Colour::None, true);
        ASSERT_TRUE(out);
        for (const Probe& probe : c.probes) {
            // Turns the fraction into a row: 0.39 of 360 is row 140, inside a strip that starts at
            // 136.8.
            const int y = static_cast<int>(probe.y * height);
            const int level = probe.expected;
            EXPECT_TRUE(near(pixelAt(out, width / 2, y), rgb(level, level, level), 1))
                << "at y = " << probe.y;
            // The strip stops at the band's side margins.
            EXPECT_EQ(pixelAt(out, width / 20, y), kWhite) << "at y = " << probe.y;
        }
    }
}

// A strip's pixels weigh its colour by the share of the four sample positions inside it, its
// edges on a 1/256-pixel grid; each pixel is darkened once, whether the strip's edges cross it or
// it lies wholly inside, and every pixel shows the new frame, none the one before.
TEST_F(GlCompositorTest, WeighsEveryPixelOfABackgroundStripByItsCoverage) {
    using SecondBand = GlCompositor::Params::SecondBand;
    struct Case {
        const char* name;
        float inset;
        float center;
        float halfHeight;
        std::optional<SecondBand> second;
    };
    const ColorRgba none{0.0f, 0.0f, 0.0f, 0.0f};
    // At 64x36, a half height of 0 leaves just the margins, a strip from row 10.12 to 11.56 that
    // fills neither row it touches. An inset of 0.4898 gives 31.35 to 32.65, likewise two partial
    // columns. An inset of -0.05 puts the sides at -3.2 and 67.2, so every column is covered. An
    // inset of 0.6 swaps the sides, and the strip runs from 25.6 to 38.4.
    const Case cases[] = {
        {"edges inside pixels on all four sides", 0.1037f, 0.4567f, 0.1311f, std::nullopt},
        {"edges on pixel boundaries", 0.125f, 0.5f, 0.0788f, std::nullopt},
        {"under two pixels high: no pixel wholly inside", 0.1037f, 0.3011f, 0.0f, std::nullopt},
        {"under two pixels wide", 0.4898f, 0.5f, 0.2f, std::nullopt},
        {"two strips apart", 0.0713f, 0.3011f, 0.0917f, SecondBand{none, 0.7734f, 0.0611f}},
        {"sides beyond the frame", -0.05f, 0.5f, 0.1f, std::nullopt},
        {"insets past the middle", 0.6f, 0.5f, 0.1f, std::nullopt},
    };
    const int width = 64;
    const int height = 36;
    const float opacity = 0.6f;
    auto compositor = GlCompositor::create(width, height);
    ASSERT_TRUE(compositor);
    const PixelBuffer white = solidFrame(width, height, kWhite);
    const PixelBuffer red = solidFrame(width, height, rgb(255, 0, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlCompositor::Params params;
        params.waveformVisible = true;
        params.primaryBandVisible = true;
        params.backgroundOpacity = opacity;
        params.bandCenterY = c.center;
        params.maxHeightFraction = c.halfHeight;
        params.xInsetFraction = c.inset;
        params.secondBand = c.second;
        // Takes the strips from the same rule that bandIntervals() applies elsewhere, so this test
        // is about how they are drawn. The margin of 0.02 has to match the one the compositor
        // adds.
        const auto strips = GlCompositor::bandIntervals(params, 0.02f, 0.0f);
        // Two strips are expected exactly when there is a second band. Had they merged, the case
        // would no longer test two separate strips.
        ASSERT_EQ(strips.size(), c.second ? 2u : 1u);
        // A red frame goes through the same compositor first, with the same strip. A pixel that
        // the next composition failed to redraw would then show up red, or darkened twice.
        ASSERT_TRUE(
            compositor->composite(red, WaveformWindow{}, params, std::nullopt, Colour::None, true));
        PixelBuffer out = compositor->composite(white, WaveformWindow{}, params, std::nullopt,
                                                Colour::None, true);
        ASSERT_TRUE(out);
        // The smaller value is the left side even when the inset is past the middle: 0.6 and 0.4
        // give 25.6 and 38.4.
        const float x0 = std::min(c.inset, 1.0f - c.inset) * width;
        const float x1 = std::max(c.inset, 1.0f - c.inset) * width;
        int wrong = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int inside = 0;
                // The strips don't overlap, so a sample is counted at most once and the sum stays
                // within four.
                for (const auto& strip : strips) {
                    for (const bool in : test::samplesInside(x, y, x0, strip.top * height, x1,
                                                             strip.bottom * height)) {
                        inside += in;
                    }
                }
                // Each sample inside takes a quarter of the opacity from white. All four give 255
                // x 0.4 = 102, one gives 255 x 0.85 = 216.75, so 217, and none leaves 255.
                const int level = int(std::lround(255.0 * (1.0 - opacity * inside / 4.0)));
                if (!near(pixelAt(out, x, y), rgb(level, level, level), 1) && ++wrong <= 5) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << pixelAt(out, x, y)
                                  << ", " << inside << " of 4 samples inside, grey " << level
                                  << " expected";
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(GlCompositorTest, ConvertsP3ToRec709OnlyForTheCompositionsThatAskForIt) {
    auto compositor = GlCompositor::create(64, 36);
    ASSERT_TRUE(compositor);
    // Without the conversion the first three cases would fail on their colours and hide the
    // reason.
    ASSERT_TRUE(compositor->hasP3Conversion());
    // The grey follows one channel through: 128 / 255 to the power 2.6, times 52.37 / 48, is
    // 0.182, which BT.709 encodes as 0.411, or 105; the matrix keeps greys grey. The two zeros are
    // channels that the matrix makes negative, because the colour lies outside Rec.709, and that
    // are cut off at zero.
    struct Case {
        Bgra input;
        Colour colour;
        Bgra expected;
    };
    // Expected values from the ST 428-1 decoding, the P3-D65 to Rec.709 matrix and the BT.709
    // encoding, worked out apart from the shader.
    const Case cases[] = {
        {rgb(200, 100, 50), Colour::P3D65ToRec709, rgb(212, 62, 0)},
        {rgb(60, 180, 220), Colour::P3D65ToRec709, rgb(0, 172, 226)},
        {rgb(128, 128, 128), Colour::P3D65ToRec709, rgb(105, 105, 105)},
        {rgb(200, 100, 50), Colour::None, rgb(200, 100, 50)},
    };
    // One compositor takes all the cases in turn. The last one asks for no conversion after three
    // that did, so a conversion that stuck would show in it.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.input);
        PixelBuffer out =
            compose(*compositor, solidFrame(64, 36, c.input), plainParams(), c.colour);
        ASSERT_TRUE(out);
        EXPECT_TRUE(near(pixelAt(out, 32, 18), c.expected, 2));
    }
}

// A frame shown by several compositions in a row is uploaded once; each composition still draws
// the frame it is given.
TEST_F(GlCompositorTest, EachCompositionDrawsItsOwnFrameWhenFramesRepeatAndAlternate) {
    auto compositor = GlCompositor::create(64, 36);
    ASSERT_TRUE(compositor);
    const PixelBuffer red = solidFrame(32, 18, kRed);
    const PixelBuffer blue = solidFrame(32, 18, kBlue);
    // At the centre of the output this frame is white too: it is letterboxed to rows 6 to 30 and
    // the probe is in row 18.
    const PixelBuffer wide = solidFrame(48, 18, kWhite);  // a texture of another size between
    // Covers a frame repeated at once, one that returns after another of the same size, and one
    // that returns after a change of size. Reusing an upload for the wrong frame would show the
    // colour of an earlier composition.
    const PixelBuffer sequence[] = {red, red, blue, red, wide, red, red};
    const Bgra expected[] = {kRed, kRed, kBlue, kRed, kWhite, kRed, kRed};
    for (size_t i = 0; i < std::size(sequence); ++i) {
        SCOPED_TRACE(i);
        const PixelBuffer out = compose(*compositor, sequence[i], plainParams());
        ASSERT_TRUE(out);
        EXPECT_TRUE(near(pixelAt(out, 32, 18), expected[i], 2));
    }
}

TEST_F(GlCompositorTest, LogsEachChangeOfTheColourConversion) {
    auto compositor = GlCompositor::create(32, 18);
    ASSERT_TRUE(compositor);
    const PixelBuffer video = solidFrame(32, 18, kRed);
    // No conversion is the starting state, so the first composition is not a change and logs
    // nothing.
    compose(*compositor, video, plainParams(), Colour::None);
    EXPECT_EQ(occurrences(logText(), "Couleur"), 0u);
    // Asked for twice in a row: the first call is the change, the second must not add a line.
    compose(*compositor, video, plainParams(), Colour::P3D65ToRec709);
    compose(*compositor, video, plainParams(), Colour::P3D65ToRec709);
    std::string text = logText();
    EXPECT_EQ(
        occurrences(text, "Couleur : conversion P3-D65 → Rec.709 ACTIVÉE (compositeur 32x18)\n"),
        1u)
        << text;
    compose(*compositor, video, plainParams(), Colour::None);
    text = logText();
    EXPECT_EQ(
        occurrences(text, "Couleur : conversion P3-D65 → Rec.709 désactivée (compositeur 32x18)\n"),
        1u)
        << text;
    // Two lines in all for four compositions. The total also catches a message about colour in any
    // other wording.
    EXPECT_EQ(occurrences(text, "Couleur"), 2u);
}

TEST_F(GlCompositorTest, FiltersTheRenderDownToTheOutputSize) {
    // The first pair is the render size and the second the output size, half of it each way.
    auto compositor = GlCompositor::create(400, 200, 200, 100);
    ASSERT_TRUE(compositor);
    EXPECT_TRUE(compositor->hasDownscale());
    // Left half: a one-pixel black and white checker; right half: blue.
    const PixelBuffer video = test::patternFrame(400, 200, [](int x, int y) {
        if (x >= 200) return kBlue;
        return (x + y) % 2 == 0 ? kWhite : kBlack;
    });
    PixelBuffer out = compose(*compositor, video, plainParams());
    ASSERT_TRUE(out);
    ASSERT_EQ(out.width(), 200);
    ASSERT_EQ(out.height(), 100);
    // Each output pixel averages a 4 x 4 neighbourhood: the checker becomes an even grey.
    for (int y : {1, 50, 98}) {
        for (int x : {1, 40, 97}) {
            // A 4 x 4 block of the checker holds eight white and eight black pixels, which average
            // 127.5. The probes keep clear of the frame's edges and of the blue half: output
            // column 97 draws on source columns 193 to 196, and blue starts at 200.
            EXPECT_TRUE(near(pixelAt(out, x, y), rgb(128, 128, 128), 1)) << x << "," << y;
        }
        EXPECT_TRUE(near(pixelAt(out, 150, y), kBlue, 1));
    }

    struct Sizes {
        int renderWidth, renderHeight;
        std::optional<int> outputWidth, outputHeight;
        int expectedWidth, expectedHeight;
        bool downscale;
    };
    // The first row shrinks by 1.5, not by a whole number. A 1x1 render with no output size gets a
    // 2x2 output, and because the two sizes then differ, the filtering pass is there even though
    // nobody asked for it.
    const Sizes sizes[] = {
        {2880, 1620, 1920, 1080, 1920, 1080, true},
        {1920, 1080, std::nullopt, std::nullopt, 1920, 1080, false},
        {1, 1, std::nullopt, std::nullopt, 2, 2, true},
    };
    for (const Sizes& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.renderWidth << "x" << s.renderHeight);
        auto sized =
            GlCompositor::create(s.renderWidth, s.renderHeight, s.outputWidth, s.outputHeight);
        ASSERT_TRUE(sized);
        EXPECT_EQ(sized->outputWidth(), s.expectedWidth);
        EXPECT_EQ(sized->outputHeight(), s.expectedHeight);
        EXPECT_EQ(sized->hasDownscale(), s.downscale);
        PixelBuffer frame = compose(*sized, solidFrame(16, 9, kGreen), plainParams());
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame.width(), s.expectedWidth);
        EXPECT_EQ(frame.height(), s.expectedHeight);
        EXPECT_TRUE(near(pixelAt(frame, frame.width() / 2, frame.height() / 2), kGreen, 1));
    }
}

TEST_F(GlCompositorTest, FailsWithoutAVideoFrameAndReleasesTheContext) {
    auto compositor = GlCompositor::create(32, 18);
    ASSERT_TRUE(compositor);
    // The failure comes first, so the composition below also shows that the compositor still works
    // after it.
    EXPECT_FALSE(compose(*compositor, PixelBuffer(), plainParams()));
    // EGL lets a context be current on one thread at a time. If a failed composition kept it,
    // another thread could no longer make it current.
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    EXPECT_TRUE(compose(*compositor, solidFrame(32, 18, kRed), plainParams()));
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
}

TEST_F(GlCompositorTest, TwoCompositorsComposeAtTheSameTimeOnTwoThreads) {
    // What one thread works with. The failure count is a plain int because a single thread writes
    // it, and it is read after that thread has been joined.
    struct Worker {
        std::shared_ptr<GlCompositor> compositor;
        Bgra colourA;
        Bgra colourB;
        int failures = 0;
    };
    // The two compositors are in different groups and differ in size and colours, so a result
    // handed to the wrong one would be seen.
    Worker workers[] = {
        {GlCompositor::create(320, 180), kRed, kBlue},
        {GlCompositor::create(480, 270, std::nullopt, std::nullopt, GlGroup::CardQueue), kGreen,
         kWhite},
    };
    // Checked before the threads start: a fatal failure returns from the test, and destroying a
    // thread that hasn't been joined would end the program.
    for (const Worker& w : workers) ASSERT_TRUE(w.compositor);
    std::atomic<int> ready{0};
    auto run = [&](Worker& w) {
        const PixelBuffer a = solidFrame(w.compositor->width(), w.compositor->height(), w.colourA);
        const PixelBuffer b = quadrantFrame(64, 64);
        // Each thread reports once its frames are built, then waits for the other, so the two
        // loops start together instead of one finishing before the other begins.
        ready.fetch_add(1);
        while (ready.load() < 2) std::this_thread::yield();
        for (int i = 0; i < 20; ++i) {
            PixelBuffer outA = compose(*w.compositor, a, plainParams());
            PixelBuffer outB = compose(*w.compositor, b, plainParams());
            // The buffers are tested first, so no pixel is read from a failed composition. At
            // 320x180 the square video covers columns 70 to 250; column 150, row 10 is in its
            // upper left quadrant and has to be red.
            const bool ok = outA && outB && near(pixelAt(outA, 5, 5), w.colourA, 1) &&
                            outA.width() == w.compositor->width() &&
                            // The square video is pillarboxed: black at the left edge.
                            pixelAt(outB, 0, outB.height() / 2) == kBlack &&
                            near(pixelAt(outB, outB.width() / 2 - 10, 10), kRed, 2) &&
                            eglGetCurrentContext() == EGL_NO_CONTEXT;
            if (!ok) ++w.failures;
        }
    };
    // std::thread passes on copies of its arguments, and a Worker& can't bind to one, so std::ref
    // hands over the worker itself and its failures can be read after the join.
    std::thread first(run, std::ref(workers[0]));
    std::thread second(run, std::ref(workers[1]));
    first.join();
    second.join();
    EXPECT_EQ(workers[0].failures, 0);
    EXPECT_EQ(workers[1].failures, 0);
}

// Both threads use one compositor with opposite conversions. If the choice were kept in the
// compositor between setting and drawing, one caller could get the other's colours.
TEST_F(GlCompositorTest, ASharedCompositorDrawsEachCallerWithItsOwnColourConversion) {
    auto compositor = GlCompositor::create(64, 36);
    ASSERT_TRUE(compositor);
    const PixelBuffer video = solidFrame(64, 36, rgb(200, 100, 50));
    // Atomic, since both threads add to the same count.
    std::atomic<int> failures{0};
    auto run = [&](Colour colour, Bgra expected) {
        for (int i = 0; i < 30; ++i) {
            PixelBuffer out = compose(*compositor, video, plainParams(), colour);
            if (!out || !near(pixelAt(out, 32, 18), expected, 2)) failures.fetch_add(1);
        }
    };
    std::thread converted(run, Colour::P3D65ToRec709, rgb(212, 62, 0));
    std::thread plain(run, Colour::None, rgb(200, 100, 50));
    converted.join();
    plain.join();
    EXPECT_EQ(failures.load(), 0);
}

// A clock that moves on by a fixed step every time it is read: each composition reads it twice.
class SettableStepClock final : public HostClock {
public:
    // Gives the time before the step is added, so two readings in a row are exactly one step apart
    // and a composition seems to last exactly that step.
    int64_t nowNs() const override { return now_.fetch_add(stepNs_); }
    void setStep(int64_t stepNs) { stepNs_ = stepNs; }

private:
    // Mutable because reading the clock moves it, while nowNs() is const.
    mutable std::atomic<int64_t> now_{0};
    std::atomic<int64_t> stepNs_{0};
};

TEST_F(GlCompositorTest, PredictsTheCompositionTimeFromAnAverage) {
    SettableStepClock clock;
    auto compositor =
        GlCompositor::create(32, 18, std::nullopt, std::nullopt, GlGroup::Queue, clock);
    ASSERT_TRUE(compositor);
    // Zero means that there is no measurement yet.
    EXPECT_EQ(compositor->predictedCompositeDurationNs(), 0u);
    const PixelBuffer video = solidFrame(32, 18, kRed);
    clock.setStep(10'000'000);
    ASSERT_TRUE(compose(*compositor, video, plainParams()));
    // The first measurement is taken whole, not averaged with the zero before it.
    EXPECT_EQ(compositor->predictedCompositeDurationNs(), 10'000'000u);
    clock.setStep(20'000'000);
    ASSERT_TRUE(compose(*compositor, video, plainParams()));
    // A new measurement weighs one fifth: 0.8 x 10 ms + 0.2 x 20 ms = 12 ms.
    EXPECT_EQ(compositor->predictedCompositeDurationNs(), 12'000'000u);
    clock.setStep(45'000'000);
    for (int i = 0; i < 30; ++i) compose(*compositor, video, plainParams());
    // The prediction stops at 30 ms. Uncapped, the average would pass 30 ms on the fourth
    // composition of 45 ms and come close to 45 ms by the thirtieth.
    EXPECT_EQ(compositor->predictedCompositeDurationNs(), 30'000'000u);
    // A failed composition leaves the average alone.
    clock.setStep(1'000'000);
    EXPECT_FALSE(compose(*compositor, PixelBuffer(), plainParams()));
    EXPECT_EQ(compositor->predictedCompositeDurationNs(), 30'000'000u);
}

// Checks just that a picture is written; whether it looks right is left to the person who opens
// it.
TEST_F(GlCompositorTest, WritesAComposedFrameForAPersonToLookAt) {
    auto compositor = GlCompositor::create(1920, 1080);
    ASSERT_TRUE(compositor);
    GlCompositor::Params params;
    params.waveformVisible = true;
    params.backgroundOpacity = 0.6f;
    // The strip runs from 0.68 to 0.92 of the height, rows 734 to 994. The picture ends at row
    // 940, so the strip lies partly over the video and partly over the black bar below it.
    params.bandCenterY = 0.8f;
    params.maxHeightFraction = 0.1f;
    PixelBuffer out = compose(*compositor, quadrantFrame(1920, 800), params);
    ASSERT_TRUE(out);
    const std::filesystem::path folder = QV_TEST_OUTPUT_DIR;
    // Creates missing parent folders as well, and is not an error if the folder is already there
    // from an earlier run.
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "composed-letterbox.png").string();
    ASSERT_TRUE(test::writePng(path, out.data(), out.width(), out.height(), out.bytesPerRow()));
    EXPECT_GT(std::filesystem::file_size(path), 100u);
}

}  // namespace
}  // namespace qv
