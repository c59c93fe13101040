// Relinking offline reels on virtual time: the folder panel's question, the scan of a generated
// folder tree, the rebuild through the restore (loaded reels and relinked ones, by start) and
// the alert of the reels still missing; a cancelled panel, and a row dropped while the relink
// runs.

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>

#include "tests/ui/ReelFlowsFixture.h"

namespace qv::ui {
namespace {

using Unresolved = Model::UnresolvedReel;
using Reason = Unresolved::Reason;

// Follows a relink from the click to the rebuilt timeline. session() restores one movie that loads
// and some entries whose files are gone; relink() then clicks, answers the folder panel and lets
// the clock and the card finish. Files found by name in the picked tree come back as loaded reels
// under their new paths. The others return as unresolved rows with their old paths, and an alert
// lists them. Work is queued on the virtual clock, so runDue() must follow a click or an answer
// before its effect can be checked.
class ReelRelinkTest : public ReelFlowsFixture {
protected:
    // Where the session saved the offline reels: a folder that does not exist.
    std::string saved(const char* name) const {
        return folder.filePath(QStringLiteral("gone/") + QString::fromLatin1(name)).toStdString();
    }
    // A movie file under the tree the user will pick, in sub-folders as `relative` says.
    QString treeFile(const std::string& relative) {
        const QString path =
            folder.filePath(QStringLiteral("tree/") + QString::fromStdString(relative));
        // An expectation, since a fatal assertion can't be used in a function that returns a
        // value. The sub-folders are made before file() gets a name that lies inside them.
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        const std::string name = "tree/" + relative;
        // The same 25 frames per second as the loaded reel, so a found file is not turned down for
        // its format.
        return file(name, playable(movieInfo(25)));
    }
    QString tree() const { return folder.filePath(QStringLiteral("tree")); }

    // One loaded reel at 0 and the saved reels that are offline.
    void session(const std::vector<SavedReelEntry>& offline) {
        // Saved as 0 to 10 seconds; the tests start their offline reels at 12 or later to stay
        // clear of it.
        std::vector<SavedReelEntry> entries{
            SavedReelEntry{file("loaded.mov", playable(movieInfo(25))).toStdString(), 0, 10}};
        entries.insert(entries.end(), offline.begin(), offline.end());
        flows->restoreReelsFromSession(entries);
        clock.runDue();
        // The placed movie has asked for the card, and the restore goes on once that start is
        // answered.
        finishCardStart("1920×1080 · 25p");
        // Checks the setup itself: each offline entry must have become an offline reel before a
        // relink means anything.
        ASSERT_EQ(model->offlineReels().size(), offline.size());
        // Forgets the openings of this first restore, so `opened` later shows the relink's alone.
        opened.clear();
    }
    // Clicks Relink and picks `picked` (nothing: cancels).
    void relink(std::optional<QString> picked) {
        flows->relinkOfflineReels();
        clock.runDue();
        ASSERT_TRUE(panels.folderPending());
        panels.answerFolder(std::move(picked));
        clock.runDue();
        // A relink that rebuilds restarts the card and waits for it. A cancelled one leaves no
        // start pending, so there is nothing to answer.
        if (card->pendingDone) finishCardStart("1920×1080 · 25p");
    }
    std::vector<std::string> placedPaths() const {
        std::vector<std::string> paths;
        for (const Reel& reel : model->reels()) paths.push_back(reel.path);
        return paths;
    }
};

TEST_F(ReelRelinkTest, ThePanelNamesTheOneReelOrCountsThem) {
    session({{saved("a.mov"), 20, 5}});
    // Not through relink(), which would answer the panel: here it has to stay open while its texts
    // are read.
    flows->relinkOfflineReels();
    clock.runDue();
    EXPECT_EQ(panels.foldersAsked, 1);
    EXPECT_EQ(panels.folderTitle,
              QString::fromUtf8("Choose the folder that now contains \u201Ca.mov\u201D."));
    EXPECT_EQ(panels.folderAcceptLabel, QStringLiteral("Relink"));
    EXPECT_TRUE(model->offlineReels().size() == 1) << "nothing changes while it is up";

    // Asked of the text function directly: a single name is quoted in the title, three names
    // become the count 3.
    EXPECT_EQ(ReelAlertTexts::relinkPanelTitle({"a.mov", "b.mov", "c.mov"}),
              QStringLiteral("Choose the folder that now contains the 3 missing reels."));
}

TEST_F(ReelRelinkTest, WithoutOfflineReelsNothingIsAsked) {
    flows->relinkOfflineReels();
    // Runs the clock before looking, so that a panel queued by the click would have been counted.
    clock.runDue();
    EXPECT_EQ(panels.foldersAsked, 0);
}

TEST_F(ReelRelinkTest, AllFoundRebuildsEveryReelByStartWithTheNewPaths) {
    // One folder deep here and three below, to show that the search goes down through nested
    // folders.
    const QString b = treeFile("day2/b.mov");
    const QString c = treeFile("day1/deep/down/c.mov");
    treeFile("notes/.b.mov");  // hidden: never found
    session({{saved("c.mov"), 12, 5}, {saved("b.mov"), 30, 5}});
    // Read before the relink, which unloads this reel and opens it again.
    const std::string loaded = model->reels().at(0).path;

    relink(tree());

    EXPECT_FALSE(alert()) << "no message when everything was found";
    // Starts 0, 12 and 30 give loaded, c, b. An order by name would have put b before c.
    EXPECT_EQ(opened, (std::vector<std::string>{loaded, c.toStdString(), b.toStdString()}))
        << "the loaded reel first, then by start";
    EXPECT_EQ(placedPaths(), opened);
    EXPECT_TRUE(model->unresolvedReels().empty());
    EXPECT_TRUE(model->offlineReels().empty());
}

TEST_F(ReelRelinkTest, TwoOfThreeFoundListsTheOneStillMissing) {
    const QString a = treeFile("a.mov");
    const QString c = treeFile("sub/c.mov");
    treeFile("B.mov");  // another case: not a match
    treeFile("b.mxf");  // another extension: not a match
    // Three are looked for, and a and c are found: the title counts the 1 left, the message the 3
    // sought.
    session({{saved("a.mov"), 20, 5}, {saved("b.mov"), 40, 5}, {saved("c.mov"), 60, 5}});

    relink(tree());

    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, QStringLiteral("1 reels still offline"));
    EXPECT_EQ(alert()->message,
              QString::fromUtf8("Looked for 3 file(s) by name in \u201Ctree\u201D and its "
                                "subfolders.\n\nStill missing:\n\u201Cb.mov\u201D"));
    EXPECT_EQ(alert()->okLabel, QStringLiteral("OK"));
    // The loaded reel plus a and c.
    EXPECT_EQ(placedPaths().size(), 3u);
    // The row keeps its saved start of 40 and length of 5, so a later relink can still put it in
    // its place.
    EXPECT_EQ(model->unresolvedReels(),
              (std::vector<Unresolved>{{saved("b.mov"), 40, 5, Reason::missing, {}}}))
        << "the old path again";
    dismissAlert();
}

TEST_F(ReelRelinkTest, NoneFoundStillReloadsEveryReelAndSaysSo) {
    treeFile("other.mov");
    session({{saved("a.mov"), 20, 5}, {saved("b.mov"), 40, 5}});
    // Just the loaded reel's path, since offline reels are not placed.
    const std::vector<std::string> before = placedPaths();

    // With a slash at the end the folder's last name part would be empty; the message must still
    // say "tree".
    relink(tree() + QStringLiteral("/"));

    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, QStringLiteral("No media found in that folder"));
    EXPECT_EQ(alert()->message,
              QString::fromUtf8("Looked for 2 file(s) by name in \u201Ctree\u201D and its "
                                "subfolders.\n\nStill missing:\n\u201Ca.mov\u201D\n"
                                "\u201Cb.mov\u201D"));
    EXPECT_EQ(opened, before) << "the loaded reel was reopened";
    EXPECT_EQ(model->unresolvedReels(),
              (std::vector<Unresolved>{{saved("a.mov"), 20, 5, Reason::missing, {}},
                                       {saved("b.mov"), 40, 5, Reason::missing, {}}}));
    dismissAlert();
}

TEST_F(ReelRelinkTest, ARowDroppedWhileTheRelinkRunsComesBack) {
    const QString a = treeFile("a.mov");
    session({{saved("a.mov"), 20, 5}, {saved("b.mov"), 40, 5}});
    // Spelled out instead of calling relink(), because the rows have to go between the click and
    // the panel's answer.
    flows->relinkOfflineReels();
    clock.runDue();
    // Both rows go after the click, before the folder's files are known.
    model->dropUnresolvedReel(saved("a.mov"));
    model->dropUnresolvedReel(saved("b.mov"));
    // The model has now forgotten both reels, so what comes back can only be from a list the
    // relink took at the click.
    ASSERT_TRUE(model->offlineReels().empty());
    panels.answerFolder(tree());
    clock.runDue();
    finishCardStart("1920×1080 · 25p");

    const std::vector<std::string> placed = placedPaths();
    // a.mov is searched for among the placed reels, as the loaded one is there too.
    EXPECT_NE(std::find(placed.begin(), placed.end(), a.toStdString()), placed.end())
        << "found: back as a loaded reel";
    EXPECT_EQ(model->unresolvedReels(),
              (std::vector<Unresolved>{{saved("b.mov"), 40, 5, Reason::missing, {}}}))
        << "not found: back as a row";
    EXPECT_EQ(alertTitle(), QStringLiteral("1 reels still offline"));
    dismissAlert();
}

TEST_F(ReelRelinkTest, ACancelledPanelChangesNothing) {
    session({{saved("a.mov"), 20, 5}});
    // Kept for comparison: a rebuild would have unloaded this router, so finding the same one
    // shows that none took place.
    const auto router = model->reelRouter();
    const std::vector<Unresolved> unresolved = model->unresolvedReels();
    // Drops the calls made by session(), so that any entry found later belongs to the cancelled
    // relink.
    card->calls.clear();

    relink(std::nullopt);

    EXPECT_EQ(model->reelRouter(), router);
    // The loaded reel is still in place.
    EXPECT_EQ(placedPaths().size(), 1u);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(card->calls.empty());
    EXPECT_EQ(model->unresolvedReels(), unresolved);
    EXPECT_FALSE(alert());
}

}  // namespace
}  // namespace qv::ui
