// The single-file import with the real pieces around it, on virtual time: the generated test
// movies opened by the engine, the real reel router made by the import, and the card manager on
// a simulated card. The refusal files each fail the way pinned here.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/decklink/DeckLinkManager.h"
#include "app/link/PluginLines.h"
#include "app/ui/console/ProConsoleController.h"
#include "app/ui/reels/ReelFlows.h"
#include "app/ui/reels/RelinkFolderIndex.h"
#include "engine/ScrubDiagLog.h"
#include "engine/SharedGl.h"
#include "engine/base/EngineSettings.h"
#include "tests/decklink/CardTestSupport.h"
#include "tests/fakes/RecordingAppActivation.h"
#include "tests/support/Fixtures.h"
#include "tests/ui/ConsoleFixture.h"

namespace qv::ui {
namespace {

// Runs whole imports against generated movies, a real router and a simulated card. A test starts a
// flow, moves virtual time until a sheet opens, answers it by its id, then waits for the state it
// expects. Nothing happens unless the clock is run, so each wait has a condition and an end. The
// settings, the card runtime and the log are shared by the process, so they are set up afresh for
// each test.
class ReelImportTest : public test::ConsoleFixture {
protected:
    test::RecordingAppActivation activation;
    std::unique_ptr<ReelFlows> flows;

    void SetUp() override {
        // Diagnostic logging is switched on in a store that lives in memory, because the tests
        // read the log file back to check the import lines.
        auto settings = std::make_shared<InMemorySettings>();
        settings->set(kDiagnosticLoggingEnabledKey, true);
        EngineSettings::install(settings);
        ScrubDiagLog::clear();
        ASSERT_TRUE(SharedGl::available()) << "no EGL display with OpenGL ES 3.0";
        ASSERT_TRUE(std::filesystem::exists(test::fixturePath("h264_25.mp4")))
            << "made by the ctest fixture movies";
        installCardRuntime(std::make_shared<card::SimulatedCardRuntime>(
            std::vector<card::SimulatedDeviceSpec>{test::smallDevice()},
            card::CardPacing::stepped));
        // Set before the console is built, so that the model gets a real card manager running on
        // the simulated card and the virtual clock.
        cardMaker = [this] { return std::make_unique<DeckLinkManager>(main, scheduler, clock); };
        buildConsole();
        // Only the scheduler is given. The other services keep their defaults, so the engine opens
        // the movies and the flow makes a real router.
        ReelFlows::Services services;
        services.scheduler = &scheduler;
        flows = std::make_unique<ReelFlows>(*model, *shared, activation, std::move(services));
    }
    // Also runs when an assertion has stopped SetUp early, so the model may not exist yet. The
    // flows go before the console and the model they refer to.
    void TearDown() override {
        flows.reset();
        controller.reset();
        // The card's close runs on its teardown queue, which a virtual clock runs only when asked:
        // stopped here, before the model ends the card and its queue with it.
        if (model) model->deckLinkManager().stop();
        // Needed on both sides of the model's end: first for the work the card's stop has queued,
        // then for what the model leaves behind.
        settle();
        model.reset();
        settle();
        // The runtime and the settings outlive the fixture, so they are put back for the next
        // test.
        installCardRuntime(nullptr);
        EngineSettings::install(std::make_shared<InMemorySettings>());
    }

    // Runs what is due, then moves virtual time on a little at a time until `done` holds.
    bool settleUntil(const std::function<bool()>& done) {
        // At most 400 steps of 5 ms, two seconds of virtual time. Work already due runs before
        // each check, so a condition that needs no waiting holds without moving the clock.
        for (int step = 0; step < 400; ++step) {
            clock.runDue();
            if (done()) return true;
            clock.advance(5'000'000);
        }
        // The last advance is followed by no check in the loop, so the condition is tried once
        // more.
        return done();
    }
    void settle() { clock.runDue(); }

    // Returns when an alert or a question is open, and also when the two virtual seconds have
    // passed with neither. The result isn't checked here, so the test must look at which one it
    // got.
    void import(const std::string& path) {
        flows->addReelFlow(QString::fromStdString(path));
        settleUntil(
            [this] { return shared->reelAlertRequest() || shared->timecodeEntryRequest(); });
    }
    QString alertTitle() const {
        // An empty title stands for no alert, so a test can check for its absence with a plain
        // comparison.
        return shared->reelAlertRequest() ? shared->reelAlertRequest()->title : QString();
    }
    void dismissAlert() {
        // A failed assertion leaves this helper, not the test that called it.
        ASSERT_NE(shared->reelAlertRequest(), nullptr);
        shared->answerReelAlert(shared->reelAlertRequest()->id);
        // Another alert or the question may follow. When the dismissed alert was the end of the
        // flow, neither comes and the wait runs its full length.
        settleUntil(
            [this] { return shared->reelAlertRequest() || shared->timecodeEntryRequest(); });
    }
    // Doesn't wait afterwards: what follows an answer depends on the test, and the router and the
    // card each take their own time.
    void answer(const QString& text) {
        ASSERT_NE(shared->timecodeEntryRequest(), nullptr);
        shared->answerTimecodeEntry(shared->timecodeEntryRequest()->id, text);
    }

    static std::vector<std::string> logLines() {
        std::vector<std::string> lines;
        std::ifstream in(ScrubDiagLog::path());
        // The twelve characters of the time and the space after them are cut, so lines compare
        // whatever the hour. A line no longer than that becomes empty, since substr would throw
        // past the end.
        for (std::string line; std::getline(in, line);)
            lines.push_back(line.size() > 13 ? line.substr(13) : std::string());  // "HH:mm:ss.SSS "
        return lines;
    }
    // The import lines, without the card manager's own.
    static std::vector<std::string> importLines() {
        std::vector<std::string> lines;
        for (const std::string& line : logLines())
            if (line.starts_with("IMPORT ")) lines.push_back(line);
        return lines;
    }
};

// At 25 fps, 00:00:12:10 is 12 seconds and 10 frames of 0.04, so the reel starts at 12.4. The test
// waits for the card's mode, which comes after the placement, before it looks at the reel.
TEST_F(ReelImportTest, AMovieIsPlacedAtTheEnteredTimecodeAndTheCardStarts) {
    const std::string path = test::fixturePath("h264_25.mp4");
    import(path);
    ASSERT_NE(shared->timecodeEntryRequest(), nullptr);
    EXPECT_EQ(shared->timecodeEntryRequest()->defaultValue, "00:00:00:00");
    answer("00:00:12:10");
    ASSERT_TRUE(settleUntil([this] { return model->deckLinkModeDescription().has_value(); }))
        << "the card output did not start";

    ASSERT_TRUE(model->reelRouter());
    ASSERT_EQ(model->reels().size(), 1u);
    const Reel& reel = model->reels()[0];
    EXPECT_EQ(reel.path, path);
    EXPECT_EQ(reel.name, "h264_25.mp4");
    EXPECT_DOUBLE_EQ(reel.startSeconds, 12.4);
    // The tolerance is a little more than one frame at 25 fps, for the way a container counts its
    // last frame.
    EXPECT_NEAR(reel.durationSeconds(), 3.0, 0.05);
    EXPECT_EQ(model->reelRouter()->reels().size(), 1u);
    EXPECT_EQ(model->sessionFormat()->width, 640);
    EXPECT_EQ(model->loadedVideoName(), "h264_25.mp4");
    EXPECT_EQ(shared->tcQuanta(), 25);
    EXPECT_FALSE(model->reelRouter()->isPlaying());
    EXPECT_DOUBLE_EQ(model->reelRouter()->currentPTPosition(uint64_t(clock.nowNs())), 12.4)
        << "the session clock waits at the reel's first frame";
    EXPECT_TRUE(importLines().empty());
}

TEST_F(ReelImportTest, A24FpsMovieIsBlockedAgainstA25FpsSession) {
    model->setProToolsSessionRate(TimecodeConvention{25, false, false});
    const std::string path = test::fixturePath("h264_24.mp4");
    import(path);
    EXPECT_EQ(alertTitle(), "Framerate mismatch");
    // The reel's 24 is what the engine read from the file, not a scripted value, and the session
    // is the one set above.
    EXPECT_EQ(importLines(), std::vector<std::string>{
                                 "IMPORT bloqué : " + logDescription(QString::fromStdString(path)) +
                                 " 24 \u2260 session Pro Tools 25"});
    dismissAlert();
    EXPECT_FALSE(model->reelRouter());
}

TEST_F(ReelImportTest, AnHdrMovieIsWarnedAboutThenImported) {
    import(test::fixturePath("h264_25_pq.mkv"));
    EXPECT_EQ(alertTitle(), "\u201Ch264_25_pq.mkv\u201D is HDR");
    // The warning is all that HDR brings: the same flow then asks, places the reel and starts the
    // card.
    dismissAlert();
    answer("00:00:00:00");
    ASSERT_TRUE(settleUntil([this] { return model->deckLinkModeDescription().has_value(); }));
    EXPECT_EQ(model->reels().size(), 1u);
}

TEST_F(ReelImportTest, ALaterReelWithinAHundredthOfTheFirstsRateIsTaken) {
    // The simulated card has no 24p mode: the first reel is warned about, placed, and the card
    // stays off.
    import(test::fixturePath("h264_24.mp4"));
    // Asserted first, because the expected title below reads through the name.
    ASSERT_TRUE(model->deckLinkManager().deviceName());
    EXPECT_EQ(alertTitle(), "\u201Ch264_24.mp4\u201D won't play out to " +
                                QString::fromStdString(*model->deckLinkManager().deviceName()));
    dismissAlert();
    answer("00:00:00:00");
    // Waits for the reel and not for the card's mode, which wouldn't come here.
    ASSERT_TRUE(settleUntil([this] { return model->reels().size() == 1; }));
    import(test::fixturePath("h264_24005.mp4"));
    EXPECT_EQ(alertTitle(), QString()) << "no refusal, no warning";
    answer("00:00:10:00");
    ASSERT_TRUE(settleUntil([this] { return model->reels().size() == 2; }));
    EXPECT_DOUBLE_EQ(model->reels()[1].startSeconds, 10.0);
}

TEST_F(ReelImportTest, EachRefusalFileGivesItsReason) {
    struct Case {
        const char* name;
        std::string reason;
    };
    // The first three fail while being opened, so the log calls them unreadable and quotes the
    // engine's own sentence. The still image opens and decodes, and is refused for its missing
    // duration.
    const std::vector<Case> cases = {
        {"not_a_movie.mp4",
         "illisible (FFmpeg couldn't open the file: Invalid data found when processing input.)"},
        {"audio_only.mp4", "illisible (FFmpeg found no decodable video stream in the file.)"},
        // The decoder's opening already tries the first picture.
        {"truncated.mp4",
         "illisible (No picture could be decoded from the movie: the file may be damaged.)"},
        {"still_image.mov", "n'est pas une vidéo (aucune durée (image fixe ?))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrubDiagLog::clear();
        const std::string path = test::fixturePath(c.name);
        import(path);
        // The title is the same for the four files; the reason is told apart in the log.
        EXPECT_EQ(alertTitle(), QStringLiteral("Can't import \u201C") + c.name + u'\u201D');
        const std::vector<std::string> lines = importLines();
        EXPECT_EQ(lines, std::vector<std::string>{
                             "IMPORT refusé : " + logDescription(QString::fromStdString(path)) +
                             " " + c.reason});
        dismissAlert();
    }
    EXPECT_FALSE(model->reelRouter());
}

// The file is really written to disk, so this refusal can't be the missing-file one, which would
// leave a log line.
TEST_F(ReelImportTest, APictureIsRefusedByItsNameWithoutALogLine) {
    QTemporaryDir folder;
    const QString picture = folder.filePath("poster.png");
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x89PNG\r\n\x1a\n");
    file.close();
    import(picture.toStdString());
    EXPECT_EQ(alertTitle(), "Can't import \u201Cposter.png\u201D");
    EXPECT_TRUE(importLines().empty());
    dismissAlert();
}

// The first readable movie sets the measure for the batch: 25 fps and 640 wide. The 24 fps file is
// dropped against it, the 720p one stays with a mark, and the unreadable one is reported in the
// same alert as the dropped one.
TEST_F(ReelImportTest, ABatchOfMoviesIsProbedOfferedAndImported) {
    const std::vector<QString> paths = {
        QString::fromStdString(test::fixturePath("h264_25.mp4")),
        QString::fromStdString(test::fixturePath("h264_24.mp4")),
        QString::fromStdString(test::fixturePath("not_a_movie.mp4")),
        QString::fromStdString(test::fixturePath("h264_720p_25.mp4"))};
    flows->addReelsFlow(paths);
    ASSERT_TRUE(settleUntil([this] { return shared->reelAlertRequest() != nullptr; }));
    const ReelAlertRequest& request = *shared->reelAlertRequest();
    EXPECT_EQ(request.title, "2 files weren\u2019t imported");
    ASSERT_TRUE(request.items);
    ASSERT_EQ(request.items->size(), 2u);
    EXPECT_EQ((*request.items)[0].name, "h264_24.mp4");
    EXPECT_EQ((*request.items)[0].detail, "Framerate is 24 fps. The first reel loaded is 25 fps.");
    EXPECT_EQ((*request.items)[1].name, "not_a_movie.mp4");
    EXPECT_EQ((*request.items)[1].detail, "Not a video Quorvelle Pro can read");
    // The sheet with the remaining rows opens once the alert about the refused files is answered.
    shared->answerReelAlert(request.id);
    ASSERT_TRUE(settleUntil([this] { return shared->showBatchImport(); }));

    // A copy: the edit below reaches the sheet only when the rows are set again.
    std::vector<BatchImportRow> rows = shared->batchImportRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].url.fileName(), "h264_25.mp4");
    EXPECT_FALSE(rows[0].resolutionMismatch);
    EXPECT_EQ(rows[1].url.fileName(), "h264_720p_25.mp4");
    EXPECT_TRUE(rows[1].resolutionMismatch);
    EXPECT_EQ(rows[0].tcText, "00:00:00:00");
    // The first movie lasts about 3 seconds from zero, so a start at 10 leaves the two apart.
    rows[1].tcText = "00:00:10:00";
    shared->setBatchImportRows(std::move(rows));
    flows->confirmBatchImport();
    // The card compositor is made on a worker: the sheet closes once the rows are placed.
    EXPECT_TRUE(settleUntil([this] { return !shared->showBatchImport(); }));
    ASSERT_TRUE(settleUntil([this] { return model->deckLinkModeDescription().has_value(); }))
        << "the card output did not start";
    ASSERT_EQ(model->reels().size(), 2u);
    EXPECT_DOUBLE_EQ(model->reels()[1].startSeconds, 10.0);
    // The loaded name is that of the last row placed, while the format and the clock stay with the
    // first: 640 wide, waiting at 0 and not at 10.
    EXPECT_EQ(model->loadedVideoName(), "h264_720p_25.mp4");
    EXPECT_EQ(model->sessionFormat()->width, 640);
    EXPECT_DOUBLE_EQ(model->reelRouter()->currentPTPosition(uint64_t(clock.nowNs())), 0.0);
}

TEST_F(ReelImportTest, ARestoreWithAMissingFilePlacesTheOtherAndKeepsTheMissingOneListed) {
    std::vector<std::string> sent;
    model->sendToPlugin = [&sent](const std::string& line) { sent.push_back(line); };
    QTemporaryDir folder;
    const std::string movie = test::fixturePath("h264_25.mp4");
    const std::string missing = folder.filePath("moved.mp4").toStdString();
    // Path, start and duration in seconds, as the session saved them. The second file was never
    // created.
    flows->restoreReelsFromSession({{movie, 4, 3}, {missing, 20, 5}});
    ASSERT_TRUE(settleUntil([this] { return !model->restoringReelsGeneration(); }))
        << "the restore did not end";

    // The missing file holds up neither the other reel nor the card. It is listed apart with its
    // saved start and length, 20 and 5, as there is no file to measure.
    ASSERT_EQ(model->reels().size(), 1u);
    EXPECT_EQ(model->reels()[0].path, movie);
    EXPECT_DOUBLE_EQ(model->reels()[0].startSeconds, 4.0);
    EXPECT_TRUE(model->deckLinkModeDescription());
    EXPECT_EQ(model->unresolvedReels(),
              (std::vector<WaveformViewModel::UnresolvedReel>{
                  {missing, 20, 5, WaveformViewModel::UnresolvedReel::Reason::missing, {}}}));
    // The placed reel is sent with its measured length and not the saved 3. The missing one stays
    // in the list with its saved values, or the session would lose it.
    const std::vector<SavedReelEntry> expected = {{movie, 4, model->reels()[0].durationSeconds()},
                                                  {missing, 20, 5}};
    std::vector<std::string> reelLines;
    for (const std::string& line : sent)
        if (line.find("\"reels_changed\"") != std::string::npos) reelLines.push_back(line);
    // Exactly one such line for the whole restore, so the plug-in never hears of a list with just
    // one of the two reels.
    EXPECT_EQ(reelLines, std::vector<std::string>{*pluginlines::reelsChanged(expected)});
}

}  // namespace
}  // namespace qv::ui
