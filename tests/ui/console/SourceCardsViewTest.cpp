// The console's source cards on the X display, hosted on their own at the control column's
// width: pictures of the empty state, one reel, three reels with one unfolded, and offline reels
// under the empty card; real clicks on a fold button, a learn button (disabled while a learn is
// prepared), "Add reel…" and an offline row's remove button. Then the real open panel of the
// load buttons over a folder holding a picture, which the panel greys out.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

#include "app/ui/console/SourceCardController.h"
#include "app/ui/harness/ViewHarness.h"
#include "app/ui/reels/QtReelPanels.h"
#include "tests/fakes/RecordingReelFlows.h"
#include "tests/ui/ConsoleFixture.h"
#include "tests/ui/UiTestHelpers.h"

namespace qv::ui {
namespace {

using Access = WaveformViewModelTestAccess;
using Reason = WaveformViewModel::UnresolvedReel::Reason;

// Renders the source cards in a window and works them with real mouse events, then checks item
// properties, recorded flow calls and saved pictures. Events and bindings take effect later, so a
// test clicks and then waits on a condition before it checks the outcome. Items are found by
// objectName, searching depth first. Names such as foldButton or reelDetails occur once per card,
// so the search starts at that card to reach the right one. The last three tests leave the cards
// and drive the file panels, where answers arrive through callbacks.
QQuickItem* findCardItem(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findCardItem(child, name)) return found;
    return nullptr;
}

// 1920 by 1080 at 25 fps and 90 seconds long, the figures the detail rows are checked against. The
// id is new on each call.
Reel cardReel(const std::string& name, double start, bool intra = false) {
    return Reel{Uuid::random(), "/media/" + name, name, start,
                VideoInfo(intra ? "ProRes 422 HQ" : "H.264", "avc1", 1920, 1080, 25, 90, intra,
                          std::nullopt, false)};
}

class SourceCardsViewTest : public test::ConsoleFixture {
protected:
    // Declared first and so destroyed last of the three: the controller was given it by reference,
    // and the harness shows a view bound to that controller.
    test::RecordingReelFlows flows;
    std::unique_ptr<SourceCardController> source;
    std::unique_ptr<ViewHarness> harness;

    // The controller needs the console's model and shared state, so they are built first. No view
    // exists until a test calls show(), which lets a test set up its reels before the first frame.
    void SetUp() override {
        buildConsole();
        harness = std::make_unique<ViewHarness>();
        source = std::make_unique<SourceCardController>(*model, *shared, flows);
    }
    void TearDown() override {
        harness.reset();  // the view goes before its controllers
        source.reset();
        controller.reset();
    }
    // Returns whether the view loaded, so that a test can stop with ASSERT_TRUE; a failure inside
    // a helper would not end the test by itself.
    bool show(int height = 700) {
        // The cards are laid out 300 - 28 = 272 wide, with a margin of 14 on both sides. HintLayer
        // is the root, and source is a required property, so the component cannot be created
        // without it.
        const QByteArray qml = R"(
            import QtQuick
            import Quorvelle.Ui
            HintLayer {
                id: root
                required property SourceCardController source
                Rectangle { anchors.fill: parent; color: ProTheme.bg }
                SourceCards {
                    objectName: "sourceCards"
                    x: 14; y: 14; width: parent.width - 28
                    controller: root.source
                }
            })";
        // The controller is passed with the creation, as a required property must be, so the
        // bindings have it from their first evaluation.
        const bool shown = harness->showSource(qml, QSize(300, height),
                                               {{"source", QVariant::fromValue(source.get())}});
        EXPECT_TRUE(shown) << harness->error().toStdString();
        return shown;
    }
    // A missing item is reported with its name, but the null still goes back to the caller,
    // because EXPECT does not stop the test.
    QQuickItem* find(const char* name) {
        QQuickItem* item = harness->find(QString::fromUtf8(name));
        EXPECT_NE(item, nullptr) << name;
        return item;
    }
    // Narrows the search to one card. A parent that is not found gives a null root, which
    // findCardItem accepts, so both names are reported.
    QQuickItem* inside(const char* parent, const char* name) {
        QQuickItem* item = findCardItem(find(parent), QString::fromUtf8(name));
        EXPECT_NE(item, nullptr) << parent << " / " << name;
        return item;
    }
    // Accepts the null that a failed lookup returns and gives an empty text for it.
    QString text(QQuickItem* item) const { return item ? item->property("text").toString() : ""; }
    // Needs at least one reel, since back() on an empty list is undefined. The media start of one
    // hour can be told apart from a zero default.
    void place(const std::vector<Reel>& reels) {
        model->setReels(reels);
        model->setLoadedVideoName(reels.back().name);
        model->setLoadedVideoInfo(reels.back().videoInfo);
        model->setMediaStartTC(std::string("01:00:00:00"));
    }
};

TEST_F(SourceCardsViewTest, EmptyState) {
    ASSERT_TRUE(show(200));
    // isVisible() is the effective state: it is false for an item whose parent is hidden, even if
    // the item itself is not.
    EXPECT_TRUE(find("singleReelCard")->isVisible());
    EXPECT_FALSE(find("multiReelCards")->isVisible());
    EXPECT_FALSE(find("offlineCard")->isVisible());
    EXPECT_EQ(text(find("singleName")), QStringLiteral("No source"));
    EXPECT_FALSE(find("singleDivider")->isVisible());
    EXPECT_FALSE(find("singleRemoveButton")->isVisible());
    EXPECT_FALSE(find("singleDetails")->isVisible());
    EXPECT_FALSE(harness->grabTo(QStringLiteral("source-cards-empty")).isEmpty());

    harness->click(find("loadVideoButton"));
    // The click travels through the event loop to the button's handler, so the recorded call is
    // waited for and not read at once.
    EXPECT_TRUE(harness->waitFor([&] { return !flows.calls.empty(); }, 5000));
    EXPECT_EQ(flows.calls, std::vector<std::string>{"loadVideo"});
}

TEST_F(SourceCardsViewTest, OneReel) {
    place({cardReel("Reel 1 v12 final.mov", 0, true)});
    ASSERT_TRUE(show(300));
    EXPECT_TRUE(find("singleDivider")->isVisible());
    EXPECT_TRUE(find("singleRemoveButton")->isVisible());
    EXPECT_EQ(text(find("singleName")), QStringLiteral("Reel 1 v12 final.mov"));
    // With a single reel the start comes from the media start timecode that place() sets.
    EXPECT_EQ(text(inside("singleDetails", "detailStart")), QStringLiteral("01:00:00:00"));
    EXPECT_EQ(text(inside("singleDetails", "codecBadgeText")), QStringLiteral("Optimal"));
    EXPECT_FALSE(harness->grabTo(QStringLiteral("source-cards-one-reel")).isEmpty());

    harness->click(find("singleRemoveButton"));
    EXPECT_TRUE(harness->waitFor([&] { return !flows.calls.empty(); }, 5000));
    // The reel was made inline, so its random id is read back from the model.
    EXPECT_EQ(flows.calls,
              std::vector<std::string>{"removeReelFlow " + model->reels().at(0).id.text()});
}

// The codec badge's tooltip as drawn: its text stands out from its background as the other
// tooltips' does (it was near-white text on a white box). Read from the picture: the box's
// commonest colour against the glyphs' pixel that differs most from it.
TEST_F(SourceCardsViewTest, TheCodecBadgesTooltipCanBeRead) {
    place({cardReel("Reel 1.mov", 0, false)});
    ASSERT_TRUE(show(300));
    QQuickItem* badge = inside("singleDetails", "codecBadgeText");
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(text(badge), QStringLiteral("Not optimal"));
    // It shows while the pointer rests on the badge.
    QObject* tooltip = harness->root()->findChild<QObject*>(QStringLiteral("codecBadgeTooltip"));
    ASSERT_NE(tooltip, nullptr);
    harness->moveMouse(badge);
    EXPECT_TRUE(harness->waitFor([&] { return tooltip->property("visible").toBool(); }, 5000));
    // Its picture once it has faded in; the pointer elsewhere, so that the picture holds still.
    harness->moveMouseToWindow({290, 290});
    // Opened by hand, since the pointer has left the badge. "opened" becomes true after the enter
    // transition, while "visible" is already true during it, so this is the one to wait for before
    // taking a picture.
    ASSERT_TRUE(QMetaObject::invokeMethod(tooltip, "open"));
    ASSERT_TRUE(harness->waitFor([&] { return tooltip->property("opened").toBool(); }, 5000));
    QQuickItem* box = nullptr;
    // The tooltip's text is recognised by its type and its first words, and the item's parent is
    // taken as the box.
    for (QQuickItem* item : harness->window()->contentItem()->findChildren<QQuickItem*>()) {
        if (item->inherits("QQuickText") &&
            item->property("text").toString().startsWith(QStringLiteral("Long-GOP")))
            box = item->parentItem();
    }
    ASSERT_NE(box, nullptr);
    const QImage picture = harness->grab();
    harness->grabTo(QStringLiteral("source-cards-codec-tooltip"));
    // Two pixels are cut from each side to keep the border and corners out of the count, and the
    // area is clipped to the picture so that the pixel reads stay inside it.
    const QRect area = test::sceneRect(box).toAlignedRect().adjusted(2, 2, -2, -2) & picture.rect();
    ASSERT_FALSE(area.isEmpty());
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[picture.pixel(x, y)];
    // The text covers less of the box than its fill does, so the commonest colour is the
    // background.
    const QColor background(
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first);
    // 1 is the contrast of a colour with itself, the lowest there is. Smoothed glyph edges are
    // blends of text and background, so the largest value found stands for the solid strokes.
    double best = 1;
    for (const auto& [pixel, count] : counts)
        best = std::max(best, test::contrast(QColor(pixel), background));
    // 4.5 to 1 is the usual WCAG minimum for text of normal size.
    EXPECT_GE(best, 4.5) << "text on " << background.name().toStdString() << ": " << best;
}

TEST_F(SourceCardsViewTest, ThreeReelsOneUnfolded) {
    // Kept in variables because the checks below need their ids. The second is intra-frame, so the
    // picture shows both badges' codecs.
    const Reel a = cardReel("Reel 1.mov", 0), b = cardReel("Reel 2.mov", 100, true),
               c = cardReel("Reel 3.mov", 200);
    place({a, b, c});
    ASSERT_TRUE(show(560));
    EXPECT_FALSE(find("singleReelCard")->isVisible());
    EXPECT_TRUE(find("multiReelCards")->isVisible());
    EXPECT_FALSE(inside("reelCard_Reel 2.mov", "reelDetails")->isVisible()) << "cards start folded";

    harness->click(inside("reelCard_Reel 2.mov", "foldButton"));
    // The lookup is repeated in each poll, so no item pointer is kept across the change that the
    // click causes.
    EXPECT_TRUE(harness->waitFor(
        [&] { return inside("reelCard_Reel 2.mov", "reelDetails")->isVisible(); }, 5000));
    // The fold is stored in the shared state under b's id, which shows that the click reached the
    // right card.
    EXPECT_EQ(shared->expandedReelIds(), std::set<Uuid>{b.id});
    EXPECT_EQ(inside("reelCard_Reel 2.mov", "reelChevron")->property("name").toString(),
              QStringLiteral("chevron.up"));
    EXPECT_FALSE(inside("reelCard_Reel 1.mov", "reelDetails")->isVisible());
    EXPECT_EQ(text(inside("reelCard_Reel 2.mov", "detailFrameRate")), QStringLiteral("25 fps"));
    EXPECT_EQ(text(inside("reelCard_Reel 2.mov", "detailDuration")), QStringLiteral("00:01:30:00"));
    EXPECT_EQ(text(inside("reelCard_Reel 2.mov", "detailResolution")),
              QString::fromUtf8("1920 \u00D7 1080"));
    // Gives the layout and the turned chevron a moment to be drawn before the picture.
    harness->wait(50);
    EXPECT_FALSE(harness->grabTo(QStringLiteral("source-cards-three-reels")).isEmpty());

    // "Edit…" moves that card's reel, whichever reel the console has in focus.
    shared->setFocusedReelId(c.id);
    harness->click(inside("reelCard_Reel 2.mov", "detailEditButton"));
    EXPECT_TRUE(harness->waitFor([&] { return !flows.calls.empty(); }, 5000));
    EXPECT_EQ(flows.calls, std::vector<std::string>{"repositionReelFlow " + b.id.text()});
    // Emptied so that the next wait for a recorded call cannot be met by this old one.
    flows.calls.clear();

    // While a learn is being prepared, a click on a learn button starts nothing.
    Access::setLearnStarting(*model, true);
    QQuickItem* learn = inside("reelCard_Reel 1.mov", "learnReelButton");
    // The click must come after the binding has disabled the button, or it would land on one that
    // is still enabled.
    EXPECT_TRUE(harness->waitFor([&] { return !learn->property("buttonEnabled").toBool(); }, 5000));
    harness->click(learn);
    // There is no event to wait for when nothing should happen, so a short pause gives a wrong
    // reaction time to appear.
    harness->wait(50);
    EXPECT_TRUE(model->learnStarting()) << "unchanged";
    EXPECT_FALSE(model->learnSummary()) << "no learn was tried";
    Access::setLearnStarting(*model, false);
    // The button has to come back without the cards being rebuilt, through the same item pointer.
    EXPECT_TRUE(harness->waitFor([&] { return learn->property("buttonEnabled").toBool(); }, 5000));

    // Adding a reel uses the same flow as the first load, so the recorded name is "loadVideo" here
    // too.
    harness->click(find("addReelButton"));
    EXPECT_TRUE(harness->waitFor([&] { return !flows.calls.empty(); }, 5000));
    EXPECT_EQ(flows.calls, std::vector<std::string>{"loadVideo"});
}

TEST_F(SourceCardsViewTest, OfflineReelsUnderTheEmptyCard) {
    Access::setEditOriginSeconds(*model, 3600);
    // The first name is too long for the column, which lets the saved picture show how a row copes
    // with it.
    model->setUnresolvedReels(
        {{"/old/drive/Reel 1 with a very long name indeed, version 7.mov", 0, 90, Reason::missing},
         {"/old/drive/Reel 2.mov", 100, 90, Reason::unreadable},
         {"/old/drive/Reel 3.mov", 200, 90, Reason::formatMismatch}});
    ASSERT_TRUE(show(420));
    EXPECT_TRUE(find("singleReelCard")->isVisible());
    EXPECT_TRUE(find("offlineCard")->isVisible());
    EXPECT_EQ(text(find("offlineTitle")), QStringLiteral("3 reels offline"));
    // A gap of 12 below the single card: the hidden cards for several reels must not take up room
    // between the two.
    EXPECT_EQ(find("offlineCard")->y() - find("singleReelCard")->height(), 12);
    QQuickItem* second = find("offlineRow_Reel 2.mov");
    EXPECT_EQ(text(findCardItem(second, "offlineReason")), QStringLiteral("media unreadable"));
    // One hour of origin plus 100 seconds is 3700 seconds, hence 01:01:40:00.
    EXPECT_EQ(text(findCardItem(second, "offlineStart")), QStringLiteral("01:01:40:00"));
    EXPECT_FALSE(harness->grabTo(QStringLiteral("source-cards-offline")).isEmpty());

    // The last use of second. Its row is taken away by this click, so the pointer must not be used
    // afterwards.
    harness->click(findCardItem(second, "offlineRemoveButton"));
    EXPECT_TRUE(harness->waitFor([&] { return model->unresolvedReels().size() == 2; }, 5000));
    // The model is checked first and the title after it, as the view catches up with the model in
    // its own time.
    EXPECT_TRUE(harness->waitFor(
        [&] { return text(find("offlineTitle")) == QStringLiteral("2 reels offline"); }, 5000));
    harness->click(find("relinkButton"));
    EXPECT_TRUE(harness->waitFor([&] { return !flows.calls.empty(); }, 5000));
    EXPECT_EQ(flows.calls, std::vector<std::string>{"relinkOfflineReels"});
}

TEST_F(SourceCardsViewTest, TheRealOpenPanelGreysOutWhatTheGateRefuses) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The files are empty, so the panel can tell them apart by name alone and not by content.
    for (const char* name : {"still.png", "Reel 1.mov", "Reel 2.mxf"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    bool answered = false;
    // Starts with a placeholder, so that the empty list at the end has to come from the callback.
    std::vector<QString> chosen{QStringLiteral("unset")};
    QtReelPanels panels;
    panels.chooseMovies([&](std::vector<QString> paths) {
        answered = true;
        chosen = std::move(paths);
    });
    QFileDialog* dialog = panels.panel();
    ASSERT_NE(dialog, nullptr);
    // Qt's own dialog is needed: a native one has no child models or widgets for the test to look
    // into.
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialog->nameFilters(),
              (QStringList{QtReelPanels::moviesFilter(), QFileDialog::tr("All Files (*)")}));
    dialog->setDirectory(folder.path());
    dialog->resize(760, 460);

    // The panel's view reads the proxy; the picture's row loses ItemIsEnabled, the movies keep it.
    auto* proxy = dialog->findChild<QSortFilterProxyModel*>();
    ASSERT_NE(proxy, nullptr);
    auto* files = qobject_cast<QFileSystemModel*>(proxy->sourceModel());
    ASSERT_NE(files, nullptr);
    // The view sees the proxy's flags, so the source index is mapped first. A file that the proxy
    // does not know counts as not enabled.
    const auto enabled = [&](const char* name) {
        const QModelIndex index =
            proxy->mapFromSource(files->index(folder.filePath(QString::fromLatin1(name))));
        return index.isValid() && proxy->flags(index).testFlag(Qt::ItemIsEnabled);
    };
    // QFileSystemModel reads a folder in the background, so the rows are not there right after
    // setDirectory. The flags of the other files are checked once this movie has appeared.
    EXPECT_TRUE(harness->waitFor(
        [&] {
            const QModelIndex movie = files->index(folder.filePath(QStringLiteral("Reel 1.mov")));
            return movie.isValid() && enabled("Reel 1.mov");
        },
        10000));
    EXPECT_FALSE(enabled("still.png")) << "greyed out";
    EXPECT_TRUE(enabled("Reel 2.mxf"));
    // Leaves the dialog time to paint the rows before it is saved as a picture.
    harness->wait(300);
    const QString out = ViewHarness::outputDir() + QStringLiteral("/source-cards-open-panel.png");
    EXPECT_TRUE(dialog->grab().save(out));

    dialog->reject();
    // Cancelling still answers the callback, with an empty list, so a caller waiting for an answer
    // is not left hanging.
    EXPECT_TRUE(harness->waitFor([&] { return answered; }, 5000));
    EXPECT_TRUE(chosen.empty()) << "cancelled";
}

// The movie panel opens in the user's Videos folder (not the process's working folder), then
// where movies were last chosen; its first filter lists the movie types the import takes.
TEST_F(SourceCardsViewTest, TheRealOpenPanelStartsWhereMoviesAre) {
    for (const char* pattern : {"*.mov", "*.mp4", "*.mxf", "*.mkv"})
        EXPECT_TRUE(QtReelPanels::moviesFilter().contains(QString::fromLatin1(pattern)))
            << pattern;
    EXPECT_FALSE(QtReelPanels::moviesFilter().contains(QStringLiteral("*.png")));
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    // canonicalPath() gives an empty string for a folder that does not exist. The folder is made
    // first, so that the comparison below is between real paths.
    ASSERT_TRUE(QDir().mkpath(videos));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString movie = folder.filePath(QStringLiteral("Reel 1.mov"));
    QFile file(movie);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The panel picks from existing files, so the movie has to be on disk before it is selected.
    file.close();

    QtReelPanels panels;
    int answers = 0;
    const auto count = [&](std::vector<QString>) { ++answers; };
    panels.chooseMovies(count);
    ASSERT_NE(panels.panel(), nullptr);
    EXPECT_EQ(QDir(panels.panel()->directory()).canonicalPath(), QDir(videos).canonicalPath());
    panels.panel()->setDirectory(folder.path());
    panels.panel()->selectFile(movie);
    // QFileDialog makes accept() protected, while QDialog has it public. The cast reaches it, and
    // as it is virtual, the file dialog's own version still runs.
    static_cast<QDialog*>(panels.panel())->accept();
    // Waits for the panel to be gone as well as for the answer, so that the next question does not
    // meet one still open.
    ASSERT_TRUE(harness->waitFor([&] { return answers == 1 && !panels.panel(); }, 5000));

    // The same panels object asks again, and it opens in the folder of the movie just chosen and
    // not in the Videos folder.
    panels.chooseMovies(count);
    ASSERT_NE(panels.panel(), nullptr);
    EXPECT_EQ(QDir(panels.panel()->directory()).canonicalPath(),
              QDir(folder.path()).canonicalPath());
    panels.panel()->reject();
    // The cancelled question counts as the second answer.
    EXPECT_TRUE(harness->waitFor([&] { return answers == 2; }, 5000));
}

TEST_F(SourceCardsViewTest, TheRealFolderPanelChoosesAFolder) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Media")));
    // An empty optional stands for a cancelled question, so a chosen folder can be told from none.
    std::optional<QString> chosen;
    int answers = 0;
    QtReelPanels panels;
    panels.chooseFolder(QStringLiteral("Choose the folder that now contains the 3 missing reels."),
                        QStringLiteral("Relink"), [&](std::optional<QString> picked) {
                            ++answers;
                            chosen = std::move(picked);
                        });
    QFileDialog* dialog = panels.panel();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Relink"));
    EXPECT_EQ(dialog->windowTitle(),
              QStringLiteral("Choose the folder that now contains the 3 missing reels."));
    // A second question while one is up is answered as cancelled at once.
    bool secondCancelled = false;
    panels.chooseFolder({}, {}, [&](std::optional<QString> picked) { secondCancelled = !picked; });
    EXPECT_TRUE(secondCancelled);

    const QString media = QDir(folder.path()).filePath(QStringLiteral("Media"));
    // Nothing is selected after moving into Media, so accepting takes the folder the panel is in.
    dialog->setDirectory(media);
    static_cast<QDialog*>(dialog)->accept();  // the "Relink" button
    EXPECT_TRUE(harness->waitFor([&] { return answers > 0; }, 5000));
    // The wait accepts one answer or more; this line rules out a second call of the same callback.
    EXPECT_EQ(answers, 1);
    ASSERT_TRUE(chosen);
    // Compared as canonical paths, because the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QDir(*chosen).canonicalPath(), QDir(media).canonicalPath());
}

}  // namespace
}  // namespace qv::ui
