// Band 1 drawn from the tile cache: tile choice and geometry, reuse and LRU eviction, invalidation,
// the blit against the bars path, the past fade and the miss log.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/GlCompositor.h"
#include "engine/SharedGl.h"
#include "engine/base/EngineSettings.h"
#include "engine/gl/GlCompositorImpl.h"
#include "tests/engine/CompositorTestFrames.h"

namespace qv {
namespace {

using test::Bgra;
using test::near;
using test::pixelAt;
using test::rgb;

const Bgra kTileGrey = rgb(128, 128, 128);
constexpr float kPi = 3.14159265f;

// A sample store as the tile renderer sees it: amplitude(t) at each asked time, with a generation
// the test changes and a count of the slices asked for.
struct FakeStore {
    std::function<float(double)> amplitude = [](double) { return 0.5f; };
    std::optional<int64_t> generation = 1;
    int lengthError = 0;  // added to the number of values a slice returns
    int slices = 0;
    double lowestTime = 1e300;

    WaveformTileSource source() {
        WaveformTileSource s;
        s.generation = [this] { return generation; };
        s.slice = [this](double start, double step, int count) {
            ++slices;
            lowestTime = std::min(lowestTime, start);
            std::vector<float> values;
            for (int k = 0; k < count + lengthError; ++k)
                values.push_back(amplitude(start + k * step));
            return values;
        };
        return s;
    }
};

// One red band in the middle, fully ahead of the playhead, no outline.
GlCompositor::Params bandParams() {
    GlCompositor::Params params;
    params.waveformVisible = true;
    params.bandCenterY = 0.5f;
    params.maxHeightFraction = 0.4f;
    params.waveformColor = {1.0f, 0.0f, 0.0f, 1.0f};
    return params;
}

class WaveformTilesTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SharedGl::available()); }

    void make(int width, int height) {
        compositor_ = GlCompositor::create(width, height);
        ASSERT_TRUE(compositor_);
        video_ = test::solidFrame(width, height, kTileGrey);
    }

    PixelBuffer composeTiles(const GlCompositor::Params& params, double centerSeconds,
                             double spanSeconds) {
        const WaveformTileContext context{centerSeconds, spanSeconds, store_.source()};
        return compositor_->composite(video_, context, params, std::nullopt,
                                      GlCompositor::ColourConversion::None, true);
    }

    // The bars path over the same store: one value per render pixel, taken at the instant the
    // tiles show in that pixel (media pixel p stands for the time p / pixelsPerSecond).
    PixelBuffer composeBars(const GlCompositor::Params& params, double centerSeconds,
                            double spanSeconds) {
        const int n = compositor_->width();
        const double start = centerSeconds - spanSeconds * params.playheadRatio;
        WaveformWindow window;
        for (int k = 0; k < n; ++k)
            window.values.push_back(store_.amplitude(start + k * spanSeconds / n));
        window.firstOffsetFraction = 0.5f / float(n);
        window.stepFraction = 1.0f / float(n);
        return compositor_->composite(video_, window, params, std::nullopt,
                                      GlCompositor::ColourConversion::None, true);
    }

    GlCompositor::Impl& impl() { return glCompositorImpl(*compositor_); }
    const WaveformTileCache& cache() { return *impl().tileCache; }
    std::set<int64_t> cachedIndices() {
        std::set<int64_t> indices;
        for (const auto& [index, texture] : cache().tiles()) indices.insert(index);
        return indices;
    }

    // Runs `body` with the compositor's context current, as a composition would.
    void withContext(const std::function<void(const GlFunctions&)>& body) {
        std::lock_guard lock(impl().compositeLock);
        GlCurrentScope current(*impl().context);
        ASSERT_TRUE(current.isCurrent());
        body(impl().gl());
    }

    std::shared_ptr<GlCompositor> compositor_;
    PixelBuffer video_;
    FakeStore store_;
};

TEST_F(WaveformTilesTest, ChoosesTheTilesOnTheMediaGridAndSizesThemToTheBand) {
    const struct Case {
        const char* name;
        int width, height;
        float maxHeight, ratio;
        double center, span;
        std::set<int64_t> tiles;
        int textureHeight;
    } cases[] = {
        // 768 px/s: the band's left edge at 8.75 s is media pixel 6720, its right edge 10560.
        {"3840 wide, 5 s", 3840, 216, 0.1f, 0.25f, 10.0, 5.0, {3, 4, 5}, 49},
        // outline 0.75 px, half-height 108 px: ceil(217.5) + 2.
        {"1080p band 0.1", 1920, 1080, 0.1f, 0.5f, 10.0, 5.0, {1, 2}, 220},
        {"flat band", 400, 100, 0.0f, 0.5f, 10.0, 5.0, {0}, 4},
        // Before the timeline's start the indices go negative.
        {"before zero", 400, 100, 0.1f, 0.5f, 0.5, 60.0, {-1, 0}, 24},
        // Far into the timeline the grid stays exact.
        {"ten days in", 400, 100, 0.1f, 0.5f, 864000.0, 5.0, {33749, 33750}, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(c.width, c.height);
        GlCompositor::Params params = bandParams();
        params.maxHeightFraction = c.maxHeight;
        params.playheadRatio = c.ratio;
        ASSERT_TRUE(composeTiles(params, c.center, c.span));
        ASSERT_TRUE(impl().tileCache);
        EXPECT_EQ(cachedIndices(), c.tiles);
        ASSERT_TRUE(cache().geometry());
        EXPECT_EQ(cache().geometry()->textureHeight, c.textureHeight);
        EXPECT_DOUBLE_EQ(cache().geometry()->pixelsPerSecond, c.width / c.span);
    }
    EXPECT_LT(store_.lowestTime, 0.0);
}

TEST_F(WaveformTilesTest, ReusesTilesAndEvictsTheLeastRecentlyUsed) {
    make(400, 100);
    ASSERT_TRUE(composeTiles(bandParams(), 10.0, 5.0));  // makes the cache
    const WaveformTileCache::Geometry geometry{100.0, 24, 0.4f, 0.75f};
    withContext([&](const GlFunctions& gl) {
        WaveformTileCache& tiles = *impl().tileCache;
        const WaveformTileSource source = store_.source();
        std::map<int64_t, GLuint> first;
        for (int64_t i = 0; i < 8; ++i) first[i] = tiles.texture(gl, i, geometry, source);
        EXPECT_EQ(tiles.tiles(), first);
        const uint64_t renders = tiles.renderCount();

        // The same tile again: the same texture, nothing rendered, a newer tick.
        const uint64_t before = *tiles.lastUsed(0);
        EXPECT_EQ(tiles.texture(gl, 0, geometry, source), first[0]);
        EXPECT_GT(*tiles.lastUsed(0), before);
        EXPECT_EQ(tiles.renderCount(), renders);

        // A ninth tile evicts tile 1, the least recently used; its texture waits in the spares
        // and the tenth tile is rendered into it, evicting tile 2.
        const GLuint ninth = tiles.texture(gl, 8, geometry, source);
        EXPECT_NE(ninth, 0u);
        EXPECT_EQ(tiles.tiles().count(1), 0u);
        EXPECT_EQ(tiles.spare(), std::vector<GLuint>{first[1]});
        EXPECT_EQ(tiles.texture(gl, 9, geometry, source), first[1]);
        EXPECT_EQ(tiles.tiles().count(2), 0u);
        EXPECT_EQ(tiles.spare(), std::vector<GLuint>{first[2]});
        EXPECT_EQ(tiles.tiles().size(), 8u);
        EXPECT_EQ(tiles.renderCount(), renders + 2);
        // Tile 0 survived both evictions because it was used again.
        EXPECT_EQ(tiles.tiles().count(0), 1u);
    });
}

TEST_F(WaveformTilesTest, AGenerationChangeDropsTheTilesAndKeepsAtMostEightTextures) {
    make(400, 100);
    ASSERT_TRUE(composeTiles(bandParams(), 10.0, 5.0));
    const WaveformTileCache::Geometry geometry{100.0, 24, 0.4f, 0.75f};
    withContext([&](const GlFunctions& gl) {
        WaveformTileCache& tiles = *impl().tileCache;
        const WaveformTileSource source = store_.source();
        for (int64_t i = 0; i < 8; ++i) tiles.texture(gl, i, geometry, source);
        store_.generation = 2;
        const uint64_t renders = tiles.renderCount();
        ASSERT_NE(tiles.texture(gl, 0, geometry, source), 0u);
        EXPECT_EQ(tiles.renderCount(), renders + 1);
        EXPECT_EQ(tiles.generation(), std::optional<int64_t>(2));
        EXPECT_EQ(tiles.tiles().size(), 1u);
        EXPECT_EQ(tiles.spare().size(), 7u);  // one of the eight went to the new tile 0

        // Eight tiles from recycled textures, a ninth made and one evicted: 8 tiles, 1 spare.
        for (int64_t i = 1; i < 9; ++i) tiles.texture(gl, i, geometry, source);
        ASSERT_EQ(tiles.tiles().size(), 8u);
        ASSERT_EQ(tiles.spare().size(), 1u);
        const GLuint oldestSpare = tiles.spare().front();
        store_.generation = 3;
        ASSERT_NE(tiles.texture(gl, 100, geometry, source), 0u);
        // Nine textures were left over: the oldest went, and the new tile took the last one.
        EXPECT_EQ(tiles.tiles().size(), 1u);
        EXPECT_EQ(tiles.spare().size(), 7u);
        for (GLuint texture : tiles.spare()) EXPECT_NE(texture, oldestSpare);

        // No generation: nothing, and the tiles stay for when it comes back.
        store_.generation.reset();
        EXPECT_EQ(tiles.texture(gl, 100, geometry, source), 0u);
        EXPECT_EQ(tiles.tiles().size(), 1u);
    });
}

TEST_F(WaveformTilesTest, RendersAgainOnlyWhenTheTilesThemselvesChange) {
    make(400, 100);
    GlCompositor::Params params = bandParams();
    params.playheadRatio = 0.5f;
    ASSERT_TRUE(composeTiles(params, 10.0, 5.0));
    const uint64_t renders = cache().renderCount();
    const uint64_t tick = cache().tick();
    ASSERT_GT(renders, 0u);

    const struct Step {
        const char* name;
        std::function<void(GlCompositor::Params&, double& center, double& span)> change;
        bool rendersAgain;
    } steps[] = {
        {"the same frame", [](auto&, double&, double&) {}, false},
        {"the bar colour",
         [](auto& p, double&, double&) {
             p.waveformColor = {0, 0, 1, 1};
         },
         false},
        {"the outline", [](auto& p, double&, double&) { p.outlineIntensity = 0.7f; }, false},
        {"scrolling within the tile", [](auto&, double& c, double&) { c += 0.3; }, false},
        {"the span", [](auto&, double&, double& s) { s = 7.0; }, true},
        {"the band height", [](auto& p, double&, double&) { p.maxHeightFraction = 0.3f; }, true},
        {"the samples", [this](auto&, double&, double&) { store_.generation = 9; }, true},
    };
    double center = 10.0;
    double span = 5.0;
    uint64_t lastRenders = renders;
    uint64_t lastTick = tick;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(params, center, span);
        ASSERT_TRUE(composeTiles(params, center, span));
        EXPECT_EQ(cache().renderCount() > lastRenders, step.rendersAgain);
        EXPECT_GT(cache().tick(), lastTick);
        lastRenders = cache().renderCount();
        lastTick = cache().tick();
    }
}

TEST_F(WaveformTilesTest, DrawsTheSameBandAsTheBars) {
    make(400, 200);
    // Two swells a second: 40 render pixels each, so a shifted or stretched tile shows.
    store_.amplitude = [](double t) { return 0.5f + 0.4f * std::sin(float(t) * 4.0f * kPi); };
    // Pixels of a column that differ from the video: the band's height with its outline.
    const auto drawnHeight = [](const PixelBuffer& frame, int x) {
        int count = 0;
        for (int y = 0; y < frame.height(); ++y) count += !near(pixelAt(frame, x, y), kTileGrey, 8);
        return count;
    };
    for (const float outline : {0.0f, 1.0f}) {
        SCOPED_TRACE(outline);
        GlCompositor::Params params = bandParams();
        params.playheadRatio = 0.4f;
        params.outlineIntensity = outline;
        const PixelBuffer tiles = composeTiles(params, 12.3, 5.0);
        const PixelBuffer bars = composeBars(params, 12.3, 5.0);
        ASSERT_TRUE(tiles);
        ASSERT_TRUE(bars);
        // Column by column: the same height (edges may round one pixel apart on each side) and,
        // on the centre line, the same colour with the same past fade. In the playhead's column
        // (x 160) the tiles also show the outline that the last bar of the past grows into it,
        // which the bars cut off with that bar: its height is left out.
        for (int x = 0; x < 400; ++x) {
            if (x != 160) {
                EXPECT_NEAR(drawnHeight(tiles, x), drawnHeight(bars, x), 2) << x;
            }
            EXPECT_TRUE(near(pixelAt(tiles, x, 100), pixelAt(bars, x, 100), 8)) << x;
        }
        EXPECT_TRUE(near(pixelAt(tiles, 300, 100), rgb(255, 0, 0), 8));
    }
}

TEST_F(WaveformTilesTest, FadesThePastPerScreenPixel) {
    make(400, 100);
    store_.amplitude = [](double) { return 1.0f; };
    GlCompositor::Params params = bandParams();
    params.playheadRatio = 0.5f;
    params.xInsetFraction = 0.1f;  // band from x 40 to 360, playhead at 200
    params.outlineIntensity = 1.0f;
    const PixelBuffer out = composeTiles(params, 10.0, 5.0);
    ASSERT_TRUE(out);
    // Behind the playhead the fill is 0.7 white + 0.3 red, of opacity (t / ratio)^2: over grey
    // its green channel rises from 128 towards 178.5.
    for (const int x : {80, 120, 160, 190}) {
        const double t = ((x + 0.5) - 40.0) / 320.0 / 0.5;
        const double green = 128.0 + (178.5 - 128.0) * t * t;
        EXPECT_NEAR(pixelAt(out, x, 50).g, green, 3.0) << x;
        EXPECT_GT(pixelAt(out, x, 50).r, 127) << x;
    }
    // Ahead: full red, with the black outline along the top edge only there.
    EXPECT_TRUE(near(pixelAt(out, 300, 50), rgb(255, 0, 0), 8));
    EXPECT_LT(pixelAt(out, 300, 9).r, 100) << pixelAt(out, 300, 9);
    EXPECT_TRUE(near(pixelAt(out, 100, 9), kTileGrey, 8)) << pixelAt(out, 100, 9);
    // Outside the band's inset nothing is drawn.
    EXPECT_TRUE(near(pixelAt(out, 20, 50), kTileGrey, 1));
    EXPECT_TRUE(near(pixelAt(out, 380, 50), kTileGrey, 1));
}

TEST_F(WaveformTilesTest, DrawsNothingForAnUnusableScaleOrASourceWithoutSamples) {
    make(400, 100);
    const auto bandShows = [&](const GlCompositor::Params& params, double center, double span) {
        const PixelBuffer out = composeTiles(params, center, span);
        return out && near(pixelAt(out, 300, 50), rgb(255, 0, 0), 8);
    };
    GlCompositor::Params params = bandParams();
    ASSERT_TRUE(bandShows(params, 10.0, 5.0));
    EXPECT_FALSE(bandShows(params, 10.0, 0.001));
    EXPECT_FALSE(bandShows(params, 10.0, std::nan("")));
    EXPECT_FALSE(bandShows(params, 1e300, 5.0));  // tile indices beyond any integer
    GlCompositor::Params inset = params;
    inset.xInsetFraction = 0.496f;
    EXPECT_FALSE(bandShows(inset, 10.0, 5.0));
    GlCompositor::Params huge = params;
    huge.maxHeightFraction = 1e30f;
    EXPECT_FALSE(bandShows(huge, 10.0, 5.0));
    store_.generation.reset();
    EXPECT_FALSE(bandShows(params, 10.0, 5.0));
}

TEST_F(WaveformTilesTest, LogsTheFirstTwentyMissesThenEveryHundredth) {
    auto settings = std::make_shared<InMemorySettings>();
    settings->set(kDiagnosticLoggingEnabledKey, true);
    EngineSettings::install(settings);
    ScrubDiagLog::clear();
    make(400, 100);
    store_.lengthError = -1;  // 2051 values: every rendering fails
    // One tile per frame while the band stays inside tile 0 (100 px/s: 20.48 s per tile).
    for (int frame = 0; frame < 201; ++frame) {
        const PixelBuffer out = composeTiles(bandParams(), 5.0, 4.0);
        ASSERT_TRUE(out);
        ASSERT_TRUE(near(pixelAt(out, 300, 50), kTileGrey, 1));
    }
    EXPECT_EQ(impl().tileFailureLogCount, 201u);
    const std::string text = test::logText();
    const auto logged = [&](int n) {
        return text.find("tuile waveform indisponible (index=0, occurrence n°" + std::to_string(n) +
                         ") — tuile sautée, le reste de la waveform est dessiné\n") !=
               std::string::npos;
    };
    for (int n : {1, 2, 19, 20, 100, 200}) EXPECT_TRUE(logged(n)) << n;
    for (int n : {21, 99, 101, 199, 201}) EXPECT_FALSE(logged(n)) << n;
    EngineSettings::install(std::make_shared<InMemorySettings>());
}

}  // namespace
}  // namespace qv
