// The reel track view under Xvfb: loaded, offline and squeezed-gap strips grabbed to PNG, a real
// mouse drag that scrubs, and drags of files over the strip.

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/harness/ViewHarness.h"
#include "app/ui/kit/ProTheme.h"
#include "app/ui/reeltrack/ReelTrackController.h"
#include "tests/model/FollowFixture.h"
#include "tests/ui/UiTestHelpers.h"

namespace qv::ui {
namespace {

// The track in a window of its own, 10 points inside the console's background colour.
constexpr const char* kTrackScene = R"(
    import QtQuick
    import Quorvelle.Ui
    Rectangle {
        id: scene
        required property ReelTrackController controller
        color: ProTheme.bg
        ReelTrackView {
            objectName: "track"
            x: 10; y: 10
            width: scene.width - 20
            controller: scene.controller
        }
    })";

// The fixture joins a real controller and model to a QML scene in a window of its own. Tests fill
// the model, call show(), and then either send input to the window or advance the clock, checking
// both the controller's state and the items in the scene. The scene finds the controller through
// its required property, so show() needs the one made in SetUp().
class ReelTrackViewTest : public test::FollowFixture {
protected:
    test::AlwaysShownConsole visibility;
    std::unique_ptr<ReelTrackController> track;
    std::unique_ptr<ViewHarness> harness;

    void SetUp() override {
        FollowFixture::SetUp();
        track = std::make_unique<ReelTrackController>(*model, main, visibility);
        WaveformViewModelTestAccess::setEditOriginSeconds(*model, 3600);
    }
    void TearDown() override {
        harness.reset();  // the view goes before its controller
        track.reset();
        FollowFixture::TearDown();
    }

    void addReel(const std::string& name, double start, double duration) {
        Reel reel;
        reel.id = Uuid::random();
        reel.name = name;
        reel.path = "/movies/" + name + ".mov";
        reel.startSeconds = start;
        reel.videoInfo.durationSeconds = duration;
        auto reels = model->reels();
        reels.push_back(reel);
        // Setting the list as a whole is what tells the controller about the new reel; changing
        // the local copy has no effect on the model.
        model->setReels(reels);
    }
    void addOffline(const std::string& path, double start, double duration) {
        auto offline = model->unresolvedReels();
        // Offline reels live in a list of their own, so reels() never contains them and the
        // indices there count loaded reels alone.
        offline.push_back(
            {path, start, duration, WaveformViewModel::UnresolvedReel::Reason::missing, {}});
        model->setUnresolvedReels(offline);
    }

    // With 10 points left free on either side, the default width of 660 gives a track 640 points
    // wide. The ASSERT inside leaves this helper, not the calling test.
    void show(int width = 660) {
        harness = std::make_unique<ViewHarness>();
        ASSERT_TRUE(harness->showSource(
            kTrackScene, QSize(width, 66),
            {{QStringLiteral("controller"), QVariant::fromValue(static_cast<QObject*>(track.get()))}}))
            << harness->error().toStdString();
        harness->wait(20);
    }
    QQuickItem* item(const char* name) const { return harness->find(QString::fromLatin1(name)); }
    // A point of the strip in window coordinates.
    QPoint stripPoint(qreal x, qreal y = 23) const {
        // Mapping through the scene takes in the track's offset of 10 points and whatever lies
        // between it and the strip, so tests can give x in the same coordinates as the layout.
        return item("strip")->mapToScene(QPointF(x, y)).toPoint();
    }
    void sendDrag(QEvent::Type type, const QList<QUrl>& urls, QPoint at) {
        // The mime data lives on this stack frame, which is enough because sendEvent returns after
        // the handlers have run. Whoever wants the addresses later has to keep a copy. Event types
        // other than DragEnter and Drop send nothing.
        QMimeData data;
        data.setUrls(urls);
        if (type == QEvent::DragEnter) {
            QDragEnterEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(harness->window(), &event);
        } else if (type == QEvent::Drop) {
            QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(harness->window(), &event);
        }
    }
    void sendDragLeave() {
        QDragLeaveEvent event;
        QCoreApplication::sendEvent(harness->window(), &event);
    }
};

TEST_F(ReelTrackViewTest, LoadedReelsStrip) {
    addReel("R1 Opening", 0, 100);
    addReel("R2", 100, 160);
    // The name is long and the block short on purpose. Fitting 640 points gives 8 + 260 pps + 70 +
    // 8 = 640, a zoom of about 2.13; 20 s would then take 43 points, so the block gets its least
    // width of 70.
    addReel("R3 The short last reel whose name does not fit its block", 260, 20);
    router = std::make_shared<test::RecordingReelRouter>();
    router->position = 130;
    model->setReelRouter(router);
    show();
    EXPECT_TRUE(item("strip")->isVisible());
    EXPECT_NEAR(track->contentWidth(), 640, 0.01);  // fitted to the strip's width
    // The playhead learns the router's position from a timed read, so the virtual clock has to
    // pass one period before the scene is looked at.
    clock.advance(ReelTrackController::kVisiblePeriodNs);
    harness->wait(20);
    // On the device pixel nearest to the position.
    EXPECT_NEAR(item("playhead")->x(), std::round(track->layout().x(130)) - 5, 1e-6);
    const auto& rows = track->blockModel().rows();
    ASSERT_EQ(rows.size(), 3u);
    // The blocks carry the row's id in their object names, so finding one proves that the view
    // made an item for that row.
    for (const auto& row : rows) EXPECT_TRUE(harness->find(QStringLiteral("block:") + row.id));
    // A long name is cut to one line and leaves the timecode on its own line.
    QQuickItem* block = harness->find(QStringLiteral("block:") + rows[2].id);
    ASSERT_TRUE(block);
    auto* name = block->findChild<QQuickItem*>(QStringLiteral("blockName"));
    auto* label = block->findChild<QQuickItem*>(QStringLiteral("blockLabel"));
    ASSERT_TRUE(name && label);
    EXPECT_TRUE(name->property("truncated").toBool());
    EXPECT_EQ(name->property("lineCount").toInt(), 1);
    EXPECT_EQ(label->property("lineCount").toInt(), 1);
    // Both edges are mapped into the block, as y values of two items compare only in shared
    // coordinates. The top of the timecode must not lie above the bottom of the name, and its own
    // bottom must stay within the block.
    EXPECT_GE(label->mapToItem(block, QPointF(0, 0)).y(),
              name->mapToItem(block, QPointF(0, name->height())).y());
    EXPECT_LE(label->mapToItem(block, QPointF(0, label->height())).y(), block->height());
    harness->grabTo(QStringLiteral("reel-track-loaded"));
}

TEST_F(ReelTrackViewTest, OfflineAndSqueezedGapStrips) {
    addReel("R1", 0, 120);
    addOffline("/gone/R2 final.mov", 120, 90);
    addReel("R3", 210, 100);
    show();
    EXPECT_EQ(track->blocks()->rowCount(), 3);
    harness->grabTo(QStringLiteral("reel-track-offline"));

    // The old window goes before the reels change, so the second picture comes from a scene built
    // anew for the new layout.
    harness.reset();
    model->setUnresolvedReels({});
    auto reels = model->reels();
    reels[0].startSeconds = 600;  // an hour-long gap before R1 and between R1 and R3
    // With the offline reel kept apart, index 1 is R3, which now runs from 5400 to 5500 s.
    reels[1].startSeconds = 3600 + 1800;
    model->setReels(reels);
    show();
    const auto& segments = track->layout().segments;
    // The order is gap, R1, gap, R3. Segments 0 and 2 are the gaps of 600 s and 4680 s, and both
    // shrink to the same 28 points.
    ASSERT_EQ(segments.size(), 4u);
    EXPECT_DOUBLE_EQ(segments[0].pixelEnd - segments[0].pixelStart, 28);
    EXPECT_DOUBLE_EQ(segments[2].pixelEnd - segments[2].pixelStart, 28);
    harness->grabTo(QStringLiteral("reel-track-gaps"));
}

TEST_F(ReelTrackViewTest, NothingWithoutReels) {
    show();
    EXPECT_FALSE(item("strip")->isVisible());
    // The strip is hidden, so a plain window point is used. A movie file that the strip would
    // otherwise accept must leave the controller untouched.
    sendDrag(QEvent::DragEnter, {QUrl::fromLocalFile(QStringLiteral("/m/R1.mov"))},
             QPoint(100, 30));
    EXPECT_FALSE(track->dropTargeted());
    harness->grabTo(QStringLiteral("reel-track-empty"));
}

TEST_F(ReelTrackViewTest, MouseDragScrubs) {
    addReel("R1", 0, 100);
    addReel("R2", 100, 100);
    router = std::make_shared<test::RecordingReelRouter>();
    model->setReelRouter(router);
    show();
    QQuickWindow* window = harness->window();
    // 640 points for 200 s give a zoom of (640 - 16) / 200 = 3.12, so the press at 100 means about
    // 29.5 s.
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, stripPoint(100));
    EXPECT_TRUE(track->scrubbing());
    const double pressed = track->livePlayheadSeconds();
    EXPECT_NEAR(pressed, track->layout().timeline(100), 0.01);
    QTest::mouseMove(window, stripPoint(300));
    // The last move decides the time: (420 - 8) / 3.12 is about 132 s. Two moves also give the
    // gesture several changes, which the count of scrub mode entries at the end relies on.
    QTest::mouseMove(window, stripPoint(420));
    const double dragged = track->livePlayheadSeconds();
    EXPECT_NEAR(dragged, track->layout().timeline(420), 0.01);
    harness->wait(20);
    // The playhead item begins 5 points left of the line it draws, hence the + 5. One point of
    // tolerance covers the rounding to device pixels.
    EXPECT_NEAR(item("playhead")->x() + 5, 420, 1);  // the playhead follows the pointer
    // Released beyond the strip's right end: the picture settles on the last scrubbed time.
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(655, 30));
    EXPECT_FALSE(track->scrubbing());
    EXPECT_FALSE(model->followProTools());
    const auto calls = router->calls();
    // Five is the least possible: entering scrub mode, the pause of the press, at least one pause
    // while dragging, leaving scrub mode and the final pause. The number of pauses in between is
    // left open.
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls.front(), "setScrubbing true");
    EXPECT_EQ(calls[1], "pause " + numberText(pressed) + " external");
    EXPECT_EQ(calls[calls.size() - 2], "setScrubbing false");
    EXPECT_EQ(calls.back(), "pause " + numberText(track->livePlayheadSeconds()) + " external");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "setScrubbing true"), 1);
}

TEST_F(ReelTrackViewTest, FileDragsOverTheStrip) {
    addReel("R1", 0, 100);
    std::vector<QList<QUrl>> added;
    track->onAddReels = [&](const QList<QUrl>& urls) { added.push_back(urls); };
    show();
    auto* outline = item("outline");
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->property("strokeWidth").toReal(), 1);

    // Only images: refused, the outline stays at rest.
    sendDrag(QEvent::DragEnter, {QUrl::fromLocalFile(QStringLiteral("/m/still.png"))},
             stripPoint(200));
    EXPECT_FALSE(track->dropTargeted());
    sendDragLeave();

    // One movie is enough for the drag to be accepted, and the image beside it stays in the list,
    // as the last check of the test shows.
    const QList<QUrl> files{QUrl::fromLocalFile(QStringLiteral("/m/R2.mov")),
                            QUrl::fromLocalFile(QStringLiteral("/m/still.png"))};
    sendDrag(QEvent::DragEnter, files, stripPoint(200));
    EXPECT_TRUE(track->dropTargeted());
    harness->wait(20);
    EXPECT_EQ(outline->property("strokeWidth").toReal(), 2);
    EXPECT_EQ(outline->property("strokeColor").value<QColor>(), ProTheme::accent());
    harness->grabTo(QStringLiteral("reel-track-drop-targeted"));
    sendDragLeave();
    EXPECT_FALSE(track->dropTargeted());
    // The outline goes back to rest through its binding at once, with no wait in between.
    EXPECT_EQ(outline->property("strokeWidth").toReal(), 1);

    // A drop turns the highlight off and hands both files on, after the drop.
    sendDrag(QEvent::DragEnter, files, stripPoint(200));
    // The leave above ended the earlier drag, so this drop needs the new enter sent just before
    // it.
    sendDrag(QEvent::Drop, files, stripPoint(200));
    EXPECT_FALSE(track->dropTargeted());
    // The files are handed on after the drop event has returned, so the test has to wait for the
    // callback instead of checking straight away.
    ASSERT_TRUE(harness->waitFor([&] { return !added.empty(); }));
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0], files);
}

}  // namespace
}  // namespace qv::ui
