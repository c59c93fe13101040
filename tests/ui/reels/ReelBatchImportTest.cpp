// The import entry and the batch import on virtual time, against the recording router and its
// factory, the scripted opener and the recording card: the probing with its refusals, reasons and
// log lines, the reference format, the proposed timecodes, the exclusions alert, the card
// warning, the sheet's Import and Cancel, and batches that wait for one another.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/base/NumberText.h"
#include "tests/ui/ReelFlowsFixture.h"

namespace qv::ui {
namespace {

// The info is taken by value, so the caller's copy stays as it was and the call can be nested
// inside playable().
VideoInfo withTimecode(VideoInfo info, std::string timecode) {
    info.startTimecode = std::move(timecode);
    return info;
}

// The tests drive the flow as a user would: importAll() hands over paths and runs the probing,
// dismissAlert() closes what was refused, setTimecode() edits a row of the sheet, and confirm() or
// cancelBatchImport() ends it. What they check is read back from the console, the model, and the
// recorded routers and card calls.
class ReelBatchImportTest : public ReelFlowsFixture {
protected:
    // The base fixture is set up first, because captureLines() works on what it prepares.
    void SetUp() override {
        ReelFlowsFixture::SetUp();
        captureLines();
    }
    // addReelsFlow() leaves work on the virtual clock. Running what is due lets a test look at the
    // alert or the rows straight after this call.
    void importAll(const std::vector<QString>& paths) {
        flows->addReelsFlow(paths);
        clock.runDue();
    }
    // This refers to the console's current list, so its content and indexes change after a
    // confirmation or a cancel: a row that was committed is gone and the ones left move up.
    const std::vector<BatchImportRow>& rows() const { return console->batchImportRows(); }
    std::vector<std::string> rowNames() const {
        std::vector<std::string> names;
        for (const BatchImportRow& row : rows()) names.push_back(row.url.fileName().toStdString());
        return names;
    }
    // The exclusion list on screen as "name: reason" lines.
    std::vector<std::string> exclusions() const {
        std::vector<std::string> lines;
        const ReelAlertRequest* request = console->reelAlertRequest();
        // No alert and an alert without a list both give an empty result, so a test that expects
        // no refusal checks alert() instead.
        if (!request || !request->items) return lines;
        for (const ReelExclusion& item : *request->items)
            lines.push_back((item.name + QStringLiteral(": ") + item.detail).toStdString());
        return lines;
    }
    // The rows are read-only through the console, so an edited copy of the whole list is handed
    // back. A row number out of range throws from at().
    void setTimecode(size_t row, const QString& text) {
        std::vector<BatchImportRow> edited = rows();
        edited.at(row).tcText = text;
        console->setBatchImportRows(std::move(edited));
    }
    // Committing may need a router, which is made on a worker, so the clock has to run before the
    // outcome can be checked.
    void confirm() {
        flows->confirmBatchImport();
        clock.runDue();
    }
};

// ---- The entry ----

TEST_F(ReelBatchImportTest, NoPathDoesNothingAndOnePathAsksForItsStartTimecode) {
    // An empty list ends before anything is opened, and no sheet appears.
    importAll({});
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(console->showBatchImport());

    importAll({file("one.mov")});
    EXPECT_EQ(question(), "00:00:00:00") << "the single-file import's question";
    EXPECT_FALSE(console->showBatchImport());
    // Answering with no value closes the question, so it is not left pending when the test ends.
    answer(std::nullopt);
}

TEST_F(ReelBatchImportTest, ThreeFilesAreProbedInOrderAndOfferedAsRows) {
    const QString a = file("a.mov");
    const QString b = file("b.mov", playable(withTimecode(movieInfo(29.97f), "01:00:00;02")));
    const QString c = file("c.mov", playable(movieInfo(29.97f)));
    // With a session format at 29.97 the three files have to match it to be accepted.
    model->setSessionFormat(movieInfo(29.97f));
    // a.mov was registered with the default info, so its scripted entry is changed in place before
    // the import reads it.
    movies[a.toStdString()].info = movieInfo(29.97f);
    importAll({a, b, c});
    EXPECT_EQ(opened,
              (std::vector<std::string>{a.toStdString(), b.toStdString(), c.toStdString()}));
    EXPECT_FALSE(alert()) << "nothing refused";
    ASSERT_TRUE(console->showBatchImport());
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"a.mov", "b.mov", "c.mov"}));
    // Zero in the file's own convention, ";" for drop frame; a file's own timecode as it is.
    EXPECT_EQ(rows()[0].tcText, "00:00:00;00");
    EXPECT_EQ(rows()[1].tcText, "01:00:00;02");
    // 29.97 counts 30 frames to the timecode second; the pull-down flag carries the 1000/1001
    // difference and the drop-frame flag the ";" separator.
    EXPECT_EQ(rows()[0].quanta, 30);
    EXPECT_TRUE(rows()[0].dropFrame);
    EXPECT_TRUE(rows()[0].pullDown);
    EXPECT_FALSE(rows()[0].errorText);
    EXPECT_TRUE(question() == std::nullopt);
    EXPECT_FALSE(everyPipelineReleased()) << "each row holds its probe";
}

// ---- Refusals ----

TEST_F(ReelBatchImportTest, RefusedFilesAreListedInOrderWithTheirReasonsAndLogLines) {
    // One file for each way to be refused, with good.mov in the middle to show that a refusal does
    // not stop the probing of the files after it.
    const QString notes = file("notes.txt");
    const QString broken =
        file("broken.mov", {movieInfo(25), false, Error{2, "Invalid data found"}});
    const QString noFrame = file("noframe.mov", {movieInfo(25), true, std::nullopt});
    const QString noSize = file("nosize.mov", playable(movieInfo(25, 0, 0)));
    const QString good = file("good.mov");
    const QString noRate = file("norate.mov", playable(movieInfo(0)));
    const QString still = file("still.mov", playable(movieInfo(25, 640, 360, 0)));
    importAll({notes, broken, noFrame, noSize, good, noRate, still});

    const std::string notAVideo = ": Not a video Quorvelle Pro can read";
    EXPECT_EQ(alertTitle(), "6 files weren\u2019t imported");
    // The order is that of the paths, not of the kind of refusal. The first three have the bare
    // reason; the last three add what was missing from the probed info.
    EXPECT_EQ(exclusions(),
              (std::vector<std::string>{
                  "notes.txt" + notAVideo, "broken.mov" + notAVideo, "noframe.mov" + notAVideo,
                  "nosize.mov" + notAVideo + ". It has no picture.",
                  "norate.mov" + notAVideo + ". Its frame rate can't be read.",
                  "still.mov" + notAVideo + ". It has no duration (a still image?)."}));
    // The footer belongs to refusals against the DAW's session rate, and there is none of those
    // here.
    EXPECT_FALSE(console->reelAlertRequest()->footer);
    EXPECT_EQ(std::count(opened.begin(), opened.end(), notes.toStdString()), 0)
        << "the gate's refusal is never opened";
    // The files with a missing size, rate or duration leave a log line. The gate's refusal, the
    // failed open and the missing frame leave none.
    EXPECT_EQ(importLines(),
              (std::vector<std::string>{
                  "IMPORT refusé : " + describe(noSize) + " n'est pas une vidéo (aucune image)",
                  "IMPORT refusé : " + describe(noRate) + " n'est pas une vidéo (aucune cadence)",
                  "IMPORT refusé : " + describe(still) +
                      " n'est pas une vidéo (aucune durée (image fixe ?))"}));
    EXPECT_FALSE(console->showBatchImport()) << "the sheet waits for the alert";
    dismissAlert();
    ASSERT_TRUE(console->showBatchImport());
    EXPECT_EQ(rowNames(), std::vector<std::string>{"good.mov"});
    // Seven files give five pipelines: notes.txt is not opened, and broken.mov ends in its
    // scripted error.
    EXPECT_EQ(pipelines.size(), 5u);
    // The pipelines are watched through weak pointers. The one still alive is good.mov's, held by
    // its row in the sheet.
    EXPECT_EQ(std::count_if(pipelines.begin(), pipelines.end(),
                            [](const auto& pipeline) { return !pipeline.expired(); }),
              1)
        << "refused pipelines are let go";
}

// Closing the alert must not bring up an empty sheet when no row was kept.
TEST_F(ReelBatchImportTest, EveryFileRefusedShowsTheAlertAndNoSheet) {
    importAll({file("a.txt"), file("b.txt")});
    EXPECT_EQ(alertTitle(), "2 files weren\u2019t imported");
    dismissAlert();
    EXPECT_FALSE(console->showBatchImport());
    EXPECT_TRUE(rows().empty());
}

// With no session format yet, a25.mov becomes the reference. A different rate is a refusal, so
// b24.mov is out; a different size is not, so c25.mov stays and its row is merely flagged.
TEST_F(ReelBatchImportTest, TheFirstAcceptedFileSetsTheReferenceFormat) {
    const QString first = file("a25.mov", playable(movieInfo(25)));
    const QString slower = file("b24.mov", playable(movieInfo(24)));
    const QString bigger = file("c25.mov", playable(movieInfo(25, 1920, 1080)));
    importAll({first, slower, bigger});
    EXPECT_EQ(alertTitle(), "1 file wasn\u2019t imported");
    EXPECT_EQ(exclusions(), std::vector<std::string>{
                                "b24.mov: Framerate is 24 fps. The first reel loaded is 25 fps."});
    dismissAlert();
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"a25.mov", "c25.mov"}));
    EXPECT_FALSE(rows()[0].resolutionMismatch) << "the reference itself";
    EXPECT_TRUE(rows()[1].resolutionMismatch);
}

// The two rates differ by 0.005, below the tolerance of 0.01, so small rounding in a file's rate
// does not exclude it.
TEST_F(ReelBatchImportTest, ARateWithinAHundredthOfTheReferenceIsAccepted) {
    importAll(
        {file("a.mov", playable(movieInfo(24))), file("b.mov", playable(movieInfo(24.005f)))});
    EXPECT_FALSE(alert());
    EXPECT_EQ(rows().size(), 2u);
}

TEST_F(ReelBatchImportTest, TheSessionFormatIsTheReferenceWhenOneExists) {
    // The 25 fps session now decides instead of the first file. a.mov comes first in the batch but
    // is refused at 24 fps, and b.mov is measured against the session's size rather than being its
    // own reference.
    existingRouter(movieInfo(25, 1920, 1080));
    importAll({file("a.mov", playable(movieInfo(24))), file("b.mov", playable(movieInfo(25)))});
    EXPECT_EQ(exclusions(), std::vector<std::string>{
                                "a.mov: Framerate is 24 fps. The first reel loaded is 25 fps."});
    dismissAlert();
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_TRUE(rows()[0].resolutionMismatch) << "against the session's 1920x1080";
}

TEST_F(ReelBatchImportTest, ASessionRefusalNamesTheSessionAndAddsTheFooter) {
    // A known DAW rate is checked even for the first file, and the reason then names the session
    // instead of the first reel.
    model->setProToolsSessionRate(TimecodeConvention{25, false, false});
    importAll({file("a.mov", playable(movieInfo(24))), file("b.mov", playable(movieInfo(25))),
               file("c.txt")});
    EXPECT_EQ(alertTitle(), "2 files weren\u2019t imported");
    EXPECT_EQ(exclusions(), (std::vector<std::string>{
                                "a.mov: Framerate is 24 fps. The session in your DAW is 25 fps.",
                                "c.txt: Not a video Quorvelle Pro can read"}));
    // One refusal against the session is enough for the footer, even though c.txt in the same list
    // was refused for another reason.
    EXPECT_EQ(console->reelAlertRequest()->footer,
              "Change the session framerate in your DAW and re-import.");
    dismissAlert();
    EXPECT_EQ(rowNames(), std::vector<std::string>{"b.mov"});
}

TEST_F(ReelBatchImportTest, APullDownTheHostLeftOutIsNoRefusal) {
    // 23.976 is 24 × 1000/1001, so it has the same 24-frame count as a session reported without
    // pull-down and is accepted. 25 has a different count and is refused.
    model->setProToolsSessionRate(TimecodeConvention{24, false, false});
    importAll({file("a.mov", playable(movieInfo(23.976f))), file("b.mov", playable(movieInfo(25)))});
    EXPECT_EQ(exclusions(), (std::vector<std::string>{
                                "b.mov: Framerate is 25 fps. The session in your DAW is 24 fps."}));
    dismissAlert();
    EXPECT_EQ(rowNames(), std::vector<std::string>{"a.mov"});
}

// ---- The card warning ----

TEST_F(ReelBatchImportTest, TheCardIsAskedOnceForTheFirstFileOfASessionsFirstBatch) {
    // Both settings are needed for the warning: a device with a name, and a rate that it does not
    // support.
    card->name = std::string("Card");
    card->supports = false;
    importAll({file("a.mov"), file("b.mov")});
    EXPECT_TRUE(alertTitle().contains(u"a.mov")) << alertTitle().toStdString();
    dismissAlert();
    // b.mov has the same unsupported rate, so a warning for each file would show a second alert
    // here.
    EXPECT_FALSE(alert()) << "once per batch";
    EXPECT_TRUE(console->showBatchImport());
    // The sheet has to be closed first, because the next batch would otherwise wait behind it.
    flows->cancelBatchImport();

    // A session format existed before the batch: no warning.
    existingRouter(movieInfo(25));
    importAll({file("c.mov"), file("d.mov")});
    EXPECT_FALSE(alert());
    EXPECT_TRUE(console->showBatchImport());
}

TEST_F(ReelBatchImportTest, NoCardDeviceMeansNoWarning) {
    // The card refuses the rate but has no name, which stands for no device, so there is nothing
    // to warn about.
    card->supports = false;
    importAll({file("a.mov"), file("b.mov")});
    EXPECT_FALSE(alert());
    EXPECT_TRUE(console->showBatchImport());
}

// ---- Import ----

TEST_F(ReelBatchImportTest, ImportCommitsTheGoodRowsAndKeepsABadTimecode) {
    model->setCardOutputOffsetMs(40);
    // The timeline starts at 3600 seconds, which is 01:00:00:00. A start typed as 01:00:10:00 is
    // therefore placed at 3610 − 3600 = 10 seconds, and 01:01:00:00 at 60.
    WaveformViewModelTestAccess::setEditOriginSeconds(*model, 3600);
    // c.mov has another size but the same rate, so it can be committed and shows which values
    // follow the first row and which the last.
    importAll({file("a.mov"), file("b.mov"), file("c.mov", playable(movieInfo(25, 1280, 720)))});
    setTimecode(0, "01:00:10:00");
    setTimecode(1, "not a timecode");
    setTimecode(2, "01:01:00:00");
    confirm();

    ASSERT_EQ(madeRouters.size(), 1u);
    const auto router = madeRouters[0];
    // The router is made once for the batch, and the 1280x720 of the later row does not change it.
    EXPECT_EQ(madeWith, std::vector<std::string>{"640x360 cap 3840"}) << "the first row's size";
    ASSERT_EQ(router->reelList.size(), 2u);
    EXPECT_EQ(router->reelList[0].name, "a.mov");
    EXPECT_DOUBLE_EQ(router->reelList[0].startSeconds, 10);
    EXPECT_DOUBLE_EQ(router->reelList[1].startSeconds, 60);

    ASSERT_EQ(rows().size(), 1u);
    // Committed rows leave the sheet, and the bad one stays with its error so that it can be
    // corrected without importing the file again.
    EXPECT_EQ(rowNames(), std::vector<std::string>{"b.mov"});
    EXPECT_EQ(rows()[0].errorText, "Invalid timecode");
    EXPECT_TRUE(console->showBatchImport()) << "open with the row left";

    // The last committed row is described; the clock waits at the first one.
    EXPECT_EQ(console->focusedReelId(), router->reelList[1].id);
    EXPECT_EQ(model->loadedVideoName(), "c.mov");
    EXPECT_EQ(model->loadedVideoInfo()->width, 1280);
    EXPECT_EQ(model->mediaStartTC(), "01:01:00:00");
    // The loaded video's details follow c.mov, but the session format must not: the card output
    // stays tied to the first reel's size.
    EXPECT_EQ(model->sessionFormat()->width, 640) << "the first committed row's";
    EXPECT_EQ(model->reels().size(), 2u);
    EXPECT_TRUE(model->followProTools());
    const std::vector<std::string> calls = router->calls();
    // A pause for each reel would move the clock twice. There is one for the whole commit, and it
    // is the last call, at the first reel's 10 seconds.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call) { return call.starts_with("pause"); }),
              1);
    EXPECT_EQ(calls.back(), "pause " + numberText(10.0));
    // The card is started once, in the session's 640x360 and with the 40 ms offset set at the top
    // of the test.
    EXPECT_EQ(card->calls, std::vector<std::string>{"start 25.000000 640x360 offset 40.000000"});
    // The start finishes separately from the commit, and the mode description is checked once it
    // has.
    finishCardStart("1920×1080 · 25p");
    EXPECT_EQ(model->deckLinkModeDescription(), "1920×1080 · 25p");

    // The corrected row goes in; the sheet closes and the running card is left alone.
    setTimecode(0, "01:02:00:00");
    // b.mov now goes in at 120 seconds through the router that already exists. It is the last
    // committed row of this round, so it becomes the loaded video.
    confirm();
    EXPECT_EQ(router->reelList.size(), 3u);
    EXPECT_TRUE(rows().empty());
    EXPECT_FALSE(console->showBatchImport());
    EXPECT_EQ(card->calls.size(), 1u);
    EXPECT_EQ(model->loadedVideoName(), "b.mov");
}

TEST_F(ReelBatchImportTest, OfTwoOverlappingRowsTheFirstIsPlaced) {
    importAll({file("a.mov"), file("b.mov")});
    // a.mov keeps its proposed start at zero and is still running at five seconds, so b.mov
    // collides with it. Rows are placed in sheet order, which is why the first one wins.
    setTimecode(1, "00:00:05:00");
    confirm();
    const auto router = madeRouters.at(0);
    ASSERT_EQ(router->reelList.size(), 1u);
    EXPECT_EQ(router->reelList[0].name, "a.mov");
    EXPECT_EQ(rowNames(), std::vector<std::string>{"b.mov"});
    // The overlap is reported on the row, where the start can be changed, and not in an alert.
    EXPECT_EQ(rows()[0].errorText, "Overlaps another reel");
    EXPECT_EQ(model->loadedVideoName(), "a.mov");
}

TEST_F(ReelBatchImportTest, ACompositorFailureIsShownOnTheRowAndTheNextRowTriesAgain) {
    importAll({file("a.mov"), file("b.mov", playable(movieInfo(25, 1280, 720)))});
    setTimecode(1, "00:01:00:00");
    // The single failure is used up by a.mov, so the attempt for b.mov succeeds.
    compositorFailuresLeft = 1;
    confirm();
    // This list records attempts and madeRouters the successes. The second attempt takes b.mov's
    // own 1280x720, since no reel was placed before it to set the size.
    EXPECT_EQ(madeWith, (std::vector<std::string>{"640x360 cap 3840", "1280x720 cap 3840"}));
    EXPECT_FALSE(alert()) << "no alert in a batch";
    ASSERT_EQ(madeRouters.size(), 1u);
    EXPECT_EQ(madeRouters[0]->reelList.size(), 1u);
    EXPECT_EQ(model->loadedVideoName(), "b.mov");
    ASSERT_EQ(rows().size(), 1u);
    // The failed row is not tried again in the same round; it stays in the sheet for another
    // confirmation.
    EXPECT_EQ(rowNames(), std::vector<std::string>{"a.mov"});
    EXPECT_EQ(rows()[0].errorText, "GPU compositor unavailable");
}

// The first router is made on a worker: meanwhile the sheet stays, a second confirmation is not
// taken, and a cancel places nothing.
TEST_F(ReelBatchImportTest, WhileTheRouterIsMadeASecondConfirmIsIgnoredAndACancelPlacesNothing) {
    HeldWorkers workers{scheduler};
    // The flows are rebuilt to use the held workers, and this has to happen before the import so
    // that the whole batch goes through them.
    flows = std::make_unique<ReelFlows>(*model, *console, activation, flowServices(workers));
    importAll({file("a.mov"), file("b.mov")});
    setTimecode(1, "00:01:00:00");
    // Holding starts after the probing, so the rows are already there and the router's making is
    // what gets stuck.
    workers.hold();
    confirm();
    EXPECT_TRUE(madeWith.empty()) << "made on the held worker";
    EXPECT_TRUE(console->showBatchImport());
    // This confirmation arrives while the first is still waiting for its router. Taking it would
    // make a second router and commit the same rows twice.
    confirm();
    flows->cancelBatchImport();
    workers.release();
    clock.runDue();
    // The cancel does not stop the making, which still runs once released. Its result is dropped:
    // the model gets no router and no reels, and the probes are let go.
    EXPECT_EQ(madeWith.size(), 1u) << "one making for the two confirmations";
    EXPECT_FALSE(model->reelRouter());
    EXPECT_TRUE(model->reels().empty());
    EXPECT_TRUE(everyPipelineReleased());
    EXPECT_FALSE(console->showBatchImport());
}

TEST_F(ReelBatchImportTest, CancelLetsEveryProbeGoAndChangesNothing) {
    importAll({file("a.mov"), file("b.mov")});
    // This makes sure the probes are held before the cancel; without it, the release checked below
    // could pass with nothing to release.
    ASSERT_FALSE(everyPipelineReleased());
    flows->cancelBatchImport();
    EXPECT_TRUE(rows().empty());
    EXPECT_FALSE(console->showBatchImport());
    EXPECT_TRUE(everyPipelineReleased());
    EXPECT_FALSE(model->reelRouter());
    EXPECT_TRUE(model->reels().empty());
    // The reference used during probing belongs to the batch. It reaches the model with the first
    // committed row, so a cancel leaves no session format behind.
    EXPECT_FALSE(model->sessionFormat());
    EXPECT_TRUE(sentLines.empty());
}

TEST_F(ReelBatchImportTest, ASecondBatchWaitsUntilTheFirstSheetHasClosed) {
    importAll({file("a.mov"), file("b.mov")});
    importAll({file("c.mov"), file("d.mov")});
    // Two files opened means that the second batch waits before its probing, so it cannot replace
    // the rows being edited.
    EXPECT_EQ(opened.size(), 2u) << "the second batch is not probed yet";
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"a.mov", "b.mov"}));

    setTimecode(1, "00:01:00:00");
    confirm();
    // Committing both rows closes the first sheet, and the same run of the clock goes on to probe
    // the waiting batch, bringing the count to four.
    EXPECT_EQ(opened.size(), 4u);
    ASSERT_TRUE(console->showBatchImport());
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"c.mov", "d.mov"}));
    flows->cancelBatchImport();
    // The cancel applies to the second batch alone.
    EXPECT_EQ(madeRouters.at(0)->reelList.size(), 2u) << "committed reels stay";
}

TEST_F(ReelBatchImportTest, ABatchThatKeptNothingLetsTheWaitingOneRun) {
    importAll({file("a.txt"), file("b.txt")});
    importAll({file("c.mov"), file("d.mov")});
    // The text files are stopped by the gate without being opened, so an empty list also proves
    // that c.mov and d.mov have not been touched.
    EXPECT_TRUE(opened.empty()) << "waits behind the first batch's alert";
    // No sheet follows this alert, so closing it is what ends the first batch and lets the next
    // one start.
    dismissAlert();
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"c.mov", "d.mov"}));
}

TEST_F(ReelBatchImportTest, ACancelWithoutAnOpenSheetDoesNotLetTheWaitingBatchStart) {
    flows->addReelsFlow({file("a.mov"), file("b.mov")});
    flows->addReelsFlow({file("c.mov"), file("d.mov")});
    // The clock has not run yet, so neither batch has a sheet. If this cancel counted as the end
    // of the first batch, the second would start beside it and four files would be opened instead
    // of two.
    flows->cancelBatchImport();
    clock.runDue();
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"a.mov", "b.mov"}));
}

}  // namespace
}  // namespace qv::ui
