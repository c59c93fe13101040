// The reel list sync with the plug-ins: the "reels_changed" line, offers, the first-connection
// verdict, restores with their unresolved reels, the reel list observer and the path check.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/model/OpenableReelPath.h"
#include "tests/model/LinkLifecycleFixture.h"
#include "tests/support/TempHome.h"

namespace qv::test {
namespace {

using Access = WaveformViewModelTestAccess;
using Reason = WaveformViewModel::UnresolvedReel::Reason;
using Unresolved = WaveformViewModel::UnresolvedReel;

class ReelSync : public LinkLifecycleFixture {
protected:
    // A restore that could not reopen these entries.
    void restoreFailing(const std::vector<SavedReelEntry>& entries) {
        // The number from the begin call ties the notes and the end to this restore. Ending it may
        // send a reel list, so tests that count lines clear them afterwards.
        const int generation = model->beginReelsRestore();
        for (const SavedReelEntry& entry : entries)
            model->noteUnresolvedReel(entry, Reason::missing, generation);
        model->endReelsRestore(generation);
    }
    std::vector<std::string> pendingPaths() const {
        std::vector<std::string> paths;
        if (model->pendingReelsRestore())
            for (const SavedReelEntry& e : *model->pendingReelsRestore()) paths.push_back(e.path);
        return paths;
    }
};

TEST_F(ReelSync, TheReelsChangedLineListsLoadedAndUnresolvedReelsByStart) {
    struct Case {
        const char* name;
        std::vector<Reel> loaded;
        std::vector<SavedReelEntry> unresolved;
        std::string line;
    };
    // The lines are compared as whole text, so key order, number format and escapes count too. In
    // the first case the starts 0, 300 and 600 put the unresolved C between the loaded A and B. In
    // the second the same path is loaded at 10 and unresolved at 99, and the loaded entry wins. In
    // the third the reel at 0.25 goes before the one at 3600 although it was given last.
    const Case cases[] = {
        {"unresolved reels slot in by start",
         {reel("/m/A.mov", 0.0, 60.0), reel("/m/B.mov", 600.0, 60.0)},
         {{"/m/C.mov", 300.0, 30.0}},
         R"({"type":"reels_changed","reels":[{"path":"/m/A.mov","startSeconds":0.0,"durationSeconds":60.0},)"
         R"({"path":"/m/C.mov","startSeconds":300.0,"durationSeconds":30.0},)"
         R"({"path":"/m/B.mov","startSeconds":600.0,"durationSeconds":60.0}]})"},
        {"a loaded path is sent once, as loaded",
         {reel("/m/A.mov", 10.0, 5.0)},
         {{"/m/A.mov", 99.0, 1.0}},
         R"({"type":"reels_changed","reels":[{"path":"/m/A.mov","startSeconds":10.0,"durationSeconds":5.0}]})"},
        {"escapes and UTF-8",
         {reel("/m/a\"b\\c\td.mov", 3600.0, 1.5), reel("/m/Été.mov", 0.25, 2.0)},
         {},
         R"({"type":"reels_changed","reels":[{"path":"/m/Été.mov","startSeconds":0.25,"durationSeconds":2.0},)"
         R"({"path":"/m/a\"b\\c\td.mov","startSeconds":3600.0,"durationSeconds":1.5}]})"},
        {"nothing at all", {}, {}, R"({"type":"reels_changed","reels":[]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        captureLines();
        router.reset();
        restoreFailing(c.unresolved);
        loadReels(c.loaded);
        model->sendReelsToPlugin(c.loaded);
        EXPECT_EQ(sentLines, (std::vector<std::string>{c.line}));
    }
}

TEST_F(ReelSync, PushingSendsNothingWhenThereIsNothingToSend) {
    model->pushCurrentReelsToPlugins();
    EXPECT_TRUE(sentLines.empty()) << "an empty list never overwrites the session's list";
    restoreFailing({{"/m/gone.mov", 5.0, 1.0}});
    sentLines.clear();
    model->pushCurrentReelsToPlugins();
    EXPECT_EQ(linesOf("reels_changed").size(), 1u) << "an unresolved reel is something";
}

TEST_F(ReelSync, AFirstConnectionWaits2sForAnOfferBeforePushingItsReels) {
    loadReels({reel("/m/A.mov", 0.0), reel("/m/B.mov", 600.0)});
    accept();
    EXPECT_EQ(scrubWith("CONNEXION plugin"),
              (std::vector<std::string>{
                  "CONNEXION plugin : 1re instance, décision bobines différée de 2.0 s "
                  "(bobines chargées : 2)"}));
    // 1.9 s is still inside the wait, and 0.1 s more reaches its end at 2.0 s.
    after(1.9);
    EXPECT_TRUE(sentLines.empty());
    after(0.1);
    EXPECT_EQ(linesOf("reels_changed").size(), 1u);
    EXPECT_NE(sentLines.front().find("/m/B.mov"), std::string::npos);

    // A second instance pushes at once.
    model->pluginConnectionAnnounced(4, "Dialog", 1);
    // Cleared so that the count below covers the accept alone. An instance is already announced by
    // now, so no 2 s wait applies.
    sentLines.clear();
    accept();
    EXPECT_EQ(linesOf("reels_changed").size(), 1u);
    EXPECT_EQ(scrubWith("CONNEXION plugin : push").back(),
              "CONNEXION plugin : push immédiat des bobines (instances=1 veille=false "
              "meilleureOffre=0 bobines=2)");
}

TEST_F(ReelSync, AnOfferWithinTheFirstConnectionsWaitSettlesIt) {
    loadReels({reel("/m/A.mov", 0.0), reel("/m/B.mov", 600.0)});
    accept();
    // The offer comes 0.5 s into the wait; the 1.5 s further on reach the 2.0 s mark, where the
    // reels would have been pushed without it.
    after(0.5);
    const std::vector<SavedReelEntry> offer{
        {"/s/1.mov", 0.0, 10.0}, {"/s/2.mov", 10.0, 10.0}, {"/s/3.mov", 20.0, 10.0}};
    model->offerReelsRestore(offer);
    EXPECT_EQ(model->pendingReelsRestore(), offer);
    after(1.5);
    EXPECT_TRUE(sentLines.empty()) << "the plug-in's list stands";
    EXPECT_EQ(scrubWith("Verdict"),
              (std::vector<std::string>{
                  "Verdict 1re connexion : déjà tranché par une annonce du plugin"}));
    EXPECT_EQ(scrubWith("restore_reels reçu"),
              (std::vector<std::string>{
                  "restore_reels reçu du plugin : 3 bobine(s) (meilleure offre jusque-là : 0)"}));
}

TEST_F(ReelSync, OnlyALargerOfferThanAnyBeforeIsPublishedUntilTheSessionEnds) {
    int published = 0;
    QObject::connect(model.get(), &WaveformViewModel::pendingReelsRestoreChanged,
                     [&](const auto&) { ++published; });
    const SavedReelEntry a{"/s/a.mov", 0, 1}, b{"/s/b.mov", 1, 1}, c{"/s/c.mov", 2, 1};
    // Offers are compared by their number of entries: 3 beats the initial 0 and is published, then
    // 2, an equal 3 in another order and 0 are passed over. The list first published stays pending
    // in its own order.
    model->offerReelsRestore({a, b, c});
    model->offerReelsRestore({a, b});
    model->offerReelsRestore({c, b, a});
    model->offerReelsRestore({});
    EXPECT_EQ(published, 1);
    EXPECT_EQ(pendingPaths(), (std::vector<std::string>{"/s/a.mov", "/s/b.mov", "/s/c.mov"}));

    // The session end sets the best offer back to nothing, so a single reel is again larger and
    // gets published.
    model->endSession("test");
    model->offerReelsRestore({c});
    EXPECT_EQ(published, 2);
    EXPECT_EQ(pendingPaths(), (std::vector<std::string>{"/s/c.mov"}));
}

TEST_F(ReelSync, UnresolvedReelsComeOnlyFromTheCurrentRestoreOncePerPathByStart) {
    const int first = model->beginReelsRestore();
    const int current = model->beginReelsRestore();
    ASSERT_EQ(current, first + 1);
    // The superseded number drops old.mov. 90.mov is noted twice, and the first note stands with
    // its start of 90 and its reason; the second, at 5, is ignored. The rest is kept sorted by
    // start: 10, 50, 90.
    model->noteUnresolvedReel({"/m/old.mov", 1, 1}, Reason::missing, first);
    model->noteUnresolvedReel({"/m/90.mov", 90, 1}, Reason::unreadable, current);
    model->noteUnresolvedReel({"/m/10.mov", 10, 1}, Reason::missing, current);
    model->noteUnresolvedReel({"/m/90.mov", 5, 1}, Reason::missing, current);
    model->noteUnresolvedReel({"/m/50.mov", 50, 1}, Reason::formatMismatch, current);
    EXPECT_EQ(model->unresolvedReels(),
              (std::vector<Unresolved>{{"/m/10.mov", 10, 1, Reason::missing, {}},
                                       {"/m/50.mov", 50, 1, Reason::formatMismatch, {}},
                                       {"/m/90.mov", 90, 1, Reason::unreadable, {}}}));

    // Nothing goes out while the restore runs, and the superseded one ends without a word.
    loadReels({reel("/m/50.mov", 50, 1)});
    // Ending under the superseded number neither sends a list nor closes the running restore. The
    // offline reels are the unresolved ones less the loaded paths, so 50.mov is absent here while
    // it stays in the unresolved list, which still counts three below.
    model->endReelsRestore(first);
    EXPECT_TRUE(sentLines.empty());
    EXPECT_EQ(model->offlineReels(),
              (std::vector<Unresolved>{{"/m/10.mov", 10, 1, Reason::missing, {}},
                                       {"/m/90.mov", 90, 1, Reason::unreadable, {}}}))
        << "a reel loaded from an unresolved path is not offline";
    model->endReelsRestore(current);
    EXPECT_EQ(linesOf("reels_changed").size(), 1u) << "the restore sends the final list";

    // A matching number is not enough: the restore has to be still running for a note to count.
    model->noteUnresolvedReel({"/m/late.mov", 1, 1}, Reason::missing, current);
    EXPECT_EQ(model->unresolvedReels().size(), 3u) << "no restore runs any more";

    // A new restore starts with an empty list.
    model->beginReelsRestore();
    EXPECT_TRUE(model->unresolvedReels().empty());
}

TEST_F(ReelSync, DroppingAnUnresolvedReelSendsTheListOnlyWhenOneWasListed) {
    restoreFailing({{"/m/a.mov", 0, 1}, {"/m/b.mov", 5, 1}});
    sentLines.clear();
    // An unlisted path changes nothing and stays silent; a listed one is taken out and the rest
    // goes out in one line.
    model->dropUnresolvedReel("/m/zzz.mov");
    EXPECT_TRUE(sentLines.empty());
    model->dropUnresolvedReel("/m/a.mov");
    EXPECT_EQ(
        sentLines,
        (std::vector<std::string>{
            R"({"type":"reels_changed","reels":[{"path":"/m/b.mov","startSeconds":5.0,"durationSeconds":1.0}]})"}));
}

TEST_F(ReelSync, TheObserverSendsEveryReelListChangeButNotTheResetsOrASessionEnds) {
    loadReels({});
    model->setReels({reel("/m/a.mov", 0)});
    EXPECT_EQ(linesOf("reels_changed").size(), 1u);

    // Held back by a restore and by the frame-rate hold.
    sentLines.clear();
    // The change made during the restore is not lost: the end sends one list for it.
    const int generation = model->beginReelsRestore();
    model->setReels({reel("/m/b.mov", 0)});
    EXPECT_TRUE(sentLines.empty());
    model->endReelsRestore(generation);
    EXPECT_EQ(linesOf("reels_changed").size(), 1u);
    sentLines.clear();
    Access::setFrameRateHold(*model, true);
    model->setReels({reel("/m/c.mov", 0)});
    EXPECT_TRUE(sentLines.empty());
    // Lifted before the unload, which would otherwise be held back too. The exact comparison after
    // the unload, with no clear in between, shows that lifting the flag this way sends nothing by
    // itself.
    Access::setFrameRateHold(*model, false);

    // Unloading is a change of the list; the reset's unloading is not.
    router->reelList = {reel("/m/d.mov", 0)};
    model->unloadAllReels();
    EXPECT_EQ(sentLines, (std::vector<std::string>{R"({"type":"reels_changed","reels":[]})"}));
    sentLines.clear();
    addRouter(0.0);
    router->reelList = {reel("/m/e.mov", 0)};
    model->setReels(router->reelList);
    // Leaves an unresolved reel behind, so a push during the reset would have something to send
    // and would show.
    restoreFailing({{"/m/gone.mov", 9, 1}});
    sentLines.clear();
    model->resetToSimulation();
    // Runs whatever the reset has posted, so that a late reel list is caught as well.
    clock.runDue();
    EXPECT_TRUE(model->reels().empty());
    EXPECT_TRUE(linesOf("reels_changed").empty());

    // A session end also forgets the unresolved reels, so no later push carries them.
    model->endSession("test");
    clock.runDue();
    EXPECT_TRUE(model->unresolvedReels().empty());
    model->pushCurrentReelsToPlugins();
    EXPECT_TRUE(linesOf("reels_changed").empty());
}

TEST_F(ReelSync, ReelsHeldBackByTheFrameRateHoldAreSentWhenItLifts) {
    loadReels({});
    // The format is set to 25 frames per second, so moving the session to 30 makes the mismatch
    // that blocks, and going back to 25 lifts it.
    model->setSessionFormat(
        VideoInfo("h264", "avc1", 1920, 1080, 25.0f, 60.0, false, std::nullopt, false));
    model->updateSessionFrameRate(30, true, true);
    ASSERT_TRUE(model->isBlockedByFrameRateMismatch());
    model->setReels({reel("/m/a.mov", 0.0, 60.0)});
    EXPECT_TRUE(linesOf("reels_changed").empty());

    model->updateSessionFrameRate(25, false, false);
    ASSERT_FALSE(model->isBlockedByFrameRateMismatch());
    EXPECT_EQ(
        linesOf("reels_changed"),
        (std::vector<std::string>{
            R"({"type":"reels_changed","reels":[{"path":"/m/a.mov","startSeconds":0.0,"durationSeconds":60.0}]})"}));
}

TEST(OpenableReelPath, OnlyAnAbsoluteUtf8PathToAnExistingRegularFileIsOpenable) {
    TempHome home;
    const std::string dir = home.path();
    const std::string movie = dir + "/Été.mov";
    std::ofstream(movie) << "x";
    std::filesystem::create_symlink(movie, dir + "/link.mov");
    std::filesystem::create_symlink(dir + "/nothing.mov", dir + "/dangling.mov");
    std::filesystem::create_directory(dir + "/folder.mov");
    // A FIFO exists and is named like a movie, but opening it to read would wait for a writer, so
    // existence alone does not suffice.
    ASSERT_EQ(::mkfifo((dir + "/fifo.mov").c_str(), 0600), 0);
    // The byte 0xFF occurs in no valid UTF-8 text. The file is written to disk all the same, so
    // the refusal comes from the encoding and not from a missing file.
    const std::string badUtf8 = dir + "/\xff.mov";
    std::ofstream(badUtf8) << "x";

    struct Case {
        std::string path;
        bool openable;
    };
    // Links are followed: one to a movie is accepted, a dangling one is not. A "./" inside an
    // absolute path does no harm, whereas a relative path is refused whatever it names. The last
    // path has a NUL after the movie's name; a C file call would stop there and find the movie, so
    // the whole string must be checked.
    const Case cases[] = {
        {movie, true},
        {dir + "/link.mov", true},
        {dir + "/./Été.mov", true},
        {"", false},
        {"Été.mov", false},
        {"./Été.mov", false},
        {dir + "/nothing.mov", false},
        {dir + "/dangling.mov", false},
        {dir + "/folder.mov", false},
        {dir + "/fifo.mov", false},
        {badUtf8, false},
        {movie + std::string(1, '\0') + "x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isOpenableReelPath(c.path), c.openable) << c.path;
}

}  // namespace
}  // namespace qv::test
