// The learning overlay's panel rules on virtual time with a fake panel, screens and application
// in front: the states and their ways in and out, Esc, the level, the lowering for the
// Accessibility prompt, placement and re-fits.

#include <gtest/gtest.h>

#include <memory>

#include "app/ui/overlay/LearningOverlayController.h"
#include "tests/fakes/FakeOverlayPlatform.h"
#include "tests/model/FollowFixture.h"

namespace qv::ui {
namespace {

using Access = WaveformViewModelTestAccess;
using Summary = WaveformViewModel::LearnSummary;
using Batch = WaveformViewModel::BatchLearn;
using Controller = LearningOverlayController;

// One 1920 × 1200 screen with a 32-high panel on top, the pointer on it.
ScreenLayout oneScreen() {
    return {{{QRect(0, 0, 1920, 1200), QRect(0, 32, 1920, 1168)}}, 0, QPoint(500, 500)};
}

class LearningOverlayControllerTest : public test::ModelFixture {
protected:
    test::FakeOverlayPlatform fakes;
    std::unique_ptr<Controller> controller;

    void SetUp() override {
        build();
        fakes.screens.screens = oneScreen();
        fakes.frontmost.front = Controller::kProToolsBundleIdentifier;
        controller = std::make_unique<Controller>(*model, main, fakes.platform());
        controller->subscribe(*model);
        clock.runDue();
    }
    test::FakeOverlayWindow& panel() {
        EXPECT_NE(fakes.window, nullptr);
        return *fakes.window;
    }
    void scan(bool on) {
        model->updatePluginState(on ? "scanning" : "ready");
        clock.runDue();
    }
    void endLearn(Summary summary) {
        Access::setLearnSummary(*model, summary);
        clock.runDue();
    }
    QRect centred(QSize size) { return Controller::centeredFrame(size, fakes.screens.screens); }
};

TEST_F(LearningOverlayControllerTest, NothingIsMadeAtLaunch) {
    EXPECT_EQ(fakes.windowsMade, 0);
    EXPECT_EQ(controller->panel(), nullptr);
    EXPECT_FALSE(controller->suppressedForThisRun());
    // A state change that leaves the overlay invisible makes nothing either.
    model->updatePluginState("ready");
    clock.runDue();
    EXPECT_EQ(fakes.windowsMade, 0);
}

TEST_F(LearningOverlayControllerTest, LearningThenSummaryThenOk) {
    scan(true);
    ASSERT_EQ(fakes.windowsMade, 1);
    EXPECT_TRUE(panel().visible);
    EXPECT_FALSE(panel().active);
    EXPECT_EQ(panel().frameNow, centred(Controller::kLearningSize));
    EXPECT_TRUE(controller->levelWatcherInstalled());

    // The learn ends: the panel takes the summary size at once and comes up as the active
    // window.
    Access::setLearnSummary(*model, Summary{1, 1, ""});
    EXPECT_EQ(panel().frameNow, centred(OverlaySummaryState::kSummarySize));
    EXPECT_FALSE(panel().active);
    scan(false);
    clock.runDue();
    EXPECT_TRUE(panel().visible);
    EXPECT_TRUE(panel().active);
    EXPECT_EQ(panel().activations, 1);

    // OK: hidden, the summary cleared, the level watcher gone; the panel is kept.
    panel().events.dismissed();
    EXPECT_FALSE(panel().visible);
    EXPECT_FALSE(model->learnSummary().has_value());
    EXPECT_FALSE(controller->levelWatcherInstalled());
    clock.runDue();
    scan(true);
    EXPECT_EQ(fakes.windowsMade, 1);
    EXPECT_TRUE(panel().visible);
}

TEST_F(LearningOverlayControllerTest, VisibleWithASummaryShowsItWithoutActivating) {
    // Visibility true while a summary is held, without the summary's activation.
    endLearn(Summary{2, 5, "Pro Tools quit"});
    panel().hide();
    controller->setVisible(true);
    EXPECT_TRUE(panel().visible);
    EXPECT_FALSE(panel().active);
    EXPECT_EQ(panel().frameNow, centred(OverlaySummaryState::kSummarySize));
}

TEST_F(LearningOverlayControllerTest, EscDuringALearnHidesForTheRestOfTheRun) {
    Access::setBatchLearn(*model, Batch{Uuid::random(), 1, 3});
    clock.runDue();
    ASSERT_TRUE(panel().visible);
    panel().events.escapePressed();
    EXPECT_FALSE(panel().visible);
    EXPECT_TRUE(controller->suppressedForThisRun());
    EXPECT_TRUE(model->batchLearn().has_value()) << "the learn goes on";

    // The next reel of the batch keeps the overlay visible: no show.
    Access::setBatchLearn(*model, Batch{Uuid::random(), 2, 3});
    scan(true);
    EXPECT_FALSE(panel().visible);
    EXPECT_EQ(panel().shows, 1);

    // The batch ends with a summary: it still shows, as the active window.
    Access::setLearnSummary(*model, Summary{3, 3, ""});
    Access::setBatchLearn(*model, std::nullopt);
    scan(false);
    EXPECT_TRUE(panel().visible);
    EXPECT_TRUE(panel().active);

    // Dismissed: the overlay turns invisible, which ends the suppression.
    panel().events.dismissed();
    clock.runDue();
    EXPECT_FALSE(controller->suppressedForThisRun());
    scan(true);
    EXPECT_TRUE(panel().visible);
}

TEST_F(LearningOverlayControllerTest, EscOnASummaryDismissesIt) {
    endLearn(Summary{1, 1, ""});
    ASSERT_TRUE(panel().active);
    panel().events.escapePressed();
    EXPECT_FALSE(panel().visible);
    EXPECT_FALSE(model->learnSummary().has_value());
    EXPECT_FALSE(controller->suppressedForThisRun());
    EXPECT_FALSE(controller->levelWatcherInstalled());
}

TEST_F(LearningOverlayControllerTest, LevelFollowsTheApplicationInFront) {
    struct Case {
        const char* name;
        std::optional<std::string> front;
        bool onTop;
    };
    const Case cases[] = {
        {"Pro Tools", std::string(Controller::kProToolsBundleIdentifier), true},
        {"this application", std::string(test::FakeFrontmostApplication::kOwn), true},
        {"another one", std::string("org.example.Editor"), false},
        {"unknown", std::nullopt, true},
    };
    scan(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes.frontmost.activate(c.front);
        clock.runDue();
        EXPECT_EQ(panel().onTopNow, c.onTop);
        EXPECT_EQ(controller->shouldElevate(), c.onTop);
    }
    // Without an identifier of its own, this application's windows do not count as its own.
    fakes.frontmost.own = std::nullopt;
    fakes.frontmost.activate(std::string(test::FakeFrontmostApplication::kOwn));
    clock.runDue();
    EXPECT_FALSE(panel().onTopNow);

    // Hidden: activations no longer reach the panel; the next show looks again.
    scan(false);
    EXPECT_FALSE(fakes.frontmost.watcher);
    fakes.frontmost.activate(std::string(Controller::kProToolsBundleIdentifier));
    clock.runDue();
    EXPECT_FALSE(panel().onTopNow);
    scan(true);
    EXPECT_TRUE(panel().onTopNow);
}

TEST_F(LearningOverlayControllerTest, LoweredForThePromptUntilShownActivatedOrGranted) {
    endLearn(Summary{1, 1, ""});
    ASSERT_TRUE(panel().onTopNow);
    const auto lower = [&] {
        emit model->lowerLearnMaskRequested();
        clock.runDue();
        ASSERT_FALSE(panel().onTopNow);
        ASSERT_TRUE(controller->forcedLow());
        // Pro Tools in front does not lift it.
        fakes.frontmost.activate(std::string(Controller::kProToolsBundleIdentifier));
        clock.runDue();
        ASSERT_FALSE(panel().onTopNow);
    };

    // A grant while the panel is visible lifts it, brings it forward and activates.
    lower();
    const int activations = panel().activations;
    Access::setAxGrantedNeedsRelaunch(*model, true);
    clock.runDue();
    EXPECT_TRUE(panel().onTopNow);
    EXPECT_FALSE(controller->forcedLow());
    EXPECT_EQ(panel().activations, activations + 1);

    // A false grant value does nothing.
    lower();
    Access::setAxAccessJustGranted(*model, false);
    clock.runDue();
    EXPECT_FALSE(panel().onTopNow);

    // The summary's activation lifts it.
    controller->activateForSummary();
    EXPECT_TRUE(panel().onTopNow);

    // So does a show.
    lower();
    panel().hide();
    controller->setVisible(true);
    EXPECT_TRUE(panel().onTopNow);

    // A grant while the panel is hidden does nothing.
    lower();
    controller->setVisible(false);
    const int shows = panel().shows;
    Access::setAxAccessJustGranted(*model, true);
    clock.runDue();
    EXPECT_FALSE(panel().visible);
    EXPECT_EQ(panel().shows, shows);
}

TEST_F(LearningOverlayControllerTest, TheFirstOfTheTwoCurrentGrantValuesIsDropped) {
    // Both flags true when the panel is made: one of the two current values still arrives.
    Access::setAxAccessJustGranted(*model, true);
    Access::setAxGrantedNeedsRelaunch(*model, true);
    scan(true);
    EXPECT_TRUE(panel().active);
    EXPECT_EQ(panel().activations, 1);
}

TEST_F(LearningOverlayControllerTest, CentredFrame) {
    const QSize size(400, 214);
    const ScreenLayout::Screen primary{QRect(0, 0, 1920, 1200), QRect(0, 32, 1920, 1168)};
    // A secondary screen above and to the right, with a dock at its bottom.
    const ScreenLayout::Screen secondary{QRect(1920, -400, 1000, 800),
                                         QRect(1920, -400, 1000, 750)};
    struct Case {
        const char* name;
        ScreenLayout layout;
        QRect frame;
    };
    // On a screen: x = centre − w / 2; y = centre − h / 2 − 0.08 × available height.
    const Case cases[] = {
        {"pointer on the primary", {{primary, secondary}, 0, QPoint(10, 10)},
         QRect(760, 616 - 107 - 93, 400, 214)},
        {"pointer on the secondary", {{primary, secondary}, 0, QPoint(2500, -100)},
         QRect(2220, -25 - 107 - 60, 400, 214)},
        {"pointer off every screen", {{primary, secondary}, 1, QPoint(-50, 5000)},
         QRect(2220, -192, 400, 214)},
        {"no primary named", {{secondary, primary}, std::nullopt, QPoint(-50, 5000)},
         QRect(2220, -192, 400, 214)},
        {"no screens", {{}, std::nullopt, QPoint(10, 10)}, QRect(0, 0, 400, 214)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Controller::centeredFrame(size, c.layout), c.frame) << c.name;
    }
}

TEST_F(LearningOverlayControllerTest, RecentredAfterAResizeNotAfterAMove) {
    scan(true);
    panel().moveTo(QPoint(5, 5));
    clock.runDue();
    EXPECT_EQ(panel().frameNow.topLeft(), QPoint(5, 5));

    // The window manager (or the content) changes the size: centred again on a later turn.
    panel().frameNow = QRect(5, 5, 600, 300);
    panel().events.resized();
    EXPECT_EQ(panel().frameNow.topLeft(), QPoint(5, 5));
    clock.runDue();
    EXPECT_EQ(panel().frameNow, centred(QSize(600, 300)));
}

TEST_F(LearningOverlayControllerTest, SummaryReFitOnlyWhenTheFrameDiffers) {
    endLearn(Summary{1, 2, ""});
    const int sets = panel().frameSets;
    // The same frame: left alone.
    Access::setLearnSummary(*model, Summary{1, 2, "again"});
    EXPECT_EQ(panel().frameSets, sets);
    // The pointer is on another screen now: placed there.
    fakes.screens.screens.screens.push_back({QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024)});
    fakes.screens.screens.cursor = QPoint(2000, 100);
    Access::setLearnSummary(*model, Summary{2, 2, ""});
    EXPECT_EQ(panel().frameSets, sets + 1);
    EXPECT_EQ(panel().frameNow, centred(OverlaySummaryState::kSummarySize));
    EXPECT_GE(panel().frameNow.x(), 1920);
    // Hidden: nothing.
    panel().hide();
    Access::setLearnSummary(*model, Summary{0, 2, ""});
    EXPECT_EQ(panel().frameSets, sets + 1);
}

TEST_F(LearningOverlayControllerTest, PromotionSizeHoldsWhileTheSummaryIsShown) {
    Access::setLearnSlowDualNoAX(*model, true);
    endLearn(Summary{1, 1, ""});
    EXPECT_EQ(panel().frameNow.size(), OverlaySummaryState::kPromoSummarySize);

    // "Don't show this again", then a new summary value: the panel and its content keep the
    // larger size.
    model->setAxPromoSuppressed(true);
    Access::setLearnSummary(*model, Summary{1, 1, "again"});
    clock.runDue();
    EXPECT_EQ(panel().frameNow.size(), OverlaySummaryState::kPromoSummarySize);
    EXPECT_TRUE(controller->summaryState().showsAXPromo());

    // The next summary decides again.
    panel().events.dismissed();
    clock.runDue();
    endLearn(Summary{1, 1, ""});
    EXPECT_EQ(panel().frameNow.size(), OverlaySummaryState::kSummarySize);
}

TEST_F(LearningOverlayControllerTest, QueuedWorkAfterTheControllerIsGone) {
    scan(true);
    Access::setLearnSummary(*model, Summary{1, 1, ""});
    fakes.window = nullptr;
    controller.reset();
    clock.runDue();  // the summary's activation finds no controller
    EXPECT_TRUE(model->learnSummary().has_value());
}

}  // namespace
}  // namespace qv::ui
