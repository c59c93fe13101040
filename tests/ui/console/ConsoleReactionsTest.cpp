// The console's reactions to the model on virtual time, with the recording router, activation
// and reel flows: drawing parameters and the waveform span reach the router only while one
// exists and once per change; the frame-rate inputs re-evaluate the hold; the hold notice, the
// Machine Control and plug-in-lost warnings; the reel list reaching the plug-ins once; the
// session's reel offer before and after the console appears; the first launch.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/console/ConsoleReactions.h"
#include "app/ui/console/ProConsoleController.h"
#include "tests/fakes/RecordingAppActivation.h"
#include "tests/fakes/RecordingReelFlows.h"
#include "tests/model/FollowFixture.h"
#include "tests/ui/ConsoleFixture.h"

namespace qv::ui {
namespace {

using Access = WaveformViewModelTestAccess;
using Model = WaveformViewModel;

VideoInfo format(float frameRate) {
    return VideoInfo("h264", "avc1", 1920, 1080, frameRate, 60.0, false, std::nullopt, false);
}

class ConsoleReactionsTest : public test::ConsoleFixture {
protected:
    test::RecordingAppActivation activation;
    test::RecordingReelFlows flows;
    std::shared_ptr<test::RecordingReelRouter> router =
        std::make_shared<test::RecordingReelRouter>();
    std::unique_ptr<ConsoleReactions> reactions;

    void SetUp() override {
        buildConsole();
        captureLines();
        reactions = std::make_unique<ConsoleReactions>(*controller, activation, &flows);
    }
    void TearDown() override {
        reactions.reset();
        controller.reset();
        clock.runDue();  // resumes the flows that were answered as the console went
    }

    void withRouter() {
        model->setReelRouter(router);
        router->clearCalls();
    }
    std::vector<std::string> routerCalls() const { return router->calls(); }
};

SrgbColor other(const SrgbColor& color) {
    return {1 - color.red, color.green, 1 - color.blue, color.alpha};
}

// One drawing setting and a change of it.
struct ParamCase {
    const char* name;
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
     [](Model& m) { Access::setWaveform2HasData(m, !m.waveform2HasData()); }},
    {"tcEnabled", [](Model& m) { m.setTcEnabled(!m.tcEnabled()); }},
    {"tcCenterX", [](Model& m) { m.setTcCenterX(m.tcCenterX() + 0.05); }},
    {"tcCenterY", [](Model& m) { m.setTcCenterY(m.tcCenterY() + 0.05); }},
    {"tcHeight", [](Model& m) { m.setTcHeight(m.tcHeight() + 0.01); }},
    {"tcBackground", [](Model& m) { m.setTcBackground(m.tcBackground() + 0.1); }},
};

TEST_F(ConsoleReactionsTest, EachDrawingSettingPushesParametersOncePerChangeAndOnlyToARouter) {
    for (const ParamCase& c : kParamCases) {
        SCOPED_TRACE(c.name);
        model->setReelRouter(nullptr);
        router->clearCalls();
        c.change(*model);
        EXPECT_TRUE(routerCalls().empty()) << "no router: the engine hears nothing";

        withRouter();
        c.change(*model);
        EXPECT_EQ(routerCalls(), std::vector<std::string>{"setParams"});
    }
    EXPECT_EQ(std::size(kParamCases), 19u);
}

TEST_F(ConsoleReactionsTest, TheSameValueAgainPushesNothing) {
    withRouter();
    model->setTcHeight(model->tcHeight());
    model->setWaveformColor(model->waveformColor());
    model->setLookaheadSeconds(model->lookaheadSeconds());
    EXPECT_TRUE(routerCalls().empty());
}

TEST_F(ConsoleReactionsTest, TheSpanFollowsLookaheadAndPastChanges) {
    model->setLookaheadSeconds(4);
    EXPECT_TRUE(routerCalls().empty()) << "no router";

    withRouter();
    model->setPastSeconds(1.5);
    model->setLookaheadSeconds(6);
    model->setPastSeconds(1.5);  // unchanged
    EXPECT_EQ(routerCalls(),
              (std::vector<std::string>{"setWaveformSpan 5.5", "setWaveformSpan 7.5"}));
}

TEST_F(ConsoleReactionsTest, EachFrameRateInputReevaluatesTheHold) {
    withRouter();
    // Each re-evaluation tells the router the hold, also when it stays as it was.
    model->setSessionFormat(format(25));
    model->setProToolsSessionRate(TimecodeConvention{25, false, false});
    model->setMediaStartTC(std::string("01:00:00:00"));
    EXPECT_EQ(routerCalls(),
              (std::vector<std::string>{"setTransportHeld false", "setTransportHeld false",
                                        "setTransportHeld false"}));
    router->clearCalls();
    model->setSessionFormat(format(25));  // the same frame rate: no reaction
    EXPECT_TRUE(routerCalls().empty());

    model->setProToolsSessionRate(TimecodeConvention{30, true, true});
    EXPECT_TRUE(model->isBlockedByFrameRateMismatch());
}

TEST_F(ConsoleReactionsTest, TheHoldNoticeIsAcknowledgedAtOnceAndShownFromItsOwnTask) {
    model->setSessionFormat(format(25));
    model->setProToolsSessionRate(TimecodeConvention{30, true, true});
    EXPECT_FALSE(model->frameRateHoldNoticePending()) << "acknowledged in the same turn";
    EXPECT_EQ(shared->reelAlertRequest(), nullptr) << "the reaction returns before it shows";
    EXPECT_EQ(activation.count, 0);

    clock.runDue();
    const ReelAlertRequest* alert = shared->reelAlertRequest();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title, "Framerate mismatch");
    EXPECT_EQ(alert->message, QString::fromStdString(model->frameRateBlockMessage()));
    EXPECT_EQ(alert->okLabel, "OK");
    EXPECT_FALSE(alert->items);
    EXPECT_EQ(activation.count, 1);
}

TEST_F(ConsoleReactionsTest, AnEmptyBlockMessageShowsNoNoticeButTheFlagIsCleared) {
    model->setSessionFormat(format(25));
    model->setProToolsSessionRate(TimecodeConvention{30, true, true});
    // The session comes back in line before the notice's task runs.
    model->setProToolsSessionRate(TimecodeConvention{25, false, false});
    ASSERT_EQ(model->frameRateBlockMessage(), "");

    clock.runDue();
    EXPECT_FALSE(model->frameRateHoldNoticePending());
    EXPECT_EQ(shared->reelAlertRequest(), nullptr);
    EXPECT_EQ(activation.count, 0);
}

TEST_F(ConsoleReactionsTest, WarningsComeForwardRaiseTheirSheetAndAreAcknowledged) {
    struct Case {
        const char* name;
        std::function<void(bool)> raise;
        std::function<bool()> pending;
        std::function<bool()> sheet;
    };
    const Case cases[] = {
        {"midi", [&](bool on) { Access::setMidiConfigWarningPending(*model, on); },
         [&] { return model->midiConfigWarningPending(); },
         [&] { return shared->showMIDIWarning(); }},
        {"plug-in lost", [&](bool on) { Access::setPluginLostWarningPending(*model, on); },
         [&] { return model->pluginLostWarningPending(); },
         [&] { return shared->showPluginLostWarning(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        activation.count = 0;
        bool sheetUpAtActivation = true;
        activation.onActivate = [&] { sheetUpAtActivation = c.sheet(); };
        c.raise(true);
        EXPECT_EQ(activation.count, 1);
        EXPECT_FALSE(sheetUpAtActivation) << "the application comes forward first";
        EXPECT_TRUE(c.sheet());
        EXPECT_FALSE(c.pending()) << "acknowledged in the same turn";
        // A later warning of the same kind raises it again.
        c.raise(true);
        EXPECT_EQ(activation.count, 2);
        activation.onActivate = nullptr;
    }
}

// The Machine Control warning goes when the DAW it is about disconnects.
TEST_F(ConsoleReactionsTest, TheMachineControlWarningGoesWithTheDaw) {
    Access::setPluginConnected(*model, true);
    Access::setMidiConfigWarningPending(*model, true);
    ASSERT_TRUE(shared->showMIDIWarning());
    Access::setPluginConnected(*model, false);
    EXPECT_FALSE(shared->showMIDIWarning());
}

TEST_F(ConsoleReactionsTest, TheReelListReachesThePluginsOncePerChange) {
    Reel reel;
    reel.id = Uuid::random();
    reel.path = "/movies/R1.mov";
    reel.name = "R1.mov";
    reel.videoInfo = format(25);
    router->reelList = {reel};
    withRouter();
    model->setReels({reel});
    ASSERT_EQ(sentLines.size(), 1u) << "the model's observer sends it, and nothing sends twice";
    EXPECT_NE(sentLines.back().find("reels_changed"), std::string::npos);
    EXPECT_NE(sentLines.back().find("/movies/R1.mov"), std::string::npos);

    // A session's end empties the list without telling the plug-ins.
    sentLines.clear();
    model->endSession("test");
    EXPECT_TRUE(model->reels().empty());
    for (const std::string& line : sentLines)
        EXPECT_EQ(line.find("reels_changed"), std::string::npos) << line;
}

TEST_F(ConsoleReactionsTest, AnOfferWhileTheConsoleIsUpIsTakenAtOnce) {
    controller->noteAppeared();
    const std::vector<SavedReelEntry> offer{{"/m/b.mov", 60, 30}, {"/m/c.mov", 90, 30}};
    model->setPendingReelsRestore(offer);
    EXPECT_FALSE(model->pendingReelsRestore());
    // The same offer again is a new offer: the slot was emptied in between.
    model->setPendingReelsRestore(offer);
    EXPECT_EQ(flows.calls, (std::vector<std::string>{
                               "restoreReelsFromSession /m/b.mov@60.0 /m/c.mov@90.0",
                               "restoreReelsFromSession /m/b.mov@60.0 /m/c.mov@90.0"}));
}

TEST_F(ConsoleReactionsTest, AnOfferMadeBeforeTheConsoleExistsIsTakenWhenItAppears) {
    reactions.reset();
    const std::vector<SavedReelEntry> offer{{"/m/a.mov", 0, 60}};
    model->setPendingReelsRestore(offer);
    reactions = std::make_unique<ConsoleReactions>(*controller, activation, &flows);
    EXPECT_TRUE(flows.calls.empty()) << "nothing runs for the starting value";

    controller->noteAppeared();
    EXPECT_FALSE(model->pendingReelsRestore());
    EXPECT_EQ(flows.calls, std::vector<std::string>{"restoreReelsFromSession /m/a.mov@0.0"});
}

TEST_F(ConsoleReactionsTest, WithoutReelFlowsAnOfferStaysPending) {
    reactions = std::make_unique<ConsoleReactions>(*controller, activation, nullptr);
    const std::vector<SavedReelEntry> offer{{"/m/a.mov", 0, 60}};
    model->setPendingReelsRestore(offer);
    controller->noteAppeared();
    EXPECT_EQ(model->pendingReelsRestore(), offer);
}

TEST_F(ConsoleReactionsTest, TheFirstLaunchOpensGettingStartedOnce) {
    EXPECT_FALSE(defaults.object(ConsoleReactions::kHasLaunchedBeforeKey));
    controller->noteAppeared();
    EXPECT_TRUE(model->helpVisible());
    EXPECT_EQ(defaults.storedBool(ConsoleReactions::kHasLaunchedBeforeKey),
              std::optional<bool>(true));

    model->setHelpVisible(false);
    controller->noteAppeared();  // the console comes on screen again, or on a later launch
    EXPECT_FALSE(model->helpVisible());
}

}  // namespace
}  // namespace qv::ui
