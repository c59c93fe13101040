// The console's request slots and sheets without a scene graph, on virtual time: the reel
// flows' questions return their sheet's answer after the sheet's handler has returned; requests
// queue in their slot and are each shown and answered in order; a console that goes answers
// what still waits; every continuation completes once; which sheet is up when several are
// wanted, and what closing each one does.

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/console/BatchImportPresenter.h"
#include "app/ui/console/ConsoleSheets.h"
#include "app/ui/console/ProConsoleController.h"
#include "app/ui/kit/UrlOpener.h"
#include "app/ui/sheets/MIDIConfigWarningPresenter.h"
#include "app/ui/sheets/ReelExclusionsPresenter.h"
#include "app/ui/sheets/SimpleAlertPresenter.h"
#include "app/ui/sheets/TimecodeEntryPresenter.h"
#include "app/ui/sheets/UpdateAvailablePresenter.h"
#include "tests/fakes/RecordingReelFlows.h"
#include "tests/model/FollowFixture.h"
#include "tests/ui/ConsoleFixture.h"
#include "tests/ui/UiTestHelpers.h"

namespace qv::ui {
namespace {

using Sheet = ConsoleSheets::Sheet;

// What a flow saw: its answer, once it resumed.
template <typename T>
struct Outcome {
    // Kept apart from the value because T can itself be optional. For a timecode question an empty
    // outer value means the flow has not finished, while a filled outer value holding nullopt
    // means it finished without a text.
    bool resumed = false;
    std::optional<T> value;
};

// The task and the outcome are taken by value so that they live in the coroutine's frame across
// the suspension. A QCoro task runs at once up to its first wait, so the question has already been
// asked when this returns.
QCoro::Task<void> keepText(QCoro::Task<std::optional<QString>> task,
                           std::shared_ptr<Outcome<std::optional<QString>>> out) {
    out->value = co_await task;
    out->resumed = true;
}

// The counterpart for questions that return no value: there is only the fact of resuming to
// record, so the value is simply set to true.
QCoro::Task<void> keepDone(QCoro::Task<void> task, std::shared_ptr<Outcome<bool>> out) {
    co_await task;
    out->value = true;
    out->resumed = true;
}

// Runs the sheets against the console's model and shared state. Tests ask questions through the
// shared state, press buttons on the presenter reached through the controller, and use the virtual
// clock to let waiting flows resume.
class ConsoleSheetsTest : public test::ConsoleFixture {
protected:
    test::RecordingOpener opener;
    test::RecordingReelFlows flows;
    std::unique_ptr<ConsoleSheets> sheets;
    // The flows' waits, kept until the test ends.
    std::vector<QCoro::Task<void>> waits;

    // The console comes first because the sheets are built on its model and shared state. The
    // opener and the flows are recorders, so a test can read back which links were opened and
    // which flow calls were made.
    void SetUp() override {
        buildConsole();
        sheets = std::make_unique<ConsoleSheets>(*model, *shared, opener, &flows);
    }
    // The order matters. The sheets refer to the model and the shared state, so they go first. The
    // controller going answers the requests still waiting, runDue() lets those flows run to their
    // end, and only then are their tasks dropped. A test that has already reset either pointer
    // loses nothing, since resetting an empty one does nothing.
    void TearDown() override {
        sheets.reset();
        controller.reset();
        clock.runDue();
        waits.clear();
    }

    // Asks the question as a flow would and returns at once. The task is parked in the list of
    // waits, and the caller watches the outcome it shares with the coroutine.
    std::shared_ptr<Outcome<std::optional<QString>>> askTimecode(const QString& value,
                                                                 int64_t quanta = 25) {
        auto out = std::make_shared<Outcome<std::optional<QString>>>();
        waits.push_back(keepText(shared->promptStartTimecode(value, quanta), out));
        return out;
    }
    std::shared_ptr<Outcome<bool>> askAlert(const QString& title, const QString& message = {}) {
        auto out = std::make_shared<Outcome<bool>>();
        waits.push_back(keepDone(shared->showReelAlert(title, message, "OK"), out));
        return out;
    }

    SheetPresenter* presenter() const { return controller->sheets()->presenter(); }
    // Gives null both when no sheet is up and when the one that is up has another type, so a
    // non-null result also proves which kind of sheet is shown.
    template <typename P>
    P* shownAs() const {
        if (!controller->sheets()->shown()) return nullptr;
        return qobject_cast<P*>(presenter());
    }
};

TEST_F(ConsoleSheetsTest, TheTimecodeQuestionReturnsTheTextAfterTheSheetsHandler) {
    const auto out = askTimecode("01:00:00:00");
    const TimecodeEntryRequest* request = shared->timecodeEntryRequest();
    ASSERT_NE(request, nullptr) << "posted in the step that suspends";
    EXPECT_EQ(request->defaultValue, "01:00:00:00");
    EXPECT_EQ(request->quanta, 25);
    EXPECT_EQ(sheets->shown(), Sheet::startTimecode);

    auto* sheet = shownAs<TimecodeEntryPresenter>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->text(), "01:00:00:00");
    EXPECT_FALSE(sheet->showInvalid());
    sheet->setText("01:00:10:00");
    sheet->primary();
    EXPECT_FALSE(out->resumed) << "the flow resumes in a task of its own";
    EXPECT_EQ(shared->timecodeEntryRequest(), nullptr) << "the slot is emptied";
    EXPECT_FALSE(controller->sheets()->shown());

    // Resumption is queued on the executor, so nothing reaches the flow until the clock runs what
    // is due. The checks before this line see the state in between: request answered, flow still
    // waiting.
    clock.runDue();
    ASSERT_TRUE(out->resumed);
    EXPECT_EQ(out->value, std::optional<QString>("01:00:10:00"));
}

TEST_F(ConsoleSheetsTest, ACancelledTimecodeQuestionReturnsNothing) {
    const auto out = askTimecode("00:59:58:00");
    auto* sheet = shownAs<TimecodeEntryPresenter>();
    ASSERT_NE(sheet, nullptr);
    sheet->cancel();
    clock.runDue();
    // Two levels are checked: the outer value must be there because the flow finished, and the
    // inner one must be nullopt because no text was given.
    ASSERT_TRUE(out->resumed && out->value);
    EXPECT_EQ(*out->value, std::nullopt);
}

TEST_F(ConsoleSheetsTest, AlertsReturnOnEveryWayOut) {
    // Both exits run on the same console, so the second pass also shows that the first one left
    // the slot free for a new alert.
    for (const char* way : {"button", "escape"}) {
        SCOPED_TRACE(way);
        const auto out = askAlert("Reel not imported", "The file has no video track.");
        auto* sheet = shownAs<SimpleAlertPresenter>();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->title(), "Reel not imported");
        EXPECT_EQ(sheet->message(), "The file has no video track.");
        EXPECT_EQ(sheet->primaryLabel(), "OK");
        // The conversion to std::string makes this compare characters; two char pointers would
        // compare addresses.
        if (std::string(way) == "button")
            sheet->primary();
        else
            sheet->cancel();
        EXPECT_FALSE(out->resumed);
        EXPECT_EQ(shared->reelAlertRequest(), nullptr);
        clock.runDue();
        EXPECT_TRUE(out->resumed);
    }
}

TEST_F(ConsoleSheetsTest, ExclusionsShowTheirListEvenWhenEmpty) {
    auto out = std::make_shared<Outcome<bool>>();
    // The empty braces are a list that is present but has no items. That choice of sheet must not
    // depend on the number of rows: an ordinary alert has no list at all, and this one has a list
    // of zero.
    waits.push_back(
        keepDone(shared->showReelExclusions("2 files were not imported", {}, std::nullopt), out));
    const ReelAlertRequest* request = shared->reelAlertRequest();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->message, "");
    EXPECT_EQ(request->okLabel, "OK");
    auto* sheet = shownAs<ReelExclusionsPresenter>();
    ASSERT_NE(sheet, nullptr) << "items present, also empty: the exclusion list";
    EXPECT_EQ(sheet->rows()->rowCount(), 0);
    EXPECT_FALSE(sheet->hasFooter());
    sheet->primary();
    clock.runDue();
    EXPECT_TRUE(out->resumed);
}

TEST_F(ConsoleSheetsTest, AlertsAskedWhileOneIsUpAreEachShownAndAnsweredInOrder) {
    // A flow's alert is up when the hold notice falls, then an identical alert follows.
    const auto first = askAlert("Reel not imported", "A");
    const auto notice = askAlert("Framerate mismatch", "B");
    const auto again = askAlert("Framerate mismatch", "B");
    // The count includes the alert on screen: one shown and two queued behind it.
    EXPECT_EQ(shared->pendingReelAlerts(), 3);

    std::vector<QString> shown;
    // Each round answers whichever alert is on screen and expects the flow at the same place in
    // the asking order to resume. The last two have the same title and message, so they also show
    // that equal requests are not merged and that one answer does not release both.
    for (const auto& out : {first, notice, again}) {
        auto* sheet = shownAs<SimpleAlertPresenter>();
        ASSERT_NE(sheet, nullptr);
        shown.push_back(sheet->title() + "/" + sheet->message());
        sheet->primary();
        clock.runDue();
        EXPECT_TRUE(out->resumed);
    }
    EXPECT_EQ(shown, (std::vector<QString>{"Reel not imported/A", "Framerate mismatch/B",
                                           "Framerate mismatch/B"}));
    EXPECT_FALSE(controller->sheets()->shown());
}

TEST_F(ConsoleSheetsTest, AConsoleThatGoesAnswersEveryWaitingRequest) {
    const auto text = askTimecode("01:00:00:00");
    const auto second = askTimecode("02:00:00:00");
    const auto alert = askAlert("One");
    const auto queued = askAlert("Two");
    // Each slot holds one request on screen and one queued when the console goes. Even then no
    // flow resumes inside the teardown; one run of the due work releases all four.
    sheets.reset();
    controller.reset();
    EXPECT_FALSE(text->resumed);
    clock.runDue();
    ASSERT_TRUE(text->resumed && second->resumed && alert->resumed && queued->resumed);
    ASSERT_TRUE(text->value && second->value);
    EXPECT_EQ(*text->value, std::nullopt);
    EXPECT_EQ(*second->value, std::nullopt);
}

TEST_F(ConsoleSheetsTest, EachContinuationCompletesExactlyOnce) {
    int completions = 0;
    ReelAlertRequest request =
        ReelAlertRequest::alert("T", "M", "OK", OneShot<>([&] { ++completions; }));
    // The id is copied before the request is moved into the slot, because the late answer below
    // needs it.
    const Uuid id = request.id;
    shared->postReelAlert(std::move(request));
    auto* sheet = shownAs<SimpleAlertPresenter>();
    ASSERT_NE(sheet, nullptr);
    sheet->primary();
    sheet->cancel();                  // a second exit of the same sheet
    shared->answerReelAlert(id);      // a late answer to a request no longer there
    sheets.reset();
    controller.reset();
    EXPECT_EQ(completions, 1);

    int textCompletions = 0;
    // A fresh controller brings its own state, so the shared pointer has to be taken again. No
    // ConsoleSheets is built this time, so the request waits in its slot with nothing to answer
    // it.
    controller = std::make_unique<ProConsoleController>(*model, visibility, a11y, noLogo);
    shared = controller->state();
    TimecodeEntryRequest entry;
    entry.continuation =
        OneShot<std::optional<QString>>([&](std::optional<QString>) { ++textCompletions; });
    shared->postTimecodeEntry(std::move(entry));
    // An answer is matched by request id. This random one matches nothing, so the waiting request
    // is neither completed nor removed.
    shared->answerTimecodeEntry(Uuid::random(), QString("x"));  // not the one on screen
    EXPECT_EQ(textCompletions, 0);
    // A bare continuation is called while the controller is being destroyed, so the count can be
    // checked without running the clock. The coroutine questions above need that extra step
    // because their resumption is queued.
    controller.reset();
    EXPECT_EQ(textCompletions, 1) << "answered with nothing as the console went";
}

TEST_F(ConsoleSheetsTest, TheFirstWantedSheetComesUpAndTheOthersWaitTheirTurn) {
    const auto alert = askAlert("Reel not imported");
    // Both warnings are flags, not queued requests: raising them while the alert is up leaves them
    // set, and they are looked at again when the screen is free.
    shared->setShowMIDIWarning(true);
    shared->setShowPluginLostWarning(true);
    EXPECT_EQ(sheets->shown(), Sheet::reelAlert) << "a sheet on screen is never replaced";

    // Closing a sheet brings up the next wanted one within the same call, so the checks that
    // follow need no clock step.
    shownAs<SimpleAlertPresenter>()->primary();
    EXPECT_EQ(sheets->shown(), Sheet::midiWarning);
    shownAs<MIDIConfigWarningPresenter>()->cancel();
    EXPECT_FALSE(shared->showMIDIWarning());
    EXPECT_EQ(sheets->shown(), Sheet::pluginLost);
    auto* lost = shownAs<SimpleAlertPresenter>();
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->title(), "Quorvelle lost its connection to the plugin");
    EXPECT_EQ(lost->message(), "Insert Quorvelle on a track in your DAW to continue.");
    EXPECT_EQ(lost->primaryLabel(), "OK");
    lost->primary();
    EXPECT_FALSE(shared->showPluginLostWarning());
    EXPECT_FALSE(sheets->shown());
    // The alert's flow has been waiting since its button was pressed, through two further sheets,
    // because the clock has not run until now.
    clock.runDue();
    EXPECT_TRUE(alert->resumed);
}

TEST_F(ConsoleSheetsTest, MidiWarningOkOpensGettingStartedEscapeDoesNot) {
    shared->setShowMIDIWarning(true);
    shownAs<MIDIConfigWarningPresenter>()->cancel();
    EXPECT_FALSE(model->helpVisible());
    EXPECT_FALSE(shared->showMIDIWarning());

    // Closing lowered the flag, so it has to be raised again to get a second sheet for the other
    // exit.
    shared->setShowMIDIWarning(true);
    shownAs<MIDIConfigWarningPresenter>()->primary();
    EXPECT_TRUE(model->helpVisible());
    EXPECT_FALSE(shared->showMIDIWarning());
}

TEST_F(ConsoleSheetsTest, TheUpdateSheetFollowsItsValueAndClosingEmptiesIt) {
    AvailableUpdate update{Uuid::random(), "2.1", "2.0", "https://example.org/q.zip"};
    model->setAvailableUpdate(update);
    auto* sheet = shownAs<UpdateAvailablePresenter>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->message(), "Quorvelle Pro 2.1 is available. You have 2.0.");

    // Another update in its place: shown for that one, the slot kept.
    AvailableUpdate newer{Uuid::random(), "2.2", "2.0", "https://example.org/r.zip"};
    model->setAvailableUpdate(newer);
    // The presenter is fetched again because the sheet now stands for another update; the earlier
    // pointer is not used past the change.
    sheet = shownAs<UpdateAvailablePresenter>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->message(), "Quorvelle Pro 2.2 is available. You have 2.0.");
    // Closing the sheet empties this value, so swapping one update for another must not pass
    // through the closing path, or the newer update would be lost.
    EXPECT_EQ(model->availableUpdate(), newer);

    sheet->primary();
    // Exactly one link is opened, and it is the newer update's: the replaced one must leave
    // nothing behind.
    EXPECT_EQ(opener.opened, std::vector<QUrl>{QUrl("https://example.org/r.zip")});
    EXPECT_FALSE(model->availableUpdate());
    EXPECT_FALSE(sheets->shown());
}

TEST_F(ConsoleSheetsTest, TheDebugSheetIsTheFactorysAndClosingClearsTheFlag) {
    model->setShowDebugPanel(true);
    EXPECT_FALSE(sheets->shown()) << "no debug view: nothing to show";

    // The flag is still set from above, so supplying the factory is enough to bring the sheet up;
    // the flag need not be raised again.
    sheets->setDebugSheet([] {
        return std::make_unique<SimpleAlertPresenter>("Debug", "", "Close", [] {});
    });
    EXPECT_EQ(sheets->shown(), Sheet::debug);
    shownAs<SimpleAlertPresenter>()->primary();
    EXPECT_FALSE(model->showDebugPanel());

    model->setShowDebugPanel(true);
    model->setShowDebugPanel(false);  // the shell's Debug command again: put away
    EXPECT_FALSE(sheets->shown());
}

TEST_F(ConsoleSheetsTest, TheBatchSheetFollowsItsFlagAndCallsTheReelFlows) {
    // The sheet only calls the flows and leaves the flag alone, so the fake has to clear the rows
    // and lower the flag as part of cancelling. Without this the sheet would stay up after
    // cancel().
    flows.onCancel = [&] {
        shared->setBatchImportRows({});
        shared->setShowBatchImport(false);
    };
    BatchImportRow row;
    row.tcText = "01:00:00:00";
    shared->setBatchImportRows({row});
    shared->setShowBatchImport(true);
    auto* sheet = shownAs<BatchImportPresenter>();
    ASSERT_NE(sheet, nullptr);
    // Confirming is passed on to the flows, and the fake does nothing further with it. The flag
    // therefore stays set and the sheet stays up, which is what lets the same presenter be
    // cancelled next.
    sheet->primary();
    EXPECT_EQ(sheets->shown(), Sheet::batchImport) << "the import closes it, not the sheet";
    sheet->cancel();
    EXPECT_EQ(flows.calls, (std::vector<std::string>{"confirmBatchImport", "cancelBatchImport"}));
    EXPECT_FALSE(sheets->shown());
}

}  // namespace
}  // namespace qv::ui
