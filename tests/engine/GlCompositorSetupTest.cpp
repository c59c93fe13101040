// Compositor set-up: construction and its failure lines, the shader library, the class-level
// rules (preview resolution, long-edge cap, band intervals) and the parameter records.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "engine/GlCompositor.h"
#include "engine/SharedGl.h"
#include "engine/base/EngineSettings.h"
#include "engine/gl/GlContext.h"
#include "engine/gl/GlObjects.h"
#include "tests/engine/CompositorTestFrames.h"

namespace qv {
namespace {

using test::logText;

// Turns diagnostic logging on in fresh in-memory settings and empties the log before each test, so
// the text a test reads back holds its own messages and none from a test before it.
class LoggingTest : public testing::Test {
protected:
    void SetUp() override {
        settings_ = std::make_shared<InMemorySettings>();
        settings_->set(kDiagnosticLoggingEnabledKey, true);
        EngineSettings::install(settings_);
        ScrubDiagLog::clear();
    }
    std::shared_ptr<InMemorySettings> settings_;
};

using GlCompositorSetup = LoggingTest;

TEST_F(GlCompositorSetup, RefusesARenderSizeBelowOnePixel) {
    // The expected lines say that the GL device is ok, so they can match only where GL is there
    // and the size alone is at fault.
    ASSERT_TRUE(SharedGl::available());
    EXPECT_EQ(GlCompositor::create(0, 1080), nullptr);
    EXPECT_EQ(GlCompositor::create(1920, -1), nullptr);
    // Read once after both refusals: the log gathers lines, and each check looks for its own part
    // of the text.
    const std::string text = logText();
    EXPECT_NE(text.find("GlCompositor init ÉCHEC : préconditions non réunies (rendu 0x1080, "
                        "GL device ok)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("(rendu 1920x-1, GL device ok)"), std::string::npos) << text;
}

TEST_F(GlCompositorSetup, BuildsEveryPipelineAndTheTargetsOfItsSizes) {
    auto compositor = GlCompositor::create(1920, 1080);
    ASSERT_TRUE(compositor);
    EXPECT_EQ(compositor->width(), 1920);
    EXPECT_EQ(compositor->height(), 1080);
    EXPECT_EQ(compositor->outputWidth(), 1920);
    EXPECT_EQ(compositor->outputHeight(), 1080);
    // With no output size given, the output takes the render size and no filtering pass is needed.
    EXPECT_FALSE(compositor->hasDownscale());
    EXPECT_TRUE(compositor->hasP3Conversion());
    EXPECT_EQ(compositor->group(), GlGroup::Queue);
    // Logging is on, so an empty log means that a successful construction reports nothing.
    EXPECT_EQ(logText(), "");
}

TEST_F(GlCompositorSetup, KeepsTheMarkerInflationBetweenOneAndFour) {
    auto compositor = GlCompositor::create(16, 16);
    ASSERT_TRUE(compositor);
    EXPECT_EQ(compositor->markerInflation(), 1.0f);
    // Values outside 1 to 4 move to the nearer end, but infinity and NaN both give 1, where a
    // plain clamp would turn infinity into 4. The order helps: NaN comes just after 2.5 has been
    // stored, so a setter that merely ignored it would leave 2.5 and fail here.
    const std::pair<float, float> cases[] = {
        {0.2f, 1.0f},
        {9.0f, 4.0f},
        {2.5f, 2.5f},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f},
        {std::numeric_limits<float>::infinity(), 1.0f},
    };
    for (auto [given, stored] : cases) {
        compositor->setMarkerInflation(given);
        EXPECT_EQ(compositor->markerInflation(), stored) << given;
    }
}

// The shader library's failures, on a context of the shared group.
class GlShaderModuleTest : public LoggingTest {
protected:
    // The base set-up runs first, so the settings and the emptied log are in place before the
    // context is made. A fatal failure here keeps the test body from running, so the tests can use
    // the context without checking it again.
    void SetUp() override {
        LoggingTest::SetUp();
        context_ = GlContext::create();
        ASSERT_TRUE(context_);
        current_.emplace(*context_);
        ASSERT_TRUE(current_->isCurrent());
    }
    // Ends the current scope while the context it refers to still exists; the context itself goes
    // with the fixture, after this.
    void TearDown() override { current_.reset(); }

    const GlFunctions& gl() { return context_->gl(); }

    std::unique_ptr<GlContext> context_;
    std::optional<GlCurrentScope> current_;
};

TEST_F(GlShaderModuleTest, ReportsTheCompilerMessageOfABrokenLibrary) {
    // The missing right-hand side is a syntax error, so compilation fails whatever the driver.
    const std::array<GlShaderFunction, 1> broken = {
        GlShaderFunction{"broken_vertex", GlShaderStage::Vertex, "void main() { gl_Position = ; }"},
    };
    std::string error;
    EXPECT_FALSE(GlShaderModule::compile(gl(), error, broken));
    // rfind() from position 0 can match only at the very start, so this asks whether the error
    // begins with the function's name.
    EXPECT_EQ(error.rfind("broken_vertex : ", 0), 0u) << error;
    // The driver's wording differs from one machine to the next, so the check is only that some
    // text follows the name.
    EXPECT_GT(error.size(), std::string("broken_vertex : ").size());
}

TEST_F(GlShaderModuleTest, LogsMissingFunctionsAndRefusedPipelines) {
    // Each of these functions is valid on its own. The mismatch between plain_vertex and
    // needs_uv_fragment shows only when the two are linked, so the library compiles and the
    // refusal comes later, from makePipeline().
    const std::array<GlShaderFunction, 3> library = {
        GlShaderFunction{"plain_vertex", GlShaderStage::Vertex,
                         "void main() { gl_Position = vec4(0.0); }"},
        GlShaderFunction{"needs_uv_fragment", GlShaderStage::Fragment,
                         "precision highp float; in vec2 v_uv; out vec4 c;\n"
                         "void main() { c = vec4(v_uv, 0.0, 1.0); }"},
        GlShaderFunction{"plain_fragment", GlShaderStage::Fragment,
                         "precision highp float; out vec4 c; void main() { c = vec4(1.0); }"},
    };
    std::string error;
    auto module = GlShaderModule::compile(gl(), error, library);
    ASSERT_TRUE(module) << error;
    // The same name goes into makePipeline() and into the expected log line below, which keeps the
    // test independent of the machine's driver.
    const std::string renderer = SharedGl::rendererName();

    // The working pair comes first, to show that the refusals below are due to the names and the
    // varying, not to the library.
    EXPECT_TRUE(module->makePipeline("plain_vertex", "plain_fragment", GlBlend::Off,
                                     GlWriteMask::All, renderer));
    // Names are looked up in their own stage only.
    EXPECT_FALSE(module->makePipeline("plain_fragment", "plain_fragment", GlBlend::Off,
                                      GlWriteMask::All, renderer));
    EXPECT_FALSE(module->makePipeline("plain_vertex", "missing_fragment", GlBlend::Off,
                                      GlWriteMask::All, renderer));
    // The fragment function reads a varying that the vertex function never writes.
    EXPECT_FALSE(module->makePipeline("plain_vertex", "needs_uv_fragment", GlBlend::Off,
                                      GlWriteMask::All, renderer));
    const std::string text = logText();
    EXPECT_NE(text.find("GlCompositor : fonction vertex «plain_fragment» absente de la "
                        "bibliothèque\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("GlCompositor : fonction fragment «missing_fragment» absente de la "
                        "bibliothèque\n"),
              std::string::npos)
        << text;
    // The text is matched up to the colon; what follows is the driver's own message and isn't
    // fixed.
    EXPECT_NE(text.find("GlCompositor : pipeline «plain_vertex/needs_uv_fragment» refusé par le "
                        "GPU (" +
                        renderer + ") : "),
              std::string::npos)
        << text;
}

TEST_F(GlShaderModuleTest, CompilesTheWholeLibrary) {
    std::string error;
    auto module = GlShaderModule::compile(gl(), error);
    ASSERT_TRUE(module) << error;
    // GL doesn't use zero as the name of a shader object, so zero here means that the function is
    // absent. A function renamed in the library has to be renamed in these two lists as well.
    for (const char* name :
         {"blit_vertex", "bar_edge_vertex", "bar_body_vertex", "solid_vertex", "tri_vertex",
          "tilebar_vertex", "tileblit_vertex", "rectblit_vertex", "coverage_rect_vertex"}) {
        EXPECT_NE(module->vertexFunction(name), 0u) << name;
    }
    for (const char* name :
         {"blit_fragment", "video_fragment", "video_p3d65_to_rec709_fragment", "downscale_fragment",
          "bar_fragment", "bar_body_fragment", "solid_fragment", "solid_coverage_fragment",
          "tilebar_fragment", "tileblit_fragment", "rectblit_fragment"}) {
        EXPECT_NE(module->fragmentFunction(name), 0u) << name;
    }
}

TEST(GlReadBack, SwapsRedAndBlueOfEveryPixel) {
    // All eight values differ, so a byte moved to the wrong place shows. The second pixel checks
    // that the swap goes on past the first four bytes, and 4 and 40 that alpha stays where it was.
    const uint8_t rgba[] = {1, 2, 3, 4, 10, 20, 30, 40};
    uint8_t bgra[8] = {};
    swapRedBlue(bgra, rgba, sizeof rgba);
    const uint8_t expected[] = {3, 2, 1, 4, 30, 20, 10, 40};
    EXPECT_TRUE(std::equal(std::begin(bgra), std::end(bgra), std::begin(expected)));
}

TEST(GlCompositorRules, PreviewResolutionFollowsTheDisplayAndTheCap) {
    struct Case {
        int nativeWidth, nativeHeight, displayWidth, displayHeight;
        double cap;
        GlCompositor::Size expected;
        // The last member has a default, so the cases that don't name a floor run with the native
        // size as the minimum.
        GlCompositor::NativeFloor floor = GlCompositor::NativeFloor::on;
    };
    constexpr auto kNoFloor = GlCompositor::NativeFloor::off;
    // The scale is the larger of the two display ratios, at most 2, and at least 1 unless the
    // floor is off; the cap on the long edge comes last. For 3000x1000 the ratios are 1.5625 and
    // 0.93, giving 3000 by 1687.5, rounded to 1688. Without the floor, 928x600 gives 0.483 and
    // 0.556, hence 1067x600. The 4096-wide video stays at scale 1, then shrinks by 3840 / 4096 to
    // a height of 2025. A zero native size comes back unchanged.
    const Case cases[] = {
        {1920, 1080, 960, 540, 3840, {1920, 1080}},  // a smaller view never goes below native
        {1920, 1080, 3000, 1000, 3840, {3000, 1688}},
        {1920, 1080, 0, 0, 3840, {3840, 2160}},  // no display: twice native
        {1920, 1080, 0, 0, 1920, {1920, 1080}},
        {1920, 1080, 0, 0, 2560, {2560, 1440}},
        {4096, 2160, 1000, 500, 3840, {3840, 2025}},   // scale 1, then capped
        {1920, 1080, 8000, 4000, 8000, {3840, 2160}},  // the display asks for more than 2x
        {0, 1080, 100, 100, 3840, {0, 1080}},
        // A software renderer composes a smaller view at its own size, and the rest as above.
        {1920, 1080, 928, 522, 1920, {928, 522}, kNoFloor},
        {1920, 1080, 928, 600, 1920, {1067, 600}, kNoFloor},
        {1920, 1080, 3000, 1000, 1920, {1920, 1080}, kNoFloor},
        {1920, 1080, 0, 0, 1920, {1920, 1080}, kNoFloor},
        {1280, 720, 1600, 900, 1920, {1600, 900}, kNoFloor},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GlCompositor::previewResolution(c.nativeWidth, c.nativeHeight, c.displayWidth,
                                                  c.displayHeight, c.cap, c.floor),
                  c.expected)
            << c.nativeWidth << "x" << c.nativeHeight << " in " << c.displayWidth << "x"
            << c.displayHeight << " cap " << c.cap;
    }
}

TEST_F(GlCompositorSetup, PreviewResolutionReadsItsCapFromTheSettings) {
    // A display of 0x0 asks for twice the native size, 3840x2160, so the cap alone decides the
    // result: 2560 gives 2560x1440. The setting is changed between calls, so it has to be read on
    // each call and not kept from the first.
    settings_->set("previewMaxLongEdge", int64_t{2560});
    EXPECT_EQ(GlCompositor::previewResolution(1920, 1080, 0, 0), (GlCompositor::Size{2560, 1440}));
    // Zero stands for the automatic cap, not for a cap of zero pixels.
    settings_->set("previewMaxLongEdge", int64_t{0});
    const double automatic = GlCompositor::autoMaxLongEdge();
    EXPECT_EQ(GlCompositor::previewResolution(1920, 1080, 0, 0),
              GlCompositor::previewResolution(1920, 1080, 0, 0, automatic));
    // A smaller view: at the native size on a GPU, at its own on this machine's software renderer.
    const auto floor = GlCompositor::isSoftwareRenderer(SharedGl::rendererName())
                           ? GlCompositor::NativeFloor::off
                           : GlCompositor::NativeFloor::on;
    // The floor left out of the call has to follow the renderer too, so the expected value is
    // worked out for whichever renderer runs the test.
    EXPECT_EQ(GlCompositor::previewResolution(1920, 1080, 928, 522),
              GlCompositor::previewResolution(1920, 1080, 928, 522, automatic, floor));
}

TEST(GlCompositorRules, AutoMaxLongEdgeIsSmallerOnSoftwareRenderers) {
    // The two Mesa names with different results show that the word Mesa doesn't decide it: swrast
    // is a software renderer, the Intel driver isn't. An unknown renderer counts as a GPU and gets
    // the larger cap.
    const std::pair<std::optional<std::string>, double> cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", 1920},
        {"softpipe", 1920},
        {"Mesa swrast", 1920},
        {"Mesa Intel(R) UHD Graphics 630 (CFL GT2)", 3840},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", 3840},
        {std::nullopt, 3840},
    };
    for (const auto& [renderer, expected] : cases) {
        EXPECT_EQ(GlCompositor::autoMaxLongEdgeFor(renderer), expected)
            << renderer.value_or("(no GL)");
        // The two functions have to agree, as the smaller cap goes with exactly the names taken
        // for software renderers.
        EXPECT_EQ(GlCompositor::isSoftwareRenderer(renderer), expected == 1920)
            << renderer.value_or("(no GL)");
    }
    ASSERT_TRUE(SharedGl::available());
    EXPECT_EQ(GlCompositor::autoMaxLongEdge(),
              GlCompositor::autoMaxLongEdgeFor(SharedGl::rendererName()));
}

TEST(GlCompositorRules, BandIntervalsCoverTheVisibleBands) {
    using Interval = GlCompositor::BandInterval;
    using SecondBand = GlCompositor::Params::SecondBand;
    // A band reaches from its centre by half its height plus the margin, both ways: 0.85 with 0.1
    // and 0.02 gives 0.73 to 0.97.
    struct Case {
        const char* name;
        bool primaryVisible;
        float center, half;
        std::optional<SecondBand> second;
        float margin;
        std::vector<Interval> expected;
    };
    // The results are sorted by their top edge and cut off at the frame. 0.3 to 0.5 and 0.3 to 0.7
    // overlap and become one interval, while 0.0 to 0.5 and 0.5 to 1.0 share just an edge and stay
    // two. A hidden primary band adds nothing, even when the second one is shown.
    const Case cases[] = {
        {"one band", true, 0.85f, 0.1f, std::nullopt, 0.02f, {{0.73f, 0.97f}}},
        {"clamped to the frame", true, 0.95f, 0.1f, std::nullopt, 0.02f, {{0.83f, 1.0f}}},
        {"two bands apart",
         true,
         0.2f,
         0.1f,
         SecondBand{{}, 0.8f, 0.1f},
         0.007f,
         {{0.093f, 0.307f}, {0.693f, 0.907f}}},
        {"sorted by top",
         true,
         0.8f,
         0.1f,
         SecondBand{{}, 0.2f, 0.1f},
         0.0f,
         {{0.1f, 0.3f}, {0.7f, 0.9f}}},
        {"overlapping bands merge",
         true,
         0.4f,
         0.1f,
         SecondBand{{}, 0.5f, 0.2f},
         0.0f,
         {{0.3f, 0.7f}}},
        {"touching bands stay apart",
         true,
         0.25f,
         0.25f,
         SecondBand{{}, 0.75f, 0.25f},
         0.0f,
         {{0.0f, 0.5f}, {0.5f, 1.0f}}},
        {"primary hidden", false, 0.2f, 0.1f, SecondBand{{}, 0.8f, 0.1f}, 0.0f, {{0.7f, 0.9f}}},
        {"nothing visible", false, 0.2f, 0.1f, std::nullopt, 0.02f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlCompositor::Params params;
        params.primaryBandVisible = c.primaryVisible;
        params.bandCenterY = c.center;
        params.maxHeightFraction = c.half;
        params.secondBand = c.second;
        const auto strips = GlCompositor::bandIntervals(params, c.margin, 0.0f);
        // Fatal, because the loop below indexes both lists with one counter.
        ASSERT_EQ(strips.size(), c.expected.size());
        for (size_t i = 0; i < strips.size(); ++i) {
            // The edges are sums of floats, so they can be off in the last digits.
            EXPECT_NEAR(strips[i].top, c.expected[i].top, 1e-6);
            EXPECT_NEAR(strips[i].bottom, c.expected[i].bottom, 1e-6);
        }
    }
}

TEST(GlCompositorParams, InitialiserDefaultsTheThreeLaterFields) {
    // Most of these arguments are plain floats, and swapping two of them would still compile. The
    // checks on the first one, 0.3, and the ninth, 0.4, would catch a shift in their order.
    const GlCompositor::Params params(0.3f, 0.1f, {1, 0, 0, 1}, {1, 1, 1, 1}, 0.0f, 0.8f, 0.0f,
                                      0.5f, 0.4f, false, GlCompositor::Params::SecondBand{});
    EXPECT_EQ(params.playheadThickness, 1.0f);
    EXPECT_TRUE(params.primaryBandVisible);
    EXPECT_FALSE(params.timecode);
    EXPECT_EQ(params.playheadRatio, 0.3f);
    EXPECT_EQ(params.backgroundOpacity, 0.4f);
    EXPECT_TRUE(params.secondBand);
}

TEST(WaveformWindowTest, UniformCentresEachValueInItsColumn) {
    // A count of zero still gives one value, centred in a single column as wide as the window, so
    // there is no division by zero and no empty list.
    const WaveformWindow none = WaveformWindow::uniform(0.5f, 0);
    EXPECT_EQ(none.values, std::vector<float>{0.5f});
    EXPECT_EQ(none.firstOffsetFraction, 0.5f);
    EXPECT_EQ(none.stepFraction, 1.0f);
    const WaveformWindow four = WaveformWindow::uniform(0.25f, 4);
    ASSERT_EQ(four.values.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // The first offset is half a step, which puts every value in the middle of its column:
        // with four columns of 0.25 the centres are 0.125, 0.375, 0.625 and 0.875.
        EXPECT_FLOAT_EQ(four.firstOffsetFraction + i * four.stepFraction, 0.125f + 0.25f * i);
    }
}

}  // namespace
}  // namespace qv
