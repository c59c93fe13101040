/*
 * Checks how the model turns its look settings into drawing parameters, timecode lines for the
 * plug-ins and calls to the reel router. The first tests set values on a model and read them back
 * through compositorParams(), a snapshot whose second band and timecode are absent when they are
 * not to be drawn. The timecode tests then cover the line sent out, the settings coming in and the
 * choice of formatter. The router tests replay one table of changes with and without a recording
 * router, and the last test calls autoGain directly with samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/model/Observe.h"
#include "tests/fakes/RecordingReelRouter.h"
#include "tests/model/FollowFixture.h"
#include "tests/model/ModelFixture.h"

namespace qv::test {
namespace {

using Model = WaveformViewModel;

TEST_F(ModelFixture, ParametersCarryTheLookNarrowedToFloats) {
    Model& m = build();
    m.setPlayheadRatio(0.3);
    m.setPlayheadThickness(2.5);
    m.setWaveformHeight(0.1);
    m.setWaveformVerticalPosition(0.8);
    m.setWaveformOutline(0.4);
    m.setWaveformBackgroundOpacity(0.2);
    m.setWaveformColor({0.1, 0.2, 0.3, 0.9});
    m.setPlayheadColor({1.0, 0.5, 0.25, 1.0});
    m.setWaveform2Color({0.6, 0.7, 0.8, 1.0});
    m.setWaveform2VerticalPosition(0.9);
    m.setWaveform2Height(0.06);
    // The model keeps doubles and the snapshot holds floats. Comparing exactly with literals such
    // as 0.3f works because narrowing the double 0.3 gives that same float.
    const GlCompositorParams p = m.compositorParams();
    EXPECT_EQ(p.playheadRatio, 0.3f);
    EXPECT_EQ(p.playheadThickness, 2.5f);
    EXPECT_EQ(p.maxHeightFraction, 0.1f);
    EXPECT_EQ(p.bandCenterY, 0.8f);
    EXPECT_EQ(p.outlineIntensity, 0.4f);
    EXPECT_EQ(p.backgroundOpacity, 0.2f);
    EXPECT_EQ(p.barWidthFraction, 0.0f);
    EXPECT_EQ(p.xInsetFraction, 0.0f);
    EXPECT_EQ(p.waveformColor, (ColorRgba{0.1f, 0.2f, 0.3f, 0.9f}));
    EXPECT_EQ(p.playheadColor, (ColorRgba{1.0f, 0.5f, 0.25f, 1.0f}));
    ASSERT_TRUE(p.secondBand);
    EXPECT_EQ(*p.secondBand,
              (GlCompositorParams::SecondBand{{0.6f, 0.7f, 0.8f, 1.0f}, 0.9f, 0.06f}));
    ASSERT_TRUE(p.timecode);
    // No timecode setter was called, so these are the built-in settings, which the later timecode
    // tests also start from.
    EXPECT_EQ(*p.timecode, (GlCompositorParams::TimecodeSpec{"", 0.14f, 0.05f, 0.12f, 0.0f}));
}

TEST_F(ModelFixture, BandVisibilityDecidesTheBarPassAndTheSecondBand) {
    struct Case {
        const char* name;
        bool band1, band2;
        // waveformVisible stays true while either band is shown, because band 2 still needs the
        // bars drawn when band 1 is hidden; primaryBandVisible follows band 1 alone.
        bool waveformVisible, primaryBandVisible, secondBand;
    } cases[] = {
        {"both shown", true, true, true, true, true},
        {"band 2 hidden", true, false, true, true, false},
        {"band 1 hidden", false, true, true, false, true},
        {"both hidden", false, false, false, false, false},
    };
    Model& m = build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both switches are set in every case, so sharing one model carries nothing over between
        // them.
        m.setWaveformVisible(c.band1);
        m.setWaveform2Visible(c.band2);
        const GlCompositorParams p = m.compositorParams();
        EXPECT_EQ(p.waveformVisible, c.waveformVisible);
        EXPECT_EQ(p.primaryBandVisible, c.primaryBandVisible);
        EXPECT_EQ(p.secondBand.has_value(), c.secondBand);
    }
}

TEST_F(ModelFixture, TimecodeSettingsLineHasTheExactTextAndGoesOutOnlyWithASender) {
    Model& m = build();
    m.pushTimecodeSettingsToSession();  // the link is not running yet: nothing, no failure
    captureLines();
    m.pushTimecodeSettingsToSession();
    // The setters send nothing by themselves: three changes and two pushes with a sender give
    // exactly two lines.
    m.setTcEnabled(false);
    m.setTcCenterX(0.5);
    m.setTcBackground(1.0);
    m.pushTimecodeSettingsToSession();
    EXPECT_EQ(sentLines,
              (std::vector<std::string>{
                  R"({"type":"set_tc_settings","on":true,"x":0.14,"y":0.05,"size":0.12,"bg":0.0})",
                  R"({"type":"set_tc_settings","on":false,"x":0.5,"y":0.05,"size":0.12,"bg":1.0})",
              }));
    EXPECT_FALSE(m.compositorParams().timecode) << "a disabled box is not drawn";
}

TEST_F(ModelFixture, SessionTimecodeSettingsAreClampedAndNonFiniteValuesKeepTheSetting) {
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    // Positions and background are held between 0 and 1 and the size between 0.01 and 0.42.
    // Clamping cannot repair a NaN, and an infinity is not treated as a very large value: both
    // leave the setting as it was.
    struct Case {
        const char* name;
        double x, y, size, bg;
        double expectX, expectY, expectSize, expectBg;
    } cases[] = {
        {"in range", 0.3, 0.7, 0.2, 0.5, 0.3, 0.7, 0.2, 0.5},
        {"below", -1.0, 0.0, 0.0, -0.1, 0.0, 0.0, 0.01, 0.0},
        {"above", 1.5, 2.0, 0.5, 7.0, 1.0, 1.0, 0.42, 1.0},
        {"not finite", nan, inf, -inf, nan, 0.14, 0.05, 0.12, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings outlive a model in these defaults, so the "not finite" case would otherwise
        // find the values of "above" and not 0.14, 0.05, 0.12 and 0.
        defaults = InMemoryUserDefaults();  // each case starts from the built-in settings
        Model& m = build();
        int tcNotifications = 0;
        for (auto signal : {&Model::tcCenterXChanged, &Model::tcCenterYChanged,
                            &Model::tcHeightChanged, &Model::tcBackgroundChanged})
            QObject::connect(&m, signal, [&](double) { ++tcNotifications; });
        m.applyTimecodeSettings(false, c.x, c.y, c.size, c.bg);
        EXPECT_FALSE(m.tcEnabled());
        EXPECT_EQ(m.tcCenterX(), c.expectX);
        EXPECT_EQ(m.tcCenterY(), c.expectY);
        EXPECT_EQ(m.tcHeight(), c.expectSize);
        EXPECT_EQ(m.tcBackground(), c.expectBg);
        // One field can speak for all four, because a row is either finite throughout or not at
        // all. In "below" the background is clamped to 0, its built-in value, and still counts as
        // one of the 4 notifications.
        const bool finite = std::isfinite(c.x);
        EXPECT_EQ(tcNotifications, finite ? 4 : 0) << "each applied value is an ordinary change";
    }
}

TEST_F(ModelFixture, FormatterFollowsTheSessionFormatAndStartTimecode) {
    // At 29.97 an hour holds 107,892 frames. Drop-frame skips 108 numbers in that hour and so
    // shows 01:00:00;00, while plain counting by 30 gives 3,596 s and 12 frames, 00:59:56:12. The
    // start timecode only decides between the two by its separator; it is not added to the time
    // shown.
    struct Case {
        const char* name;
        std::optional<float> frameRate;
        std::optional<std::string> startTC;
        std::string textAt3600;
        bool pullDown;
    } cases[] = {
        {"no format: 25 fps", std::nullopt, std::nullopt, "01:00:00:00", false},
        // Drop-frame runs at the pulled-down rate: 89,910 frames of 25 in the hour.
        {"no format, start written drop-frame", std::nullopt, "00:59:59;00", "00:59:56;10", false},
        {"29.97 is drop-frame", 29.97f, std::nullopt, "01:00:00;00", true},
        {"29.97 started non-drop", 29.97f, "01:00:00:00", "00:59:56:12", true},
        {"24 fps", 24.0f, std::nullopt, "01:00:00:00", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each case, since a row without a frame rate sets no format and would
        // otherwise keep the one before it.
        Model& m = build();
        if (c.frameRate) {
            VideoInfo info;
            info.frameRate = *c.frameRate;
            m.setSessionFormat(info);
        }
        m.setMediaStartTC(c.startTC);
        // Comes after the format and the start timecode, as the formatter is derived from both.
        m.refreshTCFormatter();
        EXPECT_EQ(m.tcFormatter()->text(3600.0), c.textAt3600);
        EXPECT_EQ(m.mmcListener()->sessionPullDown(), c.pullDown);
    }
}

// The model hands the reel router the drawing parameters and the waveform span itself, with no
// console: only while a router exists and once per change.
class RouterLookTest : public ModelFixture {
protected:
    std::shared_ptr<RecordingReelRouter> router = std::make_shared<RecordingReelRouter>();

    void SetUp() override { build(); }

    void withRouter() {
        model->setReelRouter(router);
        // Drops whatever attaching the router may have recorded, so that a test counts only its
        // own changes.
        router->clearCalls();
    }
    std::vector<std::string> routerCalls() const { return router->calls(); }
};

// Gives a different colour with all parts still between 0 and 1. A colour with red and blue both
// at 0.5 would come back unchanged, and the push test would then see no call.
SrgbColor other(const SrgbColor& color) {
    return {1 - color.red, color.green, 1 - color.blue, color.alpha};
}

// One drawing setting and a change of it.
struct ParamCase {
    const char* name;
    // Must make a real change each time it is applied, as the test runs it twice on one model.
    // That is why the entries toggle or add to the current value and do not set a fixed one.
    std::function<void(Model&)> change;
};

const ParamCase kParamCases[] = {
    {"waveformVisible", [](Model& m) { m.setWaveformVisible(!m.waveformVisible()); }},
    {"waveformVerticalPosition",
     [](Model& m) { m.setWaveformVerticalPosition(m.waveformVerticalPosition() + 0.05); }},
    {"waveformHeight", [](Model& m) { m.setWaveformHeight(m.waveformHeight() + 0.01); }},
    {"playheadRatio", [](Model& m) { m.setPlayheadRatio(m.playheadRatio() + 0.1); }},
    {"playheadThickness", [](Model& m) { m.setPlayheadThickness(m.playheadThickness() + 1); }},
    {"waveformColor", [](Model& m) { m.setWaveformColor(other(m.waveformColor())); }},
    {"playheadColor", [](Model& m) { m.setPlayheadColor(other(m.playheadColor())); }},
    {"waveformOutline", [](Model& m) { m.setWaveformOutline(m.waveformOutline() + 0.5); }},
    {"waveformBackgroundOpacity",
     [](Model& m) { m.setWaveformBackgroundOpacity(m.waveformBackgroundOpacity() + 0.1); }},
    {"waveform2Visible", [](Model& m) { m.setWaveform2Visible(!m.waveform2Visible()); }},
    {"waveform2VerticalPosition",
     [](Model& m) { m.setWaveform2VerticalPosition(m.waveform2VerticalPosition() + 0.05); }},
    {"waveform2Height", [](Model& m) { m.setWaveform2Height(m.waveform2Height() + 0.01); }},
    {"waveform2Color", [](Model& m) { m.setWaveform2Color(other(m.waveform2Color())); }},
    {"waveform2HasData",
     [](Model& m) { WaveformViewModelTestAccess::setWaveform2HasData(m, !m.waveform2HasData()); }},
    {"tcEnabled", [](Model& m) { m.setTcEnabled(!m.tcEnabled()); }},
    {"tcCenterX", [](Model& m) { m.setTcCenterX(m.tcCenterX() + 0.05); }},
    {"tcCenterY", [](Model& m) { m.setTcCenterY(m.tcCenterY() + 0.05); }},
    {"tcHeight", [](Model& m) { m.setTcHeight(m.tcHeight() + 0.01); }},
    {"tcBackground", [](Model& m) { m.setTcBackground(m.tcBackground() + 0.1); }},
};

TEST_F(RouterLookTest, EachDrawingSettingPushesParametersOncePerChangeAndOnlyToARouter) {
    for (const ParamCase& c : kParamCases) {
        SCOPED_TRACE(c.name);
        // The previous case left its router attached, so it is taken off first. The same change
        // then runs once without a router and once with it.
        model->setReelRouter(nullptr);
        router->clearCalls();
        c.change(*model);
        EXPECT_TRUE(routerCalls().empty()) << "no router: the engine hears nothing";

        withRouter();
        c.change(*model);
        EXPECT_EQ(routerCalls(), std::vector<std::string>{"setParams"});
    }
    // A new row in the table has to raise this count too.
    EXPECT_EQ(std::size(kParamCases), 19u);
}

TEST_F(RouterLookTest, TheSameValueAgainPushesNothing) {
    withRouter();
    model->setTcHeight(model->tcHeight());
    model->setWaveformColor(model->waveformColor());
    // Lookahead goes to the router as a span and not as parameters, so this covers the second
    // route as well.
    model->setLookaheadSeconds(model->lookaheadSeconds());
    EXPECT_TRUE(routerCalls().empty());
}

TEST_F(RouterLookTest, TheSpanFollowsLookaheadAndPastChanges) {
    // The value is kept although no router hears of it: the first span below is 4 + 1.5 = 5.5, the
    // second 6 + 1.5 = 7.5.
    model->setLookaheadSeconds(4);
    EXPECT_TRUE(routerCalls().empty()) << "no router";

    withRouter();
    model->setPastSeconds(1.5);
    model->setLookaheadSeconds(6);
    model->setPastSeconds(1.5);  // unchanged
    EXPECT_EQ(routerCalls(),
              (std::vector<std::string>{"setWaveformSpan 5.5", "setWaveformSpan 7.5"}));
}

TEST(AutoGain, LiftsOnlyQuietMaterial) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The gain is the target divided by the peak, 0.6375 / 0.5 = 1.275, used only above 1.05 and
    // capped at 4.5. A peak of 0.1 would ask for 6.375 and gets the cap, while 0.0005 counts as
    // silence and keeps 1, so that noise is not blown up. Expected gains are divided as floats
    // before widening, which lets the comparison be exact.
    struct Case {
        const char* name;
        std::vector<float> samples;
        double expected;
    } cases[] = {
        {"empty", {}, 1.0},
        {"peak 0.5", {0.1f, 0.5f, 0.2f}, double(0.6375f / 0.5f)},
        {"peak 0.62: 1.028 is not above 1.05", {0.62f}, 1.0},
        {"peak 0.1: capped at the maximum", {0.1f}, 4.5},
        {"peak 0.0005: silence", {0.0005f}, 1.0},
        {"a NaN never becomes the peak", {nan, 0.5f, nan}, double(0.6375f / 0.5f)},
        {"only NaN", {nan}, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WaveformViewModel::autoGain(c.samples, 0.6375f, 4.5f), c.expected) << c.name;
}

}  // namespace
}  // namespace qv::test
