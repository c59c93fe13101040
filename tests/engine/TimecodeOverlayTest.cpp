// The burnt-in timecode box: the text picture, its cached texture and its place in a frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "engine/GlCompositor.h"
#include "engine/SharedGl.h"
#include "engine/TimecodeRaster.h"
#include "engine/gl/GlCompositorImpl.h"
#include "engine/gl/TimecodeOverlay.h"
#include "tests/engine/CompositorTestFrames.h"
#include "tests/support/PngWriter.h"

namespace qv {
namespace {

using test::Bgra;
using test::pixelAt;
using test::rgb;

struct Rgba {
    int r, g, b, a;
};

Rgba at(const TimecodeImage& image, int x, int y) {
    const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

std::string outputPath(const std::string& name) {
    const std::filesystem::path folder = QV_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

TEST(TimecodeRasterTest, DrawsWhiteDigitsWithADarkOutlineOnARoundedBox) {
    const auto image = rasterizeTimecode("01:02:03:04", 100, 0.6f);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->rgba.size(), static_cast<size_t>(image->width) * image->height * 4);
    // Eleven monospaced characters of about 0.6 em at 78 px, plus 18 px margins on both sides.
    EXPECT_NEAR(image->width, 11 * 0.602 * 78 + 36, 4);
    EXPECT_GT(image->height, 100);
    EXPECT_LT(image->height, 140);

    int white = 0;
    int outline = 0;
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const Rgba p = at(*image, x, y);
            // Premultiplied: no channel above alpha.
            ASSERT_LE(p.r, p.a + 1);
            if (p.r >= 250 && p.a >= 250) ++white;
            if (p.r <= 5 && p.a >= 200) ++outline;
        }
    }
    EXPECT_GT(white, 500);
    EXPECT_GT(outline, 500);

    // The margin shows the box at its opacity; the corner is rounded off.
    const Rgba margin = at(*image, 3, image->height / 2);
    EXPECT_EQ(margin.r, 0);
    EXPECT_NEAR(margin.a, 153, 2);
    EXPECT_LT(at(*image, 0, 0).a, 40);
}

TEST(TimecodeRasterTest, DrawsNoBoxAtZeroOpacityAndNothingForAnEmptyText) {
    const auto image = rasterizeTimecode("12:34:56:07", 40, 0.0f);
    ASSERT_TRUE(image);
    EXPECT_EQ(at(*image, 1, image->height / 2).a, 0);
    EXPECT_FALSE(rasterizeTimecode("", 40, 0.5f));
}

// Characters and boxes are drawn once and kept; a text drawn from them must be the picture the
// font gives, whatever was drawn before it: the same characters at other pen positions, other
// sizes, other boxes.
TEST(TimecodeRasterTest, KeptCharactersGiveThePictureOfAFreshDrawing) {
    const struct {
        const char* text;
        int height;
        float background;
    } cases[] = {{"01:23:45:12", 65, 0.6f}, {"10:59:59;29", 86, 0.0f}, {"00:00:00:00", 25, 0.6f}};
    std::vector<TimecodeImage> fresh;
    for (const auto& c : cases) {
        clearTimecodeRasterCaches();
        fresh.push_back(*rasterizeTimecode(c.text, c.height, c.background));
    }
    clearTimecodeRasterCaches();
    for (const int height : {24, 25, 26, 64, 65, 66, 86}) {
        for (const char* text : {"23:01:45:67", "98:76:54:32", "1:2;3:4", "000000:00:00:00"}) {
            ASSERT_TRUE(rasterizeTimecode(text, height, 0.3f));
        }
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto image = rasterizeTimecode(cases[i].text, cases[i].height, cases[i].background);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, fresh[i].width) << cases[i].text;
        EXPECT_EQ(image->height, fresh[i].height) << cases[i].text;
        EXPECT_TRUE(image->rgba == fresh[i].rgba) << cases[i].text;
    }
}

// Resizing a window goes through many box sizes, large ones included: the caches stay bounded,
// and a text drawn after they were emptied is still the font's picture.
TEST(TimecodeRasterTest, KeptCharactersStayBoundedThroughManySizes) {
    clearTimecodeRasterCaches();
    const auto fresh = rasterizeTimecode("01:23:45:12", 300, 0.6f);
    ASSERT_TRUE(fresh);
    size_t most = 0;
    for (int height = 200; height <= 512; height += 4) {
        ASSERT_TRUE(rasterizeTimecode("01:23:45:12", height, 0.6f));
        most = std::max(most, timecodeRasterCacheBytes());
    }
    // Two caches (characters, boxes) of at most 16 MiB each; without the bound they would hold
    // about 330 MiB here.
    EXPECT_LE(most, size_t(32) << 20);
    EXPECT_GT(most, size_t(8) << 20);
    const auto again = rasterizeTimecode("01:23:45:12", 300, 0.6f);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->rgba == fresh->rgba);
}

TEST(TimecodeRasterTest, NominalAspectIsThatOfAZeroTimecodeAt200Pixels) {
    const auto image = rasterizeTimecode("00:00:00:00", 200, 0.0f);
    ASSERT_TRUE(image);
    // The image's sides are rounded up to whole pixels.
    EXPECT_NEAR(TimecodeOverlay::nominalAspect(), image->aspect(), 0.02);
    EXPECT_GT(TimecodeOverlay::nominalAspect(), 3.0);
}

class TimecodeOverlayGlTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SharedGl::available()); }
};

// What a texture holds, read back through a framebuffer: RGBA rows, top row first.
std::vector<uint8_t> texturePixels(const GlFunctions& gl, GLuint texture, int width, int height) {
    GLuint framebuffer = 0;
    gl.GenFramebuffers(1, &framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &framebuffer);
    return pixels;
}

TEST_F(TimecodeOverlayGlTest, ReusesTheTextureWhileTextHeightAndOpacityAreUnchanged) {
    auto compositor = GlCompositor::create(64, 64);
    ASSERT_TRUE(compositor);
    auto& impl = glCompositorImpl(*compositor);
    GlCurrentScope current(*impl.context);
    ASSERT_TRUE(current.isCurrent());
    const GlFunctions& gl = impl.gl();
    TimecodeOverlay overlay;

    // The texture of a request, checked to hold the picture of that request (with the height
    // and opacity as the overlay clamps them).
    const auto texture = [&](const std::string& text, int height, float background, int drawnHeight,
                             float drawnBackground) {
        const auto rendered = overlay.texture(gl, text, height, background);
        const auto expected = rasterizeTimecode(text, drawnHeight, drawnBackground);
        if (!rendered || !expected) return GLuint(0);
        EXPECT_EQ(rendered->width, expected->width) << text;
        EXPECT_EQ(rendered->height, expected->height) << text;
        EXPECT_TRUE(texturePixels(gl, rendered->texture, rendered->width, rendered->height) ==
                    expected->rgba)
            << text << " at " << height << ", " << background;
        return rendered->texture;
    };
    const GLuint first = texture("00:00:01:00", 600, 0.5f, 512, 0.5f);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(texture("00:00:01:00", 600, 0.5f, 512, 0.5f), first);
    // 600 and 700 both clamp to 512.
    EXPECT_EQ(texture("00:00:01:00", 700, 0.5f, 512, 0.5f), first);
    // Another opacity or the next timecode draws again, into the texture of the same size.
    EXPECT_EQ(texture("00:00:01:00", 600, 0.6f, 512, 0.6f), first);
    EXPECT_EQ(texture("00:00:01:01", 600, 0.6f, 512, 0.6f), first);

    // -0.5 counts as 0 and 1.7 as 1; 4 draws at 8, 900 at 512. Another size is another texture.
    const GLuint none = texture("00:00:01:00", 4, -0.5f, 8, 0.0f);
    EXPECT_NE(none, 0u);
    EXPECT_NE(none, first);
    EXPECT_EQ(texture("00:00:01:00", 8, 0.0f, 8, 0.0f), none);
    const GLuint full = texture("00:00:01:00", 900, 1.7f, 512, 1.0f);
    EXPECT_NE(full, 0u);
    EXPECT_EQ(texture("00:00:01:00", 512, 1.0f, 512, 1.0f), full);

    // An empty text gives nothing and keeps the cache.
    EXPECT_FALSE(overlay.texture(gl, "", 512, 1.0f));
    EXPECT_EQ(texture("00:00:01:00", 512, 1.0f, 512, 1.0f), full);
    overlay.release(gl);
}

TEST_F(TimecodeOverlayGlTest, DrawsTheBoxAtItsPlaceInTheFrameAtEveryBoxSize) {
    auto compositor = GlCompositor::create(1920, 1080);
    ASSERT_TRUE(compositor);
    const Bgra grey = rgb(128, 128, 128);
    const PixelBuffer video = test::solidFrame(1920, 1080, grey);
    GlCompositor::Params params;
    params.waveformVisible = false;

    // Box heights from a small preview box to a large one, stacked down the frame.
    PixelBuffer out;
    for (const float heightFraction : {0.03f, 0.05f, 0.08f, 0.12f}) {
        params.timecode =
            GlCompositor::Params::TimecodeSpec{"01:23:45:12", 0.5f, 0.5f, heightFraction, 0.7f};
        out = compositor->composite(video, WaveformWindow{}, params, std::nullopt,
                                    GlCompositor::ColourConversion::None, true);
        ASSERT_TRUE(out);
        const int boxHeight = static_cast<int>(std::lround(heightFraction * 1080));
        const double aspect = rasterizeTimecode("01:23:45:12", boxHeight, 0.7f)->aspect();
        const int halfWidth = static_cast<int>(boxHeight * aspect / 2);
        int whiteInRow = 0;
        for (int x = 960 - halfWidth; x < 960 + halfWidth; ++x) {
            if (test::near(pixelAt(out, x, 540 - boxHeight / 10), rgb(255, 255, 255), 10)) {
                ++whiteInRow;
            }
        }
        EXPECT_GT(whiteInRow, 3) << heightFraction;
        // Inside the margin the box darkens the grey; outside the box the grey is untouched.
        EXPECT_TRUE(
            test::near(pixelAt(out, 960 - halfWidth + 2, 540 + boxHeight / 4), rgb(38, 38, 38), 4))
            << heightFraction;
        EXPECT_TRUE(test::near(pixelAt(out, 960 - halfWidth - 4, 540), grey, 1));
        EXPECT_TRUE(test::near(pixelAt(out, 960, 540 - boxHeight / 2 - 4), grey, 1));
    }
    const std::string path = outputPath("timecode-box.png");
    ASSERT_TRUE(test::writePng(path, out.data(), out.width(), out.height(), out.bytesPerRow()));
}

// Every size the settings offer, one under the other, for a person to read.
TEST(TimecodeRasterTest, WritesTheTextAtSeveralSizesForAPersonToRead) {
    const int width = 900;
    const Bgra grey = rgb(90, 110, 130);
    int y = 0;
    std::vector<TimecodeImage> images;
    for (const int height : {16, 25, 32, 55, 86, 130}) {
        auto image = rasterizeTimecode("01:23:45:12", height, height % 2 == 0 ? 0.6f : 0.0f);
        ASSERT_TRUE(image);
        ASSERT_LE(image->width, width);
        images.push_back(std::move(*image));
    }
    for (const auto& image : images) y += image.height + 4;
    PixelBuffer sheet = test::solidFrame(width, y, grey);
    y = 0;
    for (const auto& image : images) {
        for (int row = 0; row < image.height; ++row) {
            uint8_t* out = sheet.row(y + row);
            for (int x = 0; x < image.width; ++x) {
                const Rgba p = at(image, x, row);
                const float keep = 1.0f - p.a / 255.0f;
                out[x * 4 + 0] = static_cast<uint8_t>(p.b + out[x * 4 + 0] * keep);
                out[x * 4 + 1] = static_cast<uint8_t>(p.g + out[x * 4 + 1] * keep);
                out[x * 4 + 2] = static_cast<uint8_t>(p.r + out[x * 4 + 2] * keep);
            }
        }
        y += image.height + 4;
    }
    const std::string path = outputPath("timecode-sizes.png");
    ASSERT_TRUE(
        test::writePng(path, sheet.data(), sheet.width(), sheet.height(), sheet.bytesPerRow()));
}

}  // namespace
}  // namespace qv
