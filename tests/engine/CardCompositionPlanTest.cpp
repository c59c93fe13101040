/*
 * Pins down the sizes at which a card is rendered and output, the supersample factor between the
 * two, and the black frame. The factor comes from the "cardSupersample" setting or, failing that,
 * from a long-edge cap, and it multiplies the output size to give the render size. The tables pass
 * every input explicitly, while one test goes through the installed settings and the compositor's
 * own cap.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "engine/CardCompositionPlan.h"
#include "engine/GlCompositor.h"

namespace qv {
namespace {

TEST(CardCompositionPlanTest, NeverScalesUpAndCapsTheRenderSize) {
    struct Case {
        int sourceWidth, sourceHeight, cardMaxLongEdge;
        double supersample;
        CardCompositionPlan expected;  // render w, h, output w, h
    };
    const Case cases[] = {
        {1920, 1080, 1920, 1.0, {1920, 1080, 1920, 1080}},
        {1920, 1080, 3840, 1.5, {2880, 1620, 1920, 1080}},
        {3840, 2160, 3840, 1.5, {3840, 2160, 3840, 2160}},
        {4096, 2160, 1920, 1.0, {1920, 1013, 1920, 1013}},  // 1012.5 rounds up
        {4096, 2160, 3840, 1.5, {3840, 2160, 3840, 2025}},  // the caps do not keep the aspect
        {1080, 1920, 1920, 1.5, {1620, 2160, 1080, 1920}},  // portrait
        {0, 0, 1920, 1.0, {2, 2, 2, 2}},
        {0, 0, 1920, 1.5, {3, 3, 2, 2}},
        {1920, 1080, 0, 1.0, {2, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        const CardCompositionPlan plan =
            cardCompositionPlan(c.sourceWidth, c.sourceHeight, c.cardMaxLongEdge, c.supersample);
        EXPECT_EQ(plan, c.expected)
            << c.sourceWidth << "x" << c.sourceHeight << " card " << c.cardMaxLongEdge << " x"
            << c.supersample << ": got " << plan.renderWidth << "x" << plan.renderHeight << " -> "
            << plan.outputWidth << "x" << plan.outputHeight;
    }
}

// A numeric setting, integer or floating, is clamped to 1 to 2. Text counts as absent, so the cap
// decides: 1.5 at 3840 and 1.0 at 1920.
TEST(CardCompositionPlanTest, SupersampleComesFromTheSettingElseFromTheLongEdgeCap) {
    struct Case {
        const char* name;
        std::optional<InMemorySettings::Value> setting;
        double autoMaxLongEdge;
        double expected;
    };
    const Case cases[] = {
        {"above 2", 3.0, 1920, 2.0},
        {"below 1", 0.5, 3840, 1.0},
        {"within", 1.25, 1920, 1.25},
        {"a whole number", int64_t{2}, 1920, 2.0},
        {"absent on a software renderer", std::nullopt, 1920, 1.0},
        {"absent on a GPU", std::nullopt, 3840, 1.5},
        {"not a number", std::string("lots"), 3840, 1.5},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), 1920, 1.0},
    };
    for (const Case& c : cases) {
        InMemorySettings settings;
        if (c.setting) settings.set("cardSupersample", *c.setting);
        EXPECT_EQ(cardSupersample(settings, c.autoMaxLongEdge), c.expected) << c.name;
    }
}

TEST(CardCompositionPlanTest, PlanWithoutAFactorUsesTheCurrentSupersample) {
    auto settings = std::make_shared<InMemorySettings>();
    // The calls without arguments read the installed object each time, so changes made to it after
    // this line take effect at once.
    EngineSettings::install(settings);
    settings->set("cardSupersample", 1.5);
    EXPECT_EQ(cardSupersample(), 1.5);
    EXPECT_EQ(cardCompositionPlan(1920, 1080, 3840), (CardCompositionPlan{2880, 1620, 1920, 1080}));
    settings->remove("cardSupersample");
    // The automatic factor depends on the machine's renderer, so the expected value is derived
    // from the same cap.
    EXPECT_EQ(cardSupersample(), GlCompositor::autoMaxLongEdge() >= 3840 ? 1.5 : 1.0);
}

TEST(CardCompositionPlanTest, BlackFrameIsOpaqueBlack) {
    const PixelBuffer frame = makeBlackFrame(5, 3);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame.width(), 5);
    EXPECT_EQ(frame.height(), 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            const uint8_t* p = frame.row(y) + x * 4;
            EXPECT_EQ(p[0] | p[1] | p[2], 0) << x << "," << y;
            EXPECT_EQ(p[3], 255) << x << "," << y;
        }
    }
    // A zero or negative side yields an empty buffer, which tests false.
    EXPECT_FALSE(makeBlackFrame(0, 10));
    EXPECT_FALSE(makeBlackFrame(10, -1));
}

}  // namespace
}  // namespace qv
