// Rebuilding the timeline from a session's reel list on virtual time, against the recording
// router and its factory, the scripted opener and the recording card: the unloading at the
// start, the placing at the saved starts, the unresolved reels and their reasons, the card
// retried by each placed reel, the one list sent at the end, and a restore overtaken by a newer
// one.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/link/PluginLines.h"
#include "engine/base/NumberText.h"
#include "tests/ui/ReelFlowsFixture.h"

namespace qv::ui {
namespace {

using Unresolved = Model::UnresolvedReel;
using Reason = Unresolved::Reason;

// Hands saved reel lists to the restore and checks what reaches the model, the router, the card
// and the plug-in. Entries are opened and placed at their saved starts; those that fail become
// unresolved reels with a reason, and one list is sent when the run ends. The first placed reel
// asks for the card and the rest wait for the answer, so a test calls restore() and then
// finishCardStart() before it looks at the outcome. Routers, card calls, openings and sent lines
// are recorded, and the tests count them to catch work done twice.
class ReelRestoreTest : public ReelFlowsFixture {
protected:
    // Overriding hides the base version from the test framework, so it is called here by hand,
    // ahead of the capture.
    void SetUp() override {
        ReelFlowsFixture::SetUp();
        captureLines();
    }
    // The card starts, without the stop of the unloading.
    std::vector<std::string> cardStarts() const {
        std::vector<std::string> starts;
        std::copy_if(card->calls.begin(), card->calls.end(), std::back_inserter(starts),
                     [](const std::string& call) { return call.starts_with("start"); });
        return starts;
    }
    // The default of 10 seconds matters to the spacing: starts 20 apart leave gaps, while 70 and
    // 75 overlap.
    SavedReelEntry entry(const QString& path, double start, double duration = 10) {
        return SavedReelEntry{path.toStdString(), start, duration};
    }
    // Builds the path without creating anything, so the restore finds no file there.
    std::string missingPath(const char* name) const {
        return folder.filePath(QString::fromLatin1(name)).toStdString();
    }
    // Runs as far as the first wait for the card. The later entries follow once a test answers
    // with finishCardStart().
    void restore(const std::vector<SavedReelEntry>& entries) {
        flows->restoreReelsFromSession(entries);
        clock.runDue();
    }
    std::vector<std::string> reelsSent() const {
        std::vector<std::string> lines;
        std::copy_if(sentLines.begin(), sentLines.end(), std::back_inserter(lines),
                     [](const std::string& line) {
                         // Other messages to the plug-in are captured as well; this picks out the
                         // reel lists by their message name.
                         return line.find("\"reels_changed\"") != std::string::npos;
                     });
        return lines;
    }
    // Expected lines come from the program's own encoder, so the tests check which reels are sent
    // and how often, not the wording of the message.
    static std::string listLine(const std::vector<SavedReelEntry>& entries) {
        return pluginlines::reelsChanged(entries).value_or("");
    }
    std::vector<std::string> placedNames() const {
        std::vector<std::string> names;
        for (const Reel& reel : model->reels()) names.push_back(reel.name);
        return names;
    }
};

TEST_F(ReelRestoreTest, AnEmptyListUnloadsEverythingAndSendsAnEmptyListAtOnce) {
    restore({entry(file("a.mov"), 0)});
    finishCardStart("1920×1080 · 25p");
    // Held here so that its reel list can still be read after the model has let go of it.
    const auto router = madeRouters.at(0);
    const Uuid placed = router->reelList.at(0).id;
    console->setExpandedReelIds({placed});
    // An unresolved reel noted by hand, under a restore generation that is begun here and left
    // open. The empty restore has to clear the row and close the generation too.
    model->noteUnresolvedReel(SavedReelEntry{missingPath("gone.mov"), 50, 5}, Reason::missing,
                              model->beginReelsRestore());
    // Forgets what the setup sent and logged, so the lines checked below come from the empty
    // restore.
    sentLines.clear();
    ScrubDiagLog::clear();

    // Called without running the clock: the whole unloading, the sent list included, has to be
    // done when the call returns.
    flows->restoreReelsFromSession({});
    EXPECT_EQ(importLines(),
              std::vector<std::string>{"restoreReelsFromSession : 0 entrée(s) demandée(s) "
                                       "(bobines actuelles : 1)"});
    EXPECT_TRUE(router->reelList.empty()) << "removed from the router";
    EXPECT_TRUE(model->reels().empty());
    EXPECT_FALSE(model->reelRouter());
    EXPECT_FALSE(model->sessionFormat());
    EXPECT_FALSE(model->loadedVideoName());
    EXPECT_FALSE(model->loadedVideoInfo());
    EXPECT_FALSE(model->mediaStartTC());
    EXPECT_FALSE(model->deckLinkModeDescription());
    EXPECT_FALSE(console->focusedReelId());
    EXPECT_TRUE(console->expandedReelIds().empty());
    EXPECT_TRUE(model->unresolvedReels().empty());
    EXPECT_FALSE(model->restoringReelsGeneration());
    // One line with an empty list, so the plug-in learns that nothing is left.
    EXPECT_EQ(reelsSent(), std::vector<std::string>{listLine({})});
}

TEST_F(ReelRestoreTest, ASetIsPlacedAtItsStartsPausedAtTheFirstAndSentOnceAtTheEnd) {
    // Comes back in the card's start call below as "offset 40.000000".
    model->setCardOutputOffsetMs(40);
    // 3600 seconds is one hour, so a reel at 40 seconds starts at timecode 01:00:40:00.
    WaveformViewModelTestAccess::setEditOriginSeconds(*model, 3600);
    const std::vector<SavedReelEntry> entries = {
        entry(file("r1.mov", playable(movieInfo(24, 1920, 1080))), 0),
        entry(file("r2.mov", playable(movieInfo(24, 1920, 1080))), 20),
        entry(file("r3.mov", playable(movieInfo(24, 1920, 1080))), 40)};
    restore(entries);
    // One router for all three reels, with the size of the first.
    EXPECT_EQ(madeWith, std::vector<std::string>{"1920x1080 cap 3840"});
    EXPECT_EQ(cardStarts(), std::vector<std::string>{"start 24.000000 1920x1080 offset 40.000000"});
    // The second and third reels are not placed until the card's start has been answered.
    EXPECT_EQ(placedNames(), std::vector<std::string>{"r1.mov"}) << "waits for the card";
    EXPECT_TRUE(reelsSent().empty()) << "nothing sent while restoring";
    finishCardStart("1920×1080 · 24p");

    EXPECT_EQ(placedNames(), (std::vector<std::string>{"r1.mov", "r2.mov", "r3.mov"}));
    EXPECT_EQ(cardStarts().size(), 1u) << "started once";
    const auto router = madeRouters.at(0);
    const std::vector<std::string> calls = router->calls();
    // A single pause in the whole run, at the first reel's start of 0: the later reels must not
    // move the position.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call) { return call.starts_with("pause"); }),
              1);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "pause " + numberText(0.0)), calls.end());
    // The last placed reel is described.
    EXPECT_EQ(console->focusedReelId(), router->reelList.at(2).id);
    EXPECT_EQ(model->loadedVideoName(), "r3.mov");
    // The third reel's start of 40 seconds on top of the one-hour origin.
    EXPECT_EQ(model->mediaStartTC(), "01:00:40:00");
    EXPECT_EQ(console->tcQuanta(), 24);
    EXPECT_TRUE(model->followProTools());
    EXPECT_EQ(model->sessionFormat()->frameRate, 24);
    EXPECT_EQ(model->deckLinkModeDescription(), "1920×1080 · 24p");
    EXPECT_TRUE(model->unresolvedReels().empty());
    // Equal to the list that was restored: loading a session leaves its reel list unchanged.
    EXPECT_EQ(reelsSent(), std::vector<std::string>{listLine(entries)});
}

TEST_F(ReelRestoreTest, EntriesThatCannotBeReopenedBecomeUnresolvedReels) {
    const std::string gone = missingPath("gone.mov");
    QDir(folder.path()).mkdir("folder.mov");
    // Each entry meets a different rule. The first fails to open, so the second sets the format:
    // 24 frames per second at 1280x720. Against that, 25 is a mismatch while 24.005 still passes.
    // The one at 75 falls inside the reel placed at 70, and the folder exists but is no regular
    // file, so it counts as unreadable rather than missing.
    const std::vector<SavedReelEntry> entries = {
        entry(file("broken.mov", {movieInfo(24), false, Error{2, "Invalid data"}}), 0),
        entry(file("first.mov", playable(movieInfo(24, 1280, 720))), 10),
        {gone, 30, 4},
        {folder.filePath("folder.mov").toStdString(), 40, 4},
        entry(file("noframe.mov", {movieInfo(24), true, std::nullopt}), 50),
        entry(file("fast.mov", playable(movieInfo(25))), 60),
        entry(file("close.mov", playable(movieInfo(24.005f))), 70),
        entry(file("overlap.mov", playable(movieInfo(24))), 75),
        {gone, 90, 8},
        entry(file("noscale.mov", playable(movieInfo(0.002f))), 100),
        entry(file("norate.mov", playable(movieInfo(0))), 110)};
    restore(entries);
    finishCardStart("mode");

    EXPECT_EQ(madeWith, std::vector<std::string>{"1280x720 cap 3840"})
        << "the first entry that opens builds the router";
    EXPECT_EQ(placedNames(), (std::vector<std::string>{"first.mov", "close.mov"}));
    const std::vector<std::string> calls = madeRouters.at(0)->calls();
    // The entry at 0 was not placed, so the position is the start of the first reel that was, 10.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "pause " + numberText(10.0)), calls.end());
    // Builds the expected record from the entry at that index, so path, start and length can't
    // drift from the list above. The detail stays empty unless one is given.
    const auto at = [&](size_t index, Reason reason, std::string detail = {}) {
        return Unresolved{entries[index].path, entries[index].startSeconds,
                          entries[index].durationSeconds, reason, std::move(detail)};
    };
    // A movie refused for what it reads as tells the user what that is.
    EXPECT_EQ(
        model->unresolvedReels(),
        (std::vector<Unresolved>{
            at(0, Reason::unreadable), at(2, Reason::missing), at(3, Reason::unreadable),
            at(4, Reason::unreadable), at(5, Reason::formatMismatch), at(7, Reason::unreadable),
            at(9, Reason::unreadable,
               "Its frame rate reads as 0.002 frames per second, which no timecode counts."),
            at(10, Reason::unreadable, "Its frame rate can't be read.")}))
        << "one record for the path listed twice, at its first entry";
    EXPECT_EQ(std::count(opened.begin(), opened.end(), entries[3].path), 0)
        << "a path that is no regular file is never opened";
    // One list for the run, however many entries failed on the way.
    ASSERT_EQ(reelsSent().size(), 1u);
    // These references don't keep a pipeline alive, so an expired one has been freed. Eleven
    // entries leave 2: first.mov and close.mov.
    EXPECT_EQ(std::count_if(pipelines.begin(), pipelines.end(),
                            [](const auto& pipeline) { return !pipeline.expired(); }),
              2)
        << "only the placed reels' pipelines are kept";
}

TEST_F(ReelRestoreTest, AMovieWhoseFrameRateNoTimecodeCountsIsNeverPlaced) {
    // Saved before its file was damaged: a media time scale of 0 (0.002 frames a second), then
    // sample times that are all 0 (no rate), each first in the list where nothing else checks it.
    const std::vector<SavedReelEntry> entries = {
        entry(file("noscale.mov", playable(movieInfo(0.002f))), 0),
        entry(file("norate.mov", playable(movieInfo(0))), 5),
        entry(file("good.mov", playable(movieInfo(25))), 10)};
    restore(entries);
    finishCardStart("mode");

    // The two bad movies must not start a session either: the third entry is the first to be
    // placed.
    EXPECT_EQ(placedNames(), std::vector<std::string>{"good.mov"});
    const auto at = [&](size_t index, std::string detail) {
        return Unresolved{entries[index].path, entries[index].startSeconds,
                          entries[index].durationSeconds, Reason::unreadable, std::move(detail)};
    };
    EXPECT_EQ(model->unresolvedReels(),
              (std::vector<Unresolved>{
                  at(0,
                     "Its frame rate reads as 0.002 frames per second, which no timecode "
                     "counts."),
                  at(1, "Its frame rate can't be read.")}));
    // Checked fatally, because the next line reads through the optional value.
    ASSERT_TRUE(model->sessionFormat());
    // Taken from good.mov. Had an earlier entry been let in, the session would have run at 0.002
    // or 0.
    EXPECT_EQ(model->sessionFormat()->frameRate, 25.0f);
    EXPECT_EQ(console->tcQuanta(), 25);
}

TEST_F(ReelRestoreTest, WithoutACardEveryPlacedReelTriesAgain) {
    restore({entry(file("a.mov"), 0), entry(file("b.mov"), 20)});
    // No mode means that the card did not start. The first reel gets this answer, then the second
    // reel asks again and gets the same one.
    finishCardStart(std::nullopt);
    finishCardStart(std::nullopt);
    // Two starts for two reels, where a card that answers is started once for the whole set.
    EXPECT_EQ(cardStarts().size(), 2u);
    // A failed start doesn't keep a reel off the timeline.
    EXPECT_EQ(placedNames(), (std::vector<std::string>{"a.mov", "b.mov"}));
    EXPECT_FALSE(model->deckLinkModeDescription());
    EXPECT_EQ(reelsSent().size(), 1u);
}

TEST_F(ReelRestoreTest, ARestoreOvertakenWhileOpeningPlacesNothing) {
    // A: a missing reel noted at once, then an opening that has not answered yet.
    flows->restoreReelsFromSession({{missingPath("a-gone.mov"), 0, 5}, entry(file("a.mov"), 10)});
    // Noted during the call itself, before the clock has run, so there is an old row for the newer
    // restore to clear.
    ASSERT_EQ(model->unresolvedReels().size(), 1u);

    // B starts before A's opening answers; A's reel would overlap B's.
    const std::vector<SavedReelEntry> newer = {entry(file("b.mov"), 5),
                                               {missingPath("b-gone.mov"), 30, 5}};
    // The clock has not run since the first call, so that run's opening is still unanswered. Its
    // reel would cover 10 to 20 and this one covers 5 to 15: placing both would collide.
    flows->restoreReelsFromSession(newer);
    clock.runDue();
    finishCardStart("mode");
    // Runs the clock again after the card's answer, so a late step of the first run would show up
    // in the checks below.
    clock.runDue();

    EXPECT_EQ(placedNames(), std::vector<std::string>{"b.mov"});
    // The row noted by the first run is gone; the newer run's own missing reel is all that
    // remains.
    EXPECT_EQ(model->unresolvedReels(),
              (std::vector<Unresolved>{{newer[1].path, 30, 5, Reason::missing, {}}}));
    // The overtaken run sends nothing. The list holds the placed reel and the missing one, so an
    // offline reel is not lost from the plug-in's list.
    EXPECT_EQ(reelsSent(), std::vector<std::string>{listLine({newer[0], {newer[1].path, 30, 5}})});
    // The first run was overtaken before it could build a router or start the card, hence one of
    // each.
    EXPECT_EQ(madeRouters.size(), 1u);
    EXPECT_EQ(cardStarts().size(), 1u);
    // The pipeline still alive is that of b.mov, the one reel placed.
    EXPECT_EQ(std::count_if(pipelines.begin(), pipelines.end(),
                            [](const auto& pipeline) { return !pipeline.expired(); }),
              1)
        << "the overtaken run let its probe go";
}

}  // namespace
}  // namespace qv::ui
