// The single-file import on virtual time, against the recording router and its factory, a
// scripted opener whose movies the tests describe, the recording card and the console's request
// slots, which the tests answer: the refusals with their log lines and alerts, the warnings that
// let the import go on, the session and format checks, the start-timecode question and its
// overlap loop, the router's making, the installation of a placed reel, the card start, and a
// console that goes while the flow waits.

#include <gtest/gtest.h>

#include <limits>

#include "tests/ui/ReelFlowsFixture.h"

namespace qv::ui {
namespace {

// Scripts a movie, starts its import, then plays the user: the test answers the alert slot and the
// question slot as the flow fills them, and reads back the log lines, router calls and card calls
// that remain. State carries over between the imports of one test: a router in the model makes the
// next file a later reel, and an unanswered question keeps the following one waiting. Loops that
// reach the question therefore cancel it before the next case, and clear the log wherever they
// compare its lines.
class ReelFlowsTest : public ReelFlowsFixture {};

// ---- Refusals ----

struct Refusal {
    const char* name;
    // Description, then a flag that makes the movie open but not decode, then the error its
    // opening gives, if any. The flag and the error each lead to a refusal of their own, worded
    // differently in the log.
    ScriptedMovie movie;
    const char* logTail;  // what follows the file's description
    // Left empty for the open failure and the undecodable picture: those two put their reason in
    // the log, and the alert keeps its general text.
    const char* why = "";  // what the alert says of the reason, when it knows it
};

// The files fail at different depths: one doesn't open, one opens but doesn't decode, and the
// others decode but lack a picture, a usable rate or a duration. The log reason tells them apart,
// while the alert keeps one title and changes its second sentence.
TEST_F(ReelFlowsTest, EachRefusalWritesItsLineShowsTheUnsupportedAlertAndPlacesNothing) {
    // A rate of 0 and one of 0.002 are refused for different reasons. 0 counts as no rate, while
    // 0.002 is a rate the log can quote but no timecode can count; infinity goes the second way
    // too.
    const std::vector<Refusal> refusals = {
        {"broken.mov",
         {movieInfo(25), false, Error{2, "Invalid data found when processing input: PATH"}},
         "illisible (Invalid data found when processing input)"},
        {"garbled.mov", {movieInfo(25), true, std::nullopt}, "indécodable (h264, 640×360)"},
        {"blank.mov",
         {movieInfo(25, 0, 360), false, std::nullopt},
         "n'est pas une vidéo (aucune image)",
         "It has no picture."},
        {"norate.mov",
         {movieInfo(0), false, std::nullopt},
         "n'est pas une vidéo (aucune cadence)",
         "Its frame rate can't be read."},
        // A media time scale of 0: no timecode counts its frames.
        {"noscale.mov",
         {movieInfo(0.002f), false, std::nullopt},
         "n'est pas une vidéo (cadence de 0.002 images par seconde, aucun timecode ne la compte)",
         "Its frame rate reads as 0.002 frames per second, which no timecode counts."},
        {"infinite.mov",
         {movieInfo(std::numeric_limits<float>::infinity()), false, std::nullopt},
         "n'est pas une vidéo (cadence de inf images par seconde, aucun timecode ne la compte)",
         "Its frame rate reads as inf frames per second, which no timecode counts."},
        {"still.mov",
         {movieInfo(25, 640, 360, 0.0), false, std::nullopt},
         "n'est pas une vidéo (aucune durée (image fixe ?))",
         "It has no duration (a still image?)."},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        ScrubDiagLog::clear();
        // A copy, because the error message below is rewritten with this run's folder and the list
        // is const.
        ScriptedMovie movie = refusal.movie;
        const QString path = folder.filePath(refusal.name);
        // Of these cases only broken.mov has an open error. Its message becomes "Invalid data
        // found when processing input: " and the full path, while the expected log tail stops
        // before the colon, so an uncut engine message fails the comparison.
        if (movie.openError) {
            // Engine errors end with the path; the log must not carry the file's name.
            movie.openError->message.replace(movie.openError->message.find("PATH"), 4,
                                             path.toStdString());
        }
        file(refusal.name, movie);
        import(path);

        EXPECT_EQ(importLines(), std::vector<std::string>{"IMPORT refusé : " + describe(path) +
                                                          " " + refusal.logTail});
        EXPECT_EQ(alert(), ReelAlertTexts::unsupportedFile(path, refusal.why));
        dismissAlert();
        // The refusal ends the flow: no second alert follows the first, and the question that an
        // accepted file would get never opens.
        EXPECT_FALSE(alert());
        EXPECT_FALSE(question());
        EXPECT_TRUE(everyPipelineReleased());
    }
    // Checked once after the loop, since the model and the list of made routers last through it: a
    // single refusal that got as far as the router would show here.
    EXPECT_TRUE(madeWith.empty());
    EXPECT_FALSE(model->reelRouter());
    EXPECT_TRUE(model->reels().empty());
    EXPECT_FALSE(model->sessionFormat());
}

// One path is absolute with no file behind it, the other is relative. Both get the same reason,
// and the opener's list stays empty, so the check comes before any opening.
TEST_F(ReelFlowsTest, APathThatCannotBeOpenedIsRefusedWithoutOpening) {
    const QString missing = folder.filePath("gone.mov");
    const QString relative = "relative.mov";
    for (const QString& path : {missing, relative}) {
        SCOPED_TRACE(path.toStdString());
        ScrubDiagLog::clear();
        import(path);
        EXPECT_EQ(importLines(),
                  std::vector<std::string>{"IMPORT refusé : " + describe(path) +
                                           " illisible (not an existing regular file)"});
        EXPECT_EQ(alertTitle(), ReelAlertTexts::unsupportedFile(path).title);
        dismissAlert();
    }
    EXPECT_TRUE(opened.empty());
}

// The movie scripted here is the default one, which other tests import without trouble, so the
// .png name is what gets it refused. Unlike the refusals above, this one leaves the alert as its
// sole trace.
TEST_F(ReelFlowsTest, TheFileGateRefusesWithoutOpeningAndWithoutALogLine) {
    const QString picture = file("poster.png");
    import(picture);
    EXPECT_EQ(alert(), ReelAlertTexts::unsupportedFile(picture));
    dismissAlert();
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(importLines().empty());
}

// ---- Warnings that let the import go on ----

TEST_F(ReelFlowsTest, AnHdrFileIsWarnedAboutThenAsked) {
    ScriptedMovie movie;
    // The rest of the default movie is importable, so HDR is the one thing the flow has to say
    // before it asks for the start.
    movie.info.isHDR = true;
    const QString path = file("hdr.mov", movie);
    import(path);
    EXPECT_EQ(alert(), ReelAlertTexts::hdrWarning(path));
    EXPECT_FALSE(question()) << "one sheet at a time: the question waits for the warning";
    dismissAlert();
    EXPECT_EQ(question(), "00:00:00:00");
}

// The card's limit concerns the output and not the file. The flow logs it, waits for the alert to
// be dismissed, then asks and places the reel as usual.
TEST_F(ReelFlowsTest, AFirstReelTheCardCannotPlayIsWarnedAboutAndStillImported) {
    card->supports = false;
    card->name = "DeckLink Mini Monitor 4K";
    const QString path = file("a.mov", {movieInfo(48), false, std::nullopt});
    import(path);
    EXPECT_EQ(alert(), ReelAlertTexts::cardFrameRateWarning(path, movieInfo(48), card->name));
    EXPECT_EQ(importLines(), std::vector<std::string>{
                                 ReelAlertTexts::cardFrameRateLogLine(movieInfo(48), card->name)});
    dismissAlert();
    answer("00:00:00:00");
    ASSERT_EQ(model->reels().size(), 1u);
}

// ---- The session check ----

struct SessionCase {
    const char* what;
    // Frames counted per timecode second, drop-frame, pull-down. So {30, true, true} is labelled
    // 29.97 DF, and {25, false, false} plain 25.
    TimecodeConvention session;
    float rate;
    // Decides the convention at 29.97: without a timecode the movie counts as drop-frame, and with
    // a ':' before the frames it counts as non-drop.
    std::optional<std::string> startTimecode;
    const char* logRates;  // empty: not blocked
};

// The whole convention is compared, not just the speed. 24 in a 48 session keeps the same time but
// numbers its frames differently, and 29.97 non-drop in a 29.97 DF session drifts apart in its
// numbering, so both are blocked.
TEST_F(ReelFlowsTest, TheSessionCheckBlocksACadenceThatCannotFollowTheSession) {
    const std::vector<SessionCase> cases = {
        {"24 into 25", {25, false, false}, 24.0f, std::nullopt, "24 \u2260 session Pro Tools 25"},
        {"29.97 without timecode counts drop-frame",
         {25, false, false},
         29.97f,
         std::nullopt,
         "29.97 DF \u2260 session Pro Tools 25"},
        {"29.97 with a non-drop timecode",
         {25, false, false},
         29.97f,
         std::string("01:00:00:00"),
         "29.97 \u2260 session Pro Tools 25"},
        {"the same time, other frames",
         {48, false, false},
         24.0f,
         std::nullopt,
         "24 \u2260 session Pro Tools 48"},
        {"a non-drop reel into a drop-frame session",
         {30, true, true},
         29.97f,
         std::string("00:00:00:00"),
         "29.97 \u2260 session Pro Tools 29.97 DF"},
        {"29.97 without timecode into a drop-frame session",
         {30, true, true},
         29.97f,
         std::nullopt,
         ""},
        {"25 into 25", {25, false, false}, 25.0f, std::nullopt, ""},
    };
    for (const SessionCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScrubDiagLog::clear();
        // The count adds up over the cases, so it goes back to zero for the check of exactly one
        // activation.
        activation.count = 0;
        model->setProToolsSessionRate(c.session);
        VideoInfo info = movieInfo(c.rate);
        info.startTimecode = c.startTimecode;
        // The same name is scripted again for each case, with the new rate and timecode.
        const QString path = file("s.mov", {info, false, std::nullopt});
        import(path);
        if (*c.logRates) {
            EXPECT_EQ(importLines(), std::vector<std::string>{"IMPORT bloqué : " + describe(path) +
                                                              " " + c.logRates});
            EXPECT_EQ(alertTitle(), "Framerate mismatch");
            EXPECT_EQ(activation.count, 1) << "the application comes forward for it";
            dismissAlert();
            EXPECT_FALSE(question());
            EXPECT_TRUE(everyPipelineReleased());
        } else {
            EXPECT_TRUE(importLines().empty());
            EXPECT_TRUE(question()) << "aligned cadences go on to the question";
            // Cancelled, so that no router is made and the next case is a first reel again. A
            // placed reel would bring in the format check of later reels.
            answer(std::nullopt);
        }
    }
    EXPECT_FALSE(model->reelRouter());
}

TEST_F(ReelFlowsTest, TheSessionAlertNamesBothConventions) {
    model->setProToolsSessionRate(TimecodeConvention{30, true, true});
    const QString path = file("reel.mov", {movieInfo(25), false, std::nullopt});
    import(path);
    EXPECT_EQ(alert(), ReelAlertTexts::sessionFrameRateBlocked(
                           path, TimecodeConvention{30, true, true}, TimecodeConvention{25}));
    // The comparison above takes both sides from the same function, so it would pass whatever the
    // wording. This fragment pins the text itself, and that the session, {30, true, true}, is the
    // one given as 29.97 DF.
    EXPECT_TRUE(alert()->message.contains("runs at 29.97 fps DF, but"));
}

// Session and movie both count 24 frames and differ only in the pull-down, {24, false, false}
// against {24, false, true}. That difference is warned about and logged, where a different count
// would be blocked.
TEST_F(ReelFlowsTest, APullDownTheHostLeftOutIsSaidOnceAndTheReelIsImported) {
    // A host that gives a 23.976 session to its plug-ins as 24 without the pull-down.
    model->setProToolsSessionRate(TimecodeConvention{24, false, false});
    const QString first = file("a.mov", {movieInfo(23.976f), false, std::nullopt});
    import(first);
    EXPECT_EQ(alert(), ReelAlertTexts::pullDownNotReported(first, TimecodeConvention{24},
                                                           TimecodeConvention{24, false, true}));
    EXPECT_EQ(importLines(), std::vector<std::string>{"IMPORT : " + describe(first) +
                                                      " 23.98, session Pro Tools 24 sans "
                                                      "pull-down annoncé"});
    dismissAlert();
    EXPECT_EQ(question(), "00:00:00:00");
    answer("00:00:00:00");
    ASSERT_EQ(model->reels().size(), 1u);

    // Cleared so that the empty check below speaks of the second file alone.
    ScrubDiagLog::clear();
    // This file has the same pull-down difference as the first one and is now a later reel. Its
    // rate equals the first reel's, so the format check has nothing to say either.
    const QString second = file("b.mov", {movieInfo(23.976f), false, std::nullopt});
    import(second);
    EXPECT_FALSE(alert()) << "said once for the session's rate";
    EXPECT_TRUE(importLines().empty());
    EXPECT_TRUE(question());
    answer(std::nullopt);
}

// Here the host is known not to tell about the pull-down, which changes both the alert and the end
// of the log line from those of the test above. The import still goes on to the question.
TEST_F(ReelFlowsTest, APullDownTheHostNeverReportsIsSaidWithoutAskingTheUserToChangeAnything) {
    struct Case {
        const char* name;
        int64_t base;
        float movieRate;
        // The 30 case needs its non-drop timecode. Without one, 29.97 counts as drop-frame, which
        // would differ from the session in more than the pull-down.
        std::optional<std::string> startTimecode;
    } cases[] = {
        {"23.976 movie, 24 session", 24, 23.976f, std::nullopt},
        {"29.97 non-drop movie, 30 session", 30, 29.97f, std::string("01:00:00:00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The base goes from 24 to 30 between the cases, and the warning is expected again for the
        // new rate. The last argument marks the pull-down as unknown, not as absent.
        model->updateSessionFrameRate(c.base, false, false, /*pullDownUnknown=*/true);
        ScrubDiagLog::clear();
        VideoInfo info = movieInfo(c.movieRate);
        info.startTimecode = c.startTimecode;
        const QString path = file(std::string(c.name) + ".mov", playable(info));
        import(path);
        const TimecodeConvention session{c.base};
        const TimecodeConvention reel{c.base, false, true};
        // An assertion that ends the test, because the next line reads through the alert and there
        // may be none.
        ASSERT_EQ(alert(), ReelAlertTexts::pullDownUnknown(path, session, reel));
        // Checked on the text itself: the expected alert is built by the function under test, so
        // advice to conform the movie or the session would slip through the comparison above.
        EXPECT_FALSE(alert()->message.contains("conform")) << alert()->message.toStdString();
        // Reel first, session second. For the 24 case this gives "23.98, session Pro Tools 24" and
        // then the part about the host.
        const std::string line = "IMPORT : " + describe(path) + " " +
                                 SessionRateCheck::label(reel) + ", session Pro Tools " +
                                 SessionRateCheck::label(session) +
                                 ", pull-down jamais annoncé par l'hôte";
        EXPECT_EQ(importLines(), std::vector<std::string>{line});
        dismissAlert();
        EXPECT_TRUE(question()) << "the import goes on";
        answer(std::nullopt);
    }
}

// The movie has both troubles, HDR and 24 against a session of 25. They come one after the other,
// and dismissing the warning leads to the block instead of the question.
TEST_F(ReelFlowsTest, HdrWarnsBeforeTheSessionCheckBlocks) {
    model->setProToolsSessionRate(TimecodeConvention{25, false, false});
    ScriptedMovie movie{movieInfo(24), false, std::nullopt};
    movie.info.isHDR = true;
    const QString path = file("hdr24.mov", movie);
    import(path);
    EXPECT_EQ(alert(), ReelAlertTexts::hdrWarning(path));
    dismissAlert();
    EXPECT_EQ(alertTitle(), "Framerate mismatch");
}

// ---- Later reels against the session format ----

TEST_F(ReelFlowsTest, ALaterReelsRateMustMatchTheFirstReelsWithinAHundredth) {
    const auto router = existingRouter(movieInfo(25));
    const QString off = file("off.mov", {movieInfo(25.01f), false, std::nullopt});
    import(off);
    EXPECT_EQ(alert(),
              ReelAlertTexts::frameRateMismatchBlocked(off, movieInfo(25.01f), movieInfo(25)));
    EXPECT_TRUE(importLines().empty()) << "this refusal writes no line";
    dismissAlert();
    EXPECT_FALSE(question());
    // With a router in place the file is opened through it, and the refusal must leave that
    // opening as the only call: no commitReel follows.
    EXPECT_EQ(router->calls(), std::vector<std::string>{"openForProbe " + off.toStdString()});

    const QString close = file("close.mov", {movieInfo(25.005f), false, std::nullopt});
    import(close);
    EXPECT_FALSE(alert());
    EXPECT_TRUE(question());
    answer(std::nullopt);
}

TEST_F(ReelFlowsTest, ALaterReelOfAnotherSizeIsWarnedAboutAndPlaced) {
    // The router comes with a 640×360 session format at 25 fps and with no reel, so the count of
    // one below is the new reel.
    const auto router = existingRouter(movieInfo(25));
    card->supports = false;  // a later reel never gets the card warning
    const QString path = file("big.mov", {movieInfo(25, 1280, 720), false, std::nullopt});
    import(path);
    // A different size gets a warning where a different rate gets a refusal: the import goes on,
    // and the session format isn't replaced by 1280×720.
    EXPECT_EQ(alert(), ReelAlertTexts::formatMismatchWarning(path, movieInfo(25, 1280, 720)));
    dismissAlert();
    answer("00:00:20:00");
    ASSERT_EQ(router->reelList.size(), 1u);
    EXPECT_EQ(model->sessionFormat()->width, 640) << "the first reel's format stays";
    EXPECT_TRUE(card->calls.empty()) << "the running card output is left alone";
}

// ---- The question ----

TEST_F(ReelFlowsTest, CancellingTheQuestionEndsWithNothingChangedAndThePipelineLetGo) {
    const QString path = file("a.mov");
    import(path);
    answer(std::nullopt);
    EXPECT_FALSE(model->reelRouter());
    EXPECT_TRUE(model->reels().empty());
    EXPECT_FALSE(model->loadedVideoName());
    EXPECT_FALSE(alert());
    // The file was opened before the question to learn its rate and timecode, so a cancelled
    // question still has a pipeline to release.
    EXPECT_TRUE(everyPipelineReleased());
}

// A timecode in the movie is offered unchanged. Otherwise the zero is written in the movie's
// convention: with ';' at 29.97, which counts as drop-frame, and with ':' at 23.976.
TEST_F(ReelFlowsTest, TheQuestionStartsFromTheMoviesOwnTimecodeElseZeroInItsConvention) {
    VideoInfo withTimecode = movieInfo(25);
    withTimecode.startTimecode = "10:00:00:00";
    const std::vector<std::pair<VideoInfo, QString>> cases = {
        {withTimecode, "10:00:00:00"},
        {movieInfo(29.97f), "00:00:00;00"},
        {movieInfo(23.976f), "00:00:00:00"},
    };
    for (const auto& [info, expected] : cases) {
        import(file("q.mov", {info, false, std::nullopt}));
        EXPECT_EQ(question(), expected);
        // The request carries the frame count that goes with the rate, 30 for 29.97 and 24 for
        // 23.976, so the sheet and the flow count the typed frames alike.
        EXPECT_EQ(console->timecodeEntryRequest()->quanta,
                  Timecode::convention(info.frameRate).quanta);
        answer(std::nullopt);
    }
}

// The refused text comes back as the next question's starting value, so the user corrects it
// instead of retyping. No router exists yet at that point; it is made once a text parses. At 25
// fps, 00:00:04:00 is 4.0 seconds.
TEST_F(ReelFlowsTest, ATextThatDoesNotParseIsAskedAgainNeverPlacedAtZero) {
    import(file("a.mov"));
    answer("soon");
    EXPECT_EQ(question(), "soon");
    EXPECT_TRUE(madeWith.empty());
    answer("00:00:04:00");
    ASSERT_EQ(model->reels().size(), 1u);
    EXPECT_DOUBLE_EQ(model->reels()[0].startSeconds, 4.0);
}

TEST_F(ReelFlowsTest, AnOverlapIsReportedAndAskedAgainWithTheRefusedText) {
    const auto router = existingRouter(movieInfo(25));
    // Covers 0 to 10 seconds: a start at 5 falls inside it, and one at 10 meets its end.
    router->reelList.push_back(
        Reel{Uuid::random(), "/r/first.mov", "first.mov", 0.0, movieInfo(25, 640, 360, 10.0)});
    const QString path = file("second.mov");
    import(path);
    answer("00:00:05:00");
    EXPECT_EQ(alert(), ReelAlertTexts::overlapFailure(path));
    dismissAlert();
    EXPECT_EQ(question(), "00:00:05:00");
    answer("00:00:10:00");  // touching the first reel's end is no overlap
    ASSERT_EQ(router->reelList.size(), 2u);
    EXPECT_EQ(model->reels().size(), 2u);
    // Call 0 is the opening. Both attempts reach the router, and its answer to the first is what
    // sends the flow back to the question; the flow reuses the opened file and doesn't open it
    // again.
    EXPECT_EQ(router->calls()[1], "commitReel second.mov 5.0 overlap");
    EXPECT_EQ(router->calls()[2], "commitReel second.mov 10.0");
}

TEST_F(ReelFlowsTest, CancellingAfterAnOverlapPlacesNothing) {
    const auto router = existingRouter(movieInfo(25));
    router->reelList.push_back(
        Reel{Uuid::random(), "/r/first.mov", "first.mov", 0.0, movieInfo(25, 640, 360, 10.0)});
    import(file("second.mov"));
    answer("00:00:05:00");
    dismissAlert();
    answer(std::nullopt);
    // The one reel is first.mov, which was there before. The failed attempt must neither add to
    // the list nor make second.mov the loaded video, and its pipeline goes when the user gives up.
    EXPECT_EQ(router->reelList.size(), 1u);
    EXPECT_FALSE(model->loadedVideoName());
    EXPECT_TRUE(everyPipelineReleased());
}

// ---- The router ----

TEST_F(ReelFlowsTest, ARouterThatCannotBeMadeIsReportedOnceAndNothingIsStored) {
    compositorFails = true;
    card->maxLongEdge = 1920;
    import(file("a.mov"));
    answer("00:00:00:00");
    // The router is asked for at the movie's size, with the card's longest edge as its cap. It is
    // asked for once: the failure isn't tried again.
    EXPECT_EQ(madeWith, std::vector<std::string>{"640x360 cap 1920"});
    EXPECT_EQ(alert(), ReelAlertTexts::compositorUnavailable());
    dismissAlert();
    EXPECT_FALSE(alert()) << "shown once";
    EXPECT_FALSE(question());
    EXPECT_FALSE(model->reelRouter());
    // The format is stored with the router, so a failure leaves the model without both, and the
    // next import is still a first reel.
    EXPECT_FALSE(model->sessionFormat());
    EXPECT_TRUE(everyPipelineReleased());
}

// No router exists when the question opens and one does when it is answered. The flow has to look
// again after the answer, or it would replace a router that another flow is using.
TEST_F(ReelFlowsTest, ARouterMadeMeanwhileByAnotherFlowIsUsed) {
    import(file("a.mov"));
    EXPECT_TRUE(question());
    auto other = std::make_shared<test::RecordingReelRouter>();
    model->setReelRouter(other);
    answer("00:00:00:00");
    EXPECT_TRUE(madeWith.empty());
    EXPECT_EQ(other->reelList.size(), 1u);
    EXPECT_EQ(model->reelRouter(), other);
}

// Making the card compositor took tens of seconds on a loaded software renderer: it runs on a
// worker, and the main thread answers the plug-in and keeps the model's timers meanwhile.
class ReelFlowsSlowCompositorTest : public ReelFlowsFixture {
protected:
    // Stands between the flows and the scheduler, so that a test can keep a worker's job back and
    // let it go later.
    HeldWorkers workers{scheduler};

    void SetUp() override {
        ReelFlowsFixture::SetUp();
        // Replaces the flows made by the base with ones whose workers can be held.
        flows = std::make_unique<ReelFlows>(*model, *console, activation, flowServices(workers));
        import(file("a.mov"));
        ASSERT_TRUE(question());
        // Held after the question has opened, so the file's own opening runs freely and the
        // router's making is the job kept back.
        workers.hold();
        answer("00:00:00:00");  // the first reel: its router is being made
    }
};

TEST_F(ReelFlowsSlowCompositorTest, TheRouterIsMadeOnAWorkerThenTheReelIsPlacedOnTheMainThread) {
    EXPECT_TRUE(madeWith.empty()) << "the router is made on a worker, not in the main flow";
    EXPECT_FALSE(model->reelRouter());
    EXPECT_FALSE(question()) << "the flow waits for its worker, not for the user";

    // Two steps: the release lets the worker's job go, and running what is due takes the flow on
    // from there to the placement and the card start.
    workers.release();
    clock.runDue();
    ASSERT_EQ(madeRouters.size(), 1u);
    EXPECT_EQ(model->reelRouter(), madeRouters[0]);
    EXPECT_EQ(madeRouters[0]->reelList.size(), 1u);
    EXPECT_EQ(card->calls.size(), 1u);
}

// The other router arrives after the flow has already sent for its own, so the check before the
// making isn't enough. The flow checks again when the worker is done, and one router is made in
// vain.
TEST_F(ReelFlowsSlowCompositorTest, ARouterPlacedByAnotherFlowMeanwhileIsUsed) {
    auto other = std::make_shared<test::RecordingReelRouter>();
    model->setReelRouter(other);
    workers.release();
    clock.runDue();
    EXPECT_EQ(madeRouters.size(), 1u);
    EXPECT_EQ(model->reelRouter(), other) << "the router made for nothing is let go";
    EXPECT_EQ(other->reelList.size(), 1u);
}

TEST_F(ReelFlowsSlowCompositorTest, AConsoleClosedMeanwhileStoresNothingAndLetsThePipelineGo) {
    // The flows were built on the console, so they go first. The worker's job is still held then,
    // and when it finishes there is nobody left to take its router.
    flows.reset();
    console.reset();
    workers.release();
    clock.runDue();
    EXPECT_FALSE(model->reelRouter());
    EXPECT_FALSE(model->sessionFormat());
    EXPECT_TRUE(everyPipelineReleased());
}

// Two first imports at once: the second question waits behind the first; once the first reel
// is placed, the second follows it as a later reel (checked against its format, no pause of the
// clock, no second card start).
TEST_F(ReelFlowsTest, AnImportWaitingWhileTheFirstReelIsPlacedFollowsItAsALaterReel) {
    import(file("a.mov"));
    const QString other = file("b.mov", {movieInfo(24), false, std::nullopt});
    import(other);
    // Answers the question for a.mov. The one for b.mov opens after it, and the next answer is for
    // that.
    answer("00:00:00:00");
    ASSERT_EQ(madeRouters.size(), 1u);
    const auto router = madeRouters[0];
    ASSERT_EQ(router->reelList.size(), 1u);
    ASSERT_EQ(card->calls.size(), 1u);

    // The first reel's own pause is in the list by now; cleared, so that a pause found below could
    // only come from a later import.
    router->clearCalls();
    // b.mov was opened when there was no session format to compare with. Its 24 fps can be refused
    // only by a check made again after its answer, against the 25 fps that a.mov has brought in.
    answer("00:01:00:00");
    EXPECT_EQ(alert(),
              ReelAlertTexts::frameRateMismatchBlocked(other, movieInfo(24), movieInfo(25)));
    dismissAlert();
    EXPECT_EQ(router->reelList.size(), 1u) << "the 24 fps movie is not placed";
    EXPECT_EQ(madeRouters.size(), 1u);
    EXPECT_EQ(card->calls.size(), 1u) << "the first reel's card start is still out";

    const QString same = file("c.mov");
    import(same);
    answer("00:02:00:00");
    EXPECT_EQ(router->reelList.size(), 2u);
    for (const std::string& call : router->calls())
        EXPECT_FALSE(call.starts_with("pause")) << "only the first reel pauses the clock";
    EXPECT_EQ(card->calls.size(), 1u);
    // The card answers after c.mov was placed. The start made for the first reel still counts, and
    // its description is stored.
    finishCardStart("640×360 · 25p");
    EXPECT_EQ(model->deckLinkModeDescription(), "640×360 · 25p");
}

// ---- Installing the placed reel ----

TEST_F(ReelFlowsTest, TheFirstReelIsInstalledInOrderThenTheClockPausesAndTheCardStarts) {
    model->setPreviewOutputOffsetMs(20);
    model->setCardOutputOffsetMs(40);
    WaveformViewModelTestAccess::setEditOriginSeconds(*model, 3600);
    std::vector<std::string> events;
    // Context of the connections, declared after the list and so destroyed before it. The model
    // outlives the test body, and a signal sent during its teardown would otherwise write to a
    // list that is gone.
    QObject watching;
    const auto note = [&events](const char* what) {
        return [&events, what] { events.push_back(what); };
    };
    QObject::connect(model.get(), &Model::reelsChanged, &watching, note("reels"));
    QObject::connect(console.get(), &ConsoleSharedState::focusedReelIdChanged, &watching,
                     note("focus"));
    QObject::connect(model.get(), &Model::loadedVideoNameChanged, &watching, note("name"));
    QObject::connect(model.get(), &Model::loadedVideoInfoChanged, &watching, note("info"));
    QObject::connect(model.get(), &Model::sessionFormatChanged, &watching, note("format"));
    QObject::connect(model.get(), &Model::mediaStartTCChanged, &watching, note("startTC"));
    QObject::connect(model.get(), &Model::followProToolsChanged, &watching, note("follow"));
    QObject::connect(console.get(), &ConsoleSharedState::timecodeConventionChanged, &watching,
                     note("convention"));

    const QString path = file("a.mov", {movieInfo(29.97f, 1920, 1080), false, std::nullopt});
    import(path);
    answer("01:00:10;00");
    ASSERT_EQ(madeRouters.size(), 1u);
    const auto router = madeRouters[0];
    ASSERT_EQ(router->reelList.size(), 1u);
    const Reel reel = router->reelList[0];
    // Reel starts count from the edit origin. The entered text is about 3610 seconds on the
    // session's timecode, so the reel starts about 10 seconds in.
    const double start = *Timecode::parse("01:00:10;00", 30, true) - 3600;
    EXPECT_DOUBLE_EQ(reel.startSeconds, start);

    const std::vector<std::string> installed = {"reels",  "focus",   "name",   "info",
                                                "format", "startTC", "follow", "convention"};
    // Later steps may send some of these signals again, so only the first eight are compared.
    // Having at least eight also makes the range below valid.
    ASSERT_GE(events.size(), installed.size());
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 8), installed);
    EXPECT_EQ(model->reelRouter(), router);
    EXPECT_EQ(model->reels().size(), 1u);
    EXPECT_EQ(console->focusedReelId(), reel.id);
    EXPECT_EQ(model->loadedVideoName(), "a.mov");
    EXPECT_EQ(model->sessionFormat()->width, 1920);
    EXPECT_EQ(model->mediaStartTC(), "01:00:10;00");
    EXPECT_TRUE(model->followProTools());
    EXPECT_EQ(console->tcQuanta(), 30);
    EXPECT_TRUE(console->tcDropFrame()) << "from the ';' of the entered text";
    EXPECT_TRUE(console->tcPullDown());

    // Stored, the hold evaluated again (no hold), the preview offset, then the placement.
    const std::vector<std::string> calls = router->calls();
    // Three calls are checked from the front and three from the back; with six or more the two
    // groups can't overlap. What comes between them is left open.
    ASSERT_GE(calls.size(), 6u);
    EXPECT_EQ(calls[0], "setTransportHeld false");
    EXPECT_EQ(calls[1], "setPreviewOutputOffsetMs 20.0");
    EXPECT_EQ(calls[2], "commitReel a.mov " + numberText(start));
    EXPECT_EQ(calls[calls.size() - 3], "setParams");
    EXPECT_EQ(calls[calls.size() - 2],
              "setWaveformSpan " + numberText(model->pastSeconds() + model->lookaheadSeconds()));
    // The last call puts the clock on the reel's first frame, with the origin already taken off.
    EXPECT_EQ(calls.back(), "pause " + numberText(start));

    // 29.97 isn't exact as a float and prints as 29.969999 with six decimals. The offset is the
    // card's 40, not the preview's 20.
    EXPECT_EQ(card->calls, std::vector<std::string>{"start 29.969999 1920x1080 offset 40.000000"});
    EXPECT_EQ(card->startedRouter, router);
    EXPECT_FALSE(model->deckLinkModeDescription()) << "stored when the card answers";
    finishCardStart("1920×1080 · 29.97p");
    EXPECT_EQ(model->deckLinkModeDescription(), "1920×1080 · 29.97p");
    EXPECT_FALSE(everyPipelineReleased()) << "the placed reel's pipeline is the router's";
}

// The movie has no timecode, so the question proposes a ';', and the user types a ':' instead. The
// text decides drop-frame, while the count of 30 and the pull-down still come from the rate.
TEST_F(ReelFlowsTest, TheTimecodeConventionFollowsTheEnteredTextsSeparator) {
    import(file("a.mov", {movieInfo(29.97f), false, std::nullopt}));
    answer("00:00:10:00");
    EXPECT_EQ(console->tcQuanta(), 30);
    EXPECT_FALSE(console->tcDropFrame());
    EXPECT_TRUE(console->tcPullDown());
    EXPECT_EQ(model->mediaStartTC(), "00:00:10:00");
}

// For a first reel the calls end with a pause; here they end with the waveform span, so the clock
// stays where the user has it.
TEST_F(ReelFlowsTest, ALaterReelNeitherPausesTheClockNorRestartsARunningCard) {
    const auto router = existingRouter(movieInfo(25));
    import(file("b.mov"));
    answer("00:01:00:00");
    const std::vector<std::string> calls = router->calls();
    EXPECT_EQ(calls.back(),
              "setWaveformSpan " + numberText(model->pastSeconds() + model->lookaheadSeconds()));
    EXPECT_TRUE(card->calls.empty());
    EXPECT_EQ(model->loadedVideoName(), "b.mov");
}

TEST_F(ReelFlowsTest, ACardThatDidNotStartIsTriedAgainByTheNextImport) {
    import(file("a.mov"));
    answer("00:00:00:00");
    // No description means that the card didn't start. With none stored, the next import starts
    // the card again, later reel or not.
    finishCardStart(std::nullopt);
    EXPECT_FALSE(model->deckLinkModeDescription());
    import(file("b.mov"));
    answer("00:00:20:00");
    EXPECT_EQ(card->calls.size(), 2u);
    finishCardStart("1920×1080 · 25p");
}

TEST_F(ReelFlowsTest, ANewVersionOfALearnedReelGetsTheNoticeWithGotIt) {
    model->loadPluginCache(std::vector<float>(10, 0.1f), 100.0, 10.0, 1);
    // The name given here is the one the notice shows. The new file goes in at 10 seconds, where
    // the removed reel began.
    model->noteReelRemoved(10.0, 12.0, "R1 v1.mov");
    import(file("R1 v2.mov"));
    answer("00:00:10:00");
    EXPECT_EQ(alert(), ReelAlertTexts::reelVersionOverLearned("R1 v1.mov"));
    EXPECT_EQ(alert()->okLabel, "Got it");
    EXPECT_TRUE(card->calls.empty()) << "the rest of the installation waits for the notice";
    dismissAlert();
    // Dismissing the notice lets the waiting flow go on to the card start. The reel was already
    // placed by then.
    EXPECT_EQ(card->calls.size(), 1u);
    finishCardStart("1920×1080 · 25p");
}

// ---- The console going ----

TEST_F(ReelFlowsTest, AConsoleClosedWhileTheQuestionIsOpenEndsTheFlowWithNothingChanged) {
    import(file("a.mov"));
    ASSERT_TRUE(question());
    // The flows go before the console they were built on, while a flow is still waiting in the
    // question.
    flows.reset();
    console.reset();  // answers the question with no timecode
    clock.runDue();
    EXPECT_FALSE(model->reelRouter());
    EXPECT_TRUE(model->reels().empty());
    EXPECT_TRUE(madeWith.empty());
    EXPECT_TRUE(everyPipelineReleased());
}

// Here the flows stay and only the console goes. The wait for the warning ends without a user's
// answer, and the flow must not take that as leave to ask its question.
TEST_F(ReelFlowsTest, AConsoleClosedDuringAWarningEndsTheFlowBeforeTheQuestion) {
    ScriptedMovie movie;
    movie.info.isHDR = true;
    import(file("hdr.mov", movie));
    ASSERT_TRUE(alert());
    console.reset();
    clock.runDue();
    EXPECT_TRUE(everyPipelineReleased());
    EXPECT_FALSE(model->reelRouter());
}

}  // namespace
}  // namespace qv::ui
