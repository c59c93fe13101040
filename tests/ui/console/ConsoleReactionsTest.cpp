// The console's reactions to the model on virtual time, with the recording router, activation
// and reel flows: the frame-rate inputs re-evaluate the hold; the hold notice, the Machine
// Control and plug-in-lost warnings; the reel list reaching the plug-ins once; the session's reel
// offer before and after the console appears; the first launch.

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
