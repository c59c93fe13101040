// The Getting Started window's controller without a scene: the more-below cue's rule, closing,
// the steps and their styled bodies, and the two automatic set-up rows with their sheets, run
// against the simulated accessibility layer and set-ups that answer at once or are held open.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <string>
#include <vector>

#include "app/automation/ConfigError.h"
#include "app/model/SystemWording.h"
#include "app/ui/help/ProHelpController.h"
#include "app/ui/kit/IconImageProvider.h"
#include "app/ui/kit/ProTheme.h"
#include "app/ui/kit/StyledText.h"
#include "app/ui/sheets/AccessibilityExplanationPresenter.h"
#include "app/ui/sheets/AutoConfigResultPresenter.h"
#include "platform/accessibility/SimulatedAccessibility.h"
#include "tests/fakes/FakeSetup.h"
#include "tests/fakes/RecordingAppActivation.h"

namespace qv::ui {
namespace {

using automation::ConfigError;
using automation::SetupOutcome;
using HelpSheet = ProHelpController::Sheet;

// Drives the help window's controller directly, with a simulated permission layer, an activation
// recorder and two fake set-ups in place of the real ones. A click on a row first checks the
// permission, then leads either to the explanation sheet or to a run; a finished run sets the
// row's status, brings the application forward and shows a result sheet. A fake answers at once
// with its preset outcome, or waits for release() when held, which lets tests look at the running
// state. The fakes outlive each controller made by make(), so their counts carry on when a test
// replaces it.
class ProHelpControllerTest : public ::testing::Test {
protected:
    // The callbacks capture the fixture, so each controller made here shares the same set-ups and
    // close counter. Status and sheet belong to the controller and start afresh.
    std::unique_ptr<ProHelpController> make() {
        return std::make_unique<ProHelpController>(ProHelpController::Services{
            accessibility, activation, [this] { return midi.configure(); },
            [this] { return mtc.configure(); }, [this] { ++closes; }});
    }

    ax::SimulatedAccessibility accessibility;
    test::RecordingAppActivation activation;
    test::FakeSetup midi;
    test::FakeSetup mtc;
    int closes = 0;
    // Must stay the last member: its initializer uses the fakes above, and it has to be destroyed
    // before them.
    std::unique_ptr<ProHelpController> controller = make();
};

// What a test needs of one row: its state, its button, its set-up and its result sheet.
struct RowUnderTest {
    const char* name;
    // A pointer to the getter, not to a row, so the table works with whichever controller is
    // current.
    AutoConfigureRow* (ProHelpController::*row)();
    test::FakeSetup ProHelpControllerTest::*setup;
    // Also serves as the row's identity: tests compare it with midiResult to pick the fake and the
    // expected texts.
    HelpSheet resultSheet;
    // The phrase that follows "To " at the start of the permission explanation.
    QString purpose;
    // The phrase that follows "used only to" in the same explanation.
    QString detail;
};

// Built on first use and kept until the program ends, so the returned reference stays valid.
const std::vector<RowUnderTest>& rows() {
    static const std::vector<RowUnderTest> table = {
        {"Machine Control", &ProHelpController::midiAutoConfigureRow, nullptr, HelpSheet::midiResult,
         QStringLiteral("configure Pro Tools' MIDI Machine Control settings"),
         QStringLiteral("click through Setup \u2192 Preferences and Setup \u2192 Peripherals on "
                        "your behalf")},
        {"Half-Speed Playback", &ProHelpController::mtcAutoConfigureRow, nullptr,
         HelpSheet::mtcResult, QStringLiteral("configure Pro Tools' MIDI Time Code settings"),
         QStringLiteral("open the toolbar options menu and Setup \u2192 Peripherals on your "
                        "behalf")},
    };
    return table;
}

TEST_F(ProHelpControllerTest, CueFollowsTheBottomReportsAlone) {
    // Each step builds on the state left by the one before, so the order of the table matters. The
    // rule it traces is that a new bottom shows the cue when it exceeds the height by more than 8:
    // with height 500, 508 hides it and 508.5 shows it.
    struct Step {
        const char* what;
        // Selects which of the two report methods receives the value.
        enum { height, bottom } report;
        qreal value;
        bool needsScroll;
    };
    const Step steps[] = {
        // Before any height (0): only a bottom more than 8 down shows the cue.
        {"bottom 8 before any height", Step::bottom, 8, false},
        {"bottom 9 before any height", Step::bottom, 9, true},
        {"scroll area measured", Step::height, 500, true},
        {"list ends inside the area", Step::bottom, 300, false},
        {"list ends just below", Step::bottom, 508.5, true},
        {"exactly 8 below the visible bottom", Step::bottom, 508, false},
        {"scrolled up again", Step::bottom, 900, true},
        // A height change alone decides nothing, nor does the same bottom again.
        {"window grows", Step::height, 1000, true},
        {"same bottom again", Step::bottom, 900, true},
        {"next scroll", Step::bottom, 901, false},
        {"window shrinks", Step::height, 100, false},
        {"content grows", Step::bottom, 902, true},
    };
    // Attached before the first report so that it counts every change in the sequence.
    QSignalSpy changes(controller.get(), &ProHelpController::needsScrollChanged);
    bool before = false;
    int expectedChanges = 0;
    for (const Step& step : steps) {
        if (step.report == Step::height)
            controller->reportContainerHeight(step.value);
        else
            controller->reportScrollBottom(step.value);
        EXPECT_EQ(controller->needsScroll(), step.needsScroll) << step.what;
        // Adds one whenever the expected cue differs from the previous step's. The table has 7
        // such changes in 12 steps, so a signal sent without a change would break the final count.
        expectedChanges += step.needsScroll != before;
        before = step.needsScroll;
    }
    EXPECT_EQ(changes.count(), expectedChanges);
}

TEST_F(ProHelpControllerTest, EachCloseCallsTheOwnerOnce) {
    controller->close();
    EXPECT_EQ(closes, 1);
    // The controller keeps no closed state: a second close reaches the owner again, as the window
    // can be opened more than once in its life.
    controller->close();
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(midi.runs + mtc.runs, 0);
    EXPECT_EQ(controller->shownSheet(), HelpSheet::none);
}

TEST_F(ProHelpControllerTest, EightStepsWithStepOneBodilessAndEscapedStyledBodies) {
    const QVariantList steps = controller->steps();
    // Stops the test here if the list is shorter, since the lines below index it up to 7.
    ASSERT_EQ(steps.size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(steps[i].toMap().value("number").toInt(), i + 1);
    EXPECT_EQ(steps[0].toMap().value("title").toString(),
              QStringLiteral("Open your DAW and load a session."));
    EXPECT_FALSE(steps[0].toMap().value("hasBody").toBool());
    for (int i = 1; i < 8; ++i) EXPECT_TRUE(steps[i].toMap().value("hasBody").toBool()) << i + 1;

    // Markup characters of the texts are escaped; the four symbols are inline pictures of the
    // text's height in its colour; the coloured and weighted runs carry their own tags.
    const QString video = steps[2].toMap().value("body").toString();
    // The escaped form has to be present and the raw one absent, because the body is shown as
    // styled text and a bare ampersand would be read as markup.
    EXPECT_TRUE(video.contains(QStringLiteral("Drag &amp; drop"))) << video.toStdString();
    EXPECT_FALSE(video.contains(QStringLiteral("Drag & drop")));
    EXPECT_TRUE(video.contains(QStringLiteral("use &quot;Load video(s)\u2026&quot;")));
    // The symbol's side is derived from the 14 text size, and the expected picture addresses below
    // contain it, so the size and colour must both match for the search to succeed.
    const int side = StyledText::symbolSide(14);
    for (const char* symbol :
         {"rectangle.on.rectangle", "arrow.up.left.and.arrow.down.right", "pin"}) {
        // The address is built by the same function that the bodies should use, so the test
        // doesn't depend on its format.
        EXPECT_TRUE(video.contains(
            IconImageProvider::url(symbol, side, ProTheme::textSecondary())))
            << symbol;
    }
    // The warning must come first and be closed off completely, so that neither its colour nor its
    // weight runs into the text after it.
    EXPECT_TRUE(video.startsWith(
        QStringLiteral("<font color=\"%1\"><b>Close your DAW's own video window, if it shows "
                       "one. </b></font>")
            .arg(ProTheme::playheadRed().name())));
    const QString machine = steps[1].toMap().value("body").toString();
    EXPECT_TRUE(machine.contains(IconImageProvider::url("gearshape", side,
                                                        ProTheme::textSecondary())));
    // Line breaks of the source text become break tags, since styled text would otherwise fold
    // them into spaces.
    EXPECT_TRUE(machine.contains(QStringLiteral("check &quot;Enable&quot; and select "
                                                "&quot;Quorvelle Pro&quot;.<br>")));
    EXPECT_TRUE(machine.contains(QStringLiteral("Forward/Rewind&quot;.<br><br><font")));
}

TEST_F(ProHelpControllerTest, UntrustedClickExplainsAndContinueOnlyAsksForThePrompt) {
    for (const RowUnderTest& row : rows()) {
        SCOPED_TRACE(row.name);
        // A new controller starts with idle rows and no sheet, so the second row isn't affected by
        // the first.
        controller = make();
        accessibility.setTrusted(false);
        // The permission layer is shared by both rows, so the checks already recorded are skipped
        // by position later.
        const size_t checksBefore = accessibility.trustChecks().size();
        AutoConfigureRow* state = (controller.get()->*row.row)();

        // With the permission missing, the click only checks it silently and opens the
        // explanation.
        state->click();
        EXPECT_EQ(controller->shownSheet(), HelpSheet::accessibility);
        auto* sheet =
            qobject_cast<AccessibilityExplanationPresenter*>(controller->sheets()->presenter());
        // The cast gives null for another kind of presenter, so this also proves which sheet is
        // open.
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->explanation().startsWith(QStringLiteral("To ") + row.purpose +
                                                    QStringLiteral(" for you,")));
        EXPECT_TRUE(sheet->explanation().contains(QStringLiteral("(used only to ") + row.detail +
                                                  QStringLiteral(").")));
        // An explanation is not a run: the row stays idle and shows no line.
        EXPECT_EQ(state->status(), MIDIConfigStatus::idle());
        EXPECT_FALSE(state->hasStatusLine());

        // Continue closes the sheet and asks for the system's prompt, but doesn't go on to the
        // set-up. The user has to click the row again once the permission is given.
        sheet->primary();
        EXPECT_FALSE(controller->sheets()->shown());
        EXPECT_EQ(controller->shownSheet(), HelpSheet::none);
        const std::vector<ax::TrustPrompt> checks = accessibility.trustChecks();
        // Exactly two checks for this row, in this order: the silent one from the click, then the
        // one with the prompt from Continue.
        EXPECT_EQ(std::vector<ax::TrustPrompt>(checks.begin() + checksBefore, checks.end()),
                  (std::vector<ax::TrustPrompt>{ax::TrustPrompt::none, ax::TrustPrompt::show}));
        EXPECT_EQ(midi.runs + mtc.runs, 0);
        EXPECT_EQ(activation.count, 0);
        EXPECT_EQ(state->status(), MIDIConfigStatus::idle());
    }
}

// The window is built at launch, before any plug-in named its DAW: once one has, the steps and
// the manual rows say its name.
TEST_F(ProHelpControllerTest, TheTextsNameTheDawOnceAPlugInHasNamedIt) {
    // Linux wording is needed here, as a reported host only changes the texts there.
    const SystemWording::Scope scope(WordingSystem::Linux);
    // Declared before the controller that is given it, so it is still there when that controller
    // is destroyed.
    ax::SimulatedAccessibility never;
    never.setCanEverBeTrusted(false);
    ProHelpController manual(ProHelpController::Services{
        never, activation, [this] { return midi.configure(); }, [this] { return mtc.configure(); },
        [this] { ++closes; }});
    // The spies attach after construction, so they count only what the refreshes below send.
    QSignalSpy steps(&manual, &ProHelpController::stepsChanged);
    QSignalSpy midiSteps(manual.midiAutoConfigureRow(), &AutoConfigureRow::manualStepsChanged);
    QSignalSpy mtcSteps(manual.mtcAutoConfigureRow(), &AutoConfigureRow::manualStepsChanged);
    // Asks for the steps anew at each call, so it can't return wording from before a refresh.
    const auto title = [&](int index) {
        return manual.steps().at(index).toMap().value(QStringLiteral("title")).toString();
    };
    const auto body = [&](int index) {
        return manual.steps().at(index).toMap().value(QStringLiteral("body")).toString();
    };
    EXPECT_EQ(title(0), QStringLiteral("Open your DAW and load a session."));

    manual.refreshWording();  // nothing new
    EXPECT_EQ(steps.count(), 0);
    EXPECT_EQ(midiSteps.count(), 0);

    // The host is set directly in the wording, without a model, and the refresh then brings the
    // controller up to date.
    SystemWording::setReportedHost("Ardour");
    manual.refreshWording();
    // The counts are totals over both refreshes, so the one that found nothing new added none and
    // this one sends a single signal per text.
    EXPECT_EQ(steps.count(), 1);
    EXPECT_EQ(midiSteps.count(), 1);
    EXPECT_EQ(mtcSteps.count(), 1);
    EXPECT_EQ(title(0), QStringLiteral("Open Ardour and load a session."));
    // Indexes count from 0, so these are steps 3 and 7; their bodies must change along with the
    // title of step 1.
    EXPECT_TRUE(body(2).contains(QStringLiteral("Close Ardour's own video window")));
    EXPECT_TRUE(body(6).contains(QStringLiteral("follow Ardour when it plays slower")));
    EXPECT_TRUE(manual.midiAutoConfigureRow()->manualSteps().contains(
        QStringLiteral("Send Ardour's MMC output")));
    EXPECT_TRUE(manual.mtcAutoConfigureRow()->manualSteps().contains(
        QStringLiteral("Send Ardour's MIDI Time Code")));

    // An automatic row stays one: its steps are in the step's text.
    controller->refreshWording();
    // The fixture's controller can still be granted the permission, so new wording must not turn
    // its rows into manual ones.
    EXPECT_TRUE(controller->midiAutoConfigureRow()->automatic());
    EXPECT_TRUE(controller->mtcAutoConfigureRow()->automatic());
}

// Where the permission can never come, no sheet promises it: each row says that automatic set-up
// is not available and lists its steps, and a click asks nothing and runs nothing.
TEST_F(ProHelpControllerTest, RowsAreManualWhereThePermissionCanNeverBeGranted) {
    // The layer of a system that never lets this application drive another one (Linux's).
    ax::SimulatedAccessibility never;
    // This is stronger than being untrusted: a layer that is merely untrusted would lead to the
    // explanation sheet instead.
    never.setCanEverBeTrusted(false);
    never.setTrusted(false);
    ProHelpController manual(ProHelpController::Services{
        never, activation, [this] { return midi.configure(); }, [this] { return mtc.configure(); },
        [this] { ++closes; }});
    struct Case {
        const char* name;
        AutoConfigureRow* row;
        // Only the start of the steps is compared, which is enough to tell the two rows'
        // instructions apart.
        QString firstStep;
    };
    const Case cases[] = {
        // Linux's: the DAW's own equivalent of Pro Tools' dialogs.
        {"Machine Control", manual.midiAutoConfigureRow(),
         QStringLiteral("- While your DAW is stopped, the video follows its locates through MIDI "
                        "Machine Control. Send your DAW's MMC output")},
        {"Half-Speed Playback", manual.mtcAutoConfigureRow(),
         QStringLiteral("- Send your DAW's MIDI Time Code to the MIDI port")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.row->automatic());
        EXPECT_EQ(c.row->manualLine(),
                  QStringLiteral("Automatic set-up is not available on this system. To do it by "
                                 "hand:"));
        EXPECT_TRUE(c.row->manualSteps().startsWith(c.firstStep)) << c.row->manualSteps().toStdString();
        // The row has to ignore the click by itself, whether or not the view still offers a
        // button.
        c.row->click();
        EXPECT_EQ(manual.shownSheet(), HelpSheet::none);
        EXPECT_FALSE(manual.sheets()->shown());
        EXPECT_EQ(c.row->status(), MIDIConfigStatus::idle());
    }
    // These calls bypass the rows, so the controller needs the same guard in its own run methods.
    manual.runMIDIAutoConfigure();
    manual.runMTCAutoConfigure();
    EXPECT_EQ(manual.shownSheet(), HelpSheet::none);
    // Not even a silent check is recorded: the rows are settled before the permission is looked
    // at.
    EXPECT_TRUE(never.trustChecks().empty());
    EXPECT_EQ(midi.runs + mtc.runs, 0);
    EXPECT_EQ(activation.count, 0);

    // Where it can be granted the rows stay automatic.
    EXPECT_TRUE(controller->midiAutoConfigureRow()->automatic());
    // An automatic row has an empty manual line, so the view has nothing to show in its place.
    EXPECT_TRUE(controller->mtcAutoConfigureRow()->manualLine().isEmpty());
}

TEST_F(ProHelpControllerTest, UntrustedClickKeepsTheLineOfAnEarlierRun) {
    // The simulated layer is trusted unless told otherwise, so this first run goes ahead and fails
    // at once with the preset answer.
    midi.answer = SetupOutcome::failed(ConfigError::ProToolsNotRunning{});
    controller->runMIDIAutoConfigure();
    // Closes the first result sheet, so the sheet found below must come from the second click.
    controller->sheets()->presenter()->primary();
    accessibility.setTrusted(false);

    controller->runMIDIAutoConfigure();
    EXPECT_EQ(controller->shownSheet(), HelpSheet::accessibility);
    // The refused attempt leaves the earlier failure in place, because the status only changes
    // once a run begins.
    EXPECT_EQ(controller->midiConfigStatus(),
              MIDIConfigStatus::failure(QStringLiteral("Pro Tools isn't running.")));
    EXPECT_EQ(controller->midiAutoConfigureRow()->statusLine(),
              QStringLiteral("Pro Tools isn't running."));
    // Escape on the explanation asks nothing more.
    controller->sheets()->presenter()->cancel();
    // The latest check is still the silent one of the second click; Escape added no request for
    // the prompt.
    EXPECT_EQ(accessibility.trustChecks().back(), ax::TrustPrompt::none);
    // Just the first click got as far as the set-up.
    EXPECT_EQ(midi.runs, 1);
}

TEST_F(ProHelpControllerTest, ARunDisablesItsButtonThenShowsSuccessAndItsSheet) {
    for (const RowUnderTest& row : rows()) {
        SCOPED_TRACE(row.name);
        controller = make();
        // The recorder is shared by both rows, so it is reset to count this row's activation
        // alone.
        activation.count = 0;
        const bool isMidi = row.resultSheet == HelpSheet::midiResult;
        test::FakeSetup& setup = isMidi ? midi : mtc;
        // Holding keeps the run pending after the click, so the running state can be examined
        // before release() ends it.
        setup.hold = true;
        AutoConfigureRow* state = (controller.get()->*row.row)();
        QSignalSpy changes(state, &AutoConfigureRow::statusChanged);

        state->click();
        ASSERT_TRUE(setup.waiting());
        EXPECT_TRUE(state->running());
        EXPECT_FALSE(state->buttonEnabled());
        EXPECT_FALSE(state->hasStatusLine());
        // The one change so far is from idle to running.
        EXPECT_EQ(changes.count(), 1);
        // The disabled button does not start another run; the other row is not held back.
        state->click();
        // The run count belongs to one fake, so 1 means that the second click was ignored.
        EXPECT_EQ(setup.runs, 1);
        AutoConfigureRow* other = isMidi ? controller->mtcAutoConfigureRow()
                                         : controller->midiAutoConfigureRow();
        EXPECT_TRUE(other->buttonEnabled());
        EXPECT_EQ(controller->shownSheet(), HelpSheet::none);

        // The application comes forward after the status is set and before the sheet.
        activation.onActivate = [&] {
            EXPECT_EQ(state->status(), MIDIConfigStatus::success());
            EXPECT_EQ(controller->shownSheet(), HelpSheet::none);
        };
        setup.release(SetupOutcome::done());
        // The callback refers to this pass's local row pointer, so it must not remain set when the
        // pass ends.
        activation.onActivate = nullptr;
        // Guards the checks inside the callback as well: with no activation they would never have
        // run.
        EXPECT_EQ(activation.count, 1);
        EXPECT_TRUE(state->buttonEnabled());
        EXPECT_TRUE(state->hasStatusLine());
        EXPECT_EQ(state->statusLine(), QStringLiteral("Done. Pro Tools is configured."));
        EXPECT_EQ(state->statusColor(), ProTheme::green());

        EXPECT_EQ(controller->shownSheet(), row.resultSheet);
        auto* sheet = qobject_cast<AutoConfigResultPresenter*>(controller->sheets()->presenter());
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->title(), isMidi ? QStringLiteral("Machine Control configured")
                                         : QStringLiteral("Half-Speed Playback configured"));
        EXPECT_EQ(sheet->symbolName(), QStringLiteral("checkmark.circle.fill"));
        // A success sheet has no message of its own, only the title and the reminder.
        EXPECT_FALSE(sheet->hasMessage());
        EXPECT_EQ(sheet->reminder(), isMidi ? ProHelpController::machineControlReminder()
                                            : ProHelpController::mtcReminder());

        // OK closes the sheet; the line stays.
        sheet->primary();
        // Closing the sheet doesn't reset the row, so the outcome can still be read in the window.
        EXPECT_EQ(controller->shownSheet(), HelpSheet::none);
        EXPECT_EQ(state->statusLine(), QStringLiteral("Done. Pro Tools is configured."));
        setup.hold = false;
    }
}

TEST_F(ProHelpControllerTest, EveryConfiguratorErrorBecomesTheRedLineAndTheFailureSheet) {
    // Errors that carry details appear in more than one form where those can change the message,
    // such as a missing MIDI port with and without a list of other ports.
    const ConfigError errors[] = {
        ConfigError::ElementNotFound{"Open Preferences", "Edit Window"},
        ConfigError::ElementNotFound{"Open Preferences", "menu bar"},
        ConfigError::ElementNotFound{"Peripherals", "MTC Generator Port popup (MTCG)"},
        ConfigError::ActionFailed{"Peripherals", "OK button"},
        ConfigError::ActionTimedOut{"Peripherals", "OK button"},
        ConfigError::MidiPortMissing{"Peripherals", "Quorvelle Pro", {"IAC Bus 1", "Other"}},
        ConfigError::MidiPortMissing{"Peripherals", "Quorvelle Pro", {}},
        ConfigError::DialogAlreadyOpen{"Check windows", "Playback Engine"},
        ConfigError::ProToolsNotRunning{},
        ConfigError::AccessibilityNotGranted{},
    };
    // One controller serves all passes, so each failure also has to replace the status and sheet
    // content of the one before.
    for (const RowUnderTest& row : rows()) {
        const bool isMidi = row.resultSheet == HelpSheet::midiResult;
        test::FakeSetup& setup = isMidi ? midi : mtc;
        for (const ConfigError& error : errors) {
            // The expected text comes from the error itself: the test checks that it reaches the
            // line and the sheet unchanged, not how it is worded.
            const QString message = QString::fromStdString(error.message());
            SCOPED_TRACE(std::string(row.name) + ": " + error.message());
            setup.answer = SetupOutcome::failed(error);
            AutoConfigureRow* state = (controller.get()->*row.row)();
            state->click();

            EXPECT_EQ(state->status(), MIDIConfigStatus::failure(message));
            EXPECT_EQ(state->statusLine(), message);
            EXPECT_EQ(state->statusColor(), ProTheme::playheadRed());
            auto* sheet =
                qobject_cast<AutoConfigResultPresenter*>(controller->sheets()->presenter());
            ASSERT_NE(sheet, nullptr);
            // Both rows use the same presenter type, so the sheet's kind is what shows that the
            // failure went to the right row.
            EXPECT_EQ(controller->shownSheet(), row.resultSheet);
            EXPECT_EQ(sheet->title(), isMidi ? QStringLiteral("Machine Control setup failed")
                                             : QStringLiteral("Half-Speed Playback setup failed"));
            EXPECT_EQ(sheet->symbolName(), QStringLiteral("exclamationmark.triangle.fill"));
            EXPECT_EQ(sheet->message(), message);
            EXPECT_EQ(sheet->messageColor(), ProTheme::playheadRed());
            // Machine Control keeps its reminder in both outcomes, Half-Speed Playback only on
            // success.
            EXPECT_EQ(sheet->hasReminder(), isMidi);
            if (isMidi) {
                EXPECT_EQ(sheet->reminder(), ProHelpController::machineControlReminder());
            }
            // Closes the sheet before the next error, so a later pass can't be satisfied by this
            // one's presenter.
            sheet->cancel();
        }
    }
}

TEST_F(ProHelpControllerTest, ASecondRunHidesTheEarlierLineUntilItEnds) {
    midi.answer = SetupOutcome::failed(ConfigError::ProToolsNotRunning{});
    controller->runMIDIAutoConfigure();
    controller->sheets()->presenter()->primary();
    // Without a line to begin with, the hidden line below would prove nothing.
    ASSERT_TRUE(controller->midiAutoConfigureRow()->hasStatusLine());

    // Held this time, so that the state between start and end can be seen.
    midi.hold = true;
    controller->runMIDIAutoConfigure();
    EXPECT_EQ(controller->midiConfigStatus(), MIDIConfigStatus::running());
    // The old failure must not stand beside a run in progress, where it would read as that run's
    // outcome.
    EXPECT_FALSE(controller->midiAutoConfigureRow()->hasStatusLine());
    midi.release(SetupOutcome::done());
    EXPECT_EQ(controller->midiConfigStatus(), MIDIConfigStatus::success());
    EXPECT_TRUE(controller->midiAutoConfigureRow()->hasStatusLine());
    // The other row never ran.
    EXPECT_EQ(controller->mtcConfigStatus(), MIDIConfigStatus::idle());
}

TEST_F(ProHelpControllerTest, BothRowsRunTogetherAndEachReportsItsOwnOutcome) {
    // Both are held so that the runs overlap and can be ended in a chosen order.
    midi.hold = true;
    mtc.hold = true;
    controller->runMIDIAutoConfigure();
    controller->runMTCAutoConfigure();
    EXPECT_TRUE(controller->midiAutoConfigureRow()->running());
    EXPECT_TRUE(controller->mtcAutoConfigureRow()->running());

    // The row started last ends first, so an outcome assigned by starting order would land on the
    // wrong row.
    mtc.release(SetupOutcome::failed(ConfigError::ProToolsNotRunning{}));
    EXPECT_EQ(controller->shownSheet(), HelpSheet::mtcResult);
    EXPECT_TRUE(controller->midiAutoConfigureRow()->running());
    // The later result takes the sheet's place.
    midi.release(SetupOutcome::done());
    EXPECT_EQ(controller->shownSheet(), HelpSheet::midiResult);
    // Losing the sheet doesn't lose the outcome: the failure remains in its own row.
    EXPECT_EQ(controller->mtcConfigStatus(),
              MIDIConfigStatus::failure(QStringLiteral("Pro Tools isn't running.")));
    EXPECT_EQ(controller->midiConfigStatus(), MIDIConfigStatus::success());
    // The application comes forward once for each finished run, even when a result sheet is
    // already open.
    EXPECT_EQ(activation.count, 2);
}

TEST_F(ProHelpControllerTest, ACancelledRunLeavesTheRowAsItWasAndShowsNothing) {
    // A first failed run gives the row something to go back to; from idle, a restored status would
    // look the same as a reset one.
    midi.answer = SetupOutcome::failed(ConfigError::ProToolsNotRunning{});
    controller->runMIDIAutoConfigure();
    controller->sheets()->presenter()->primary();
    // A copy, so it still holds the old status after the row has gone through another run.
    const MIDIConfigStatus before = controller->midiConfigStatus();
    activation.count = 0;

    // A cancelled outcome is neither success nor failure: the row leaves the running state and
    // takes back the status it had before.
    midi.answer = SetupOutcome::cancelled();
    controller->runMIDIAutoConfigure();
    EXPECT_EQ(controller->midiConfigStatus(), before);
    EXPECT_TRUE(controller->midiAutoConfigureRow()->buttonEnabled());
    EXPECT_EQ(controller->shownSheet(), HelpSheet::none);
    // With no result to show, the application isn't brought forward either.
    EXPECT_EQ(activation.count, 0);
}

TEST_F(ProHelpControllerTest, ARunEndingAfterTheControllerIsGoneTouchesNothing) {
    midi.hold = true;
    controller->runMIDIAutoConfigure();
    // Destroys the controller while its set-up is still pending, so the completion callback
    // outlives the object it reports to.
    controller.reset();
    midi.release(SetupOutcome::done());
    // The recorder belongs to the fixture and outlives the controller, so it can show that the
    // late answer was dropped before the first step after a run.
    EXPECT_EQ(activation.count, 0);
}

}  // namespace
}  // namespace qv::ui
