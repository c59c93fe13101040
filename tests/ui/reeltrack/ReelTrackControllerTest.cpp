// The reel track's controller on virtual time: layout and zoom fitting, the playhead's refresh
// cadence, scrubbing against a recording router, block texts and the drop outline.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/kit/ProTheme.h"
#include "app/ui/reeltrack/ReelTrackController.h"
#include "tests/model/FollowFixture.h"
#include "tests/support/Units.h"
#include "tests/ui/UiTestHelpers.h"

namespace qv::ui {
namespace {

using qv::test::kMs;

// The fixture puts a controller on top of the model, clock and optional router of FollowFixture.
// Time moves only when a test calls advanceNs(), which makes the number of position reads exact.
// Reels are added through the model, never through the controller, so the tests also cover how the
// controller reacts to model changes.
class ReelTrackControllerTest : public test::FollowFixture {
protected:
    test::SwitchableConsole visibility;
    std::unique_ptr<ReelTrackController> track;

    void SetUp() override {
        FollowFixture::SetUp();
        track = std::make_unique<ReelTrackController>(*model, main, visibility);
    }
    void TearDown() override {
        // The controller was built on the model, the main queue and the visibility object, so it
        // goes before the base class takes its parts down.
        track.reset();
        FollowFixture::TearDown();
    }

    Reel addReel(const std::string& name, double start, double duration) {
        Reel reel;
        reel.id = Uuid::random();
        reel.name = name;
        reel.path = "/movies/" + name + ".mov";
        reel.startSeconds = start;
        reel.videoInfo.durationSeconds = duration;
        // The model takes whole lists: the current one is copied, extended and set again, so one
        // call makes one change of the reel list.
        auto reels = model->reels();
        reels.push_back(reel);
        model->setReels(reels);
        return reel;
    }
    void advanceNs(int64_t ns) { clock.advance(ns); }
    // A test without a router gets an empty list here instead of a null dereference.
    std::vector<std::string> calls() const { return router ? router->calls() : std::vector<std::string>{}; }
};

TEST_F(ReelTrackControllerTest, NothingOnScreenWithoutItems) {
    addRouter(5);
    track->appeared(400);
    EXPECT_FALSE(track->hasItems());
    EXPECT_FALSE(track->onScreen());
    // A full second passes with a router present, yet no read follows: having appeared is not
    // enough while the track has no items.
    advanceNs(1000 * kMs);
    EXPECT_EQ(router->positionReads, 0);
    EXPECT_EQ(model->trackPixelsPerSecond(), 6.0);  // no fit without items
    EXPECT_DOUBLE_EQ(track->contentWidth(), 16);
    EXPECT_EQ(track->blocks()->rowCount(), 0);

    // The first reel brings the strip on screen: fitted, and the playhead starts reading.
    addReel("R1", 0, 100);
    EXPECT_TRUE(track->onScreen());
    EXPECT_NEAR(model->trackPixelsPerSecond(), 3.84, 1e-5);  // 8 + 100 pps + 8 <= 400
    // One period is enough for the first read. The position 5 then lies at 8 + 5 * 3.84 = 27.2,
    // which rounds to the whole point 27.
    advanceNs(ReelTrackController::kVisiblePeriodNs);
    EXPECT_EQ(router->positionReads, 1);
    EXPECT_NEAR(track->playheadX(), std::round(8 + 5 * model->trackPixelsPerSecond()), 1e-9);
}

// The position is read 60 times a second; the line moves, and the window is drawn again, only
// when it reaches another device pixel.
TEST_F(ReelTrackControllerTest, ThePlayheadMovesByWholeDevicePixels) {
    addRouter(0);
    addReel("R1", 0, 100);
    track->appeared(416);  // 4 px a second
    // In 2 s the line covers 2 * 4 = 8 points. At ratio 1 that is 8 steps of one point, at ratio 2
    // it is 16 steps of half a point.
    const struct {
        qreal ratio;
        int moves;  // over 2 s of play at 4 points a second
        qreal step;
    } cases[] = {{1, 8, 1}, {2, 16, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ratio);
        track->setPixelRatio(c.ratio);
        // The line is brought back to the start, with one read to show it, before the spy is
        // attached; otherwise the jump back from the previous case would count as a move.
        router->position = 0;
        advanceNs(ReelTrackController::kVisiblePeriodNs);
        QSignalSpy moved(track.get(), &ReelTrackController::playheadXChanged);
        for (int read = 1; read <= 120; ++read) {
            // The position advances by exactly one period per read, so 120 reads amount to 2 s of
            // play at normal speed.
            router->position = read * ReelTrackController::kVisiblePeriodNs / 1e9;
            advanceNs(ReelTrackController::kVisiblePeriodNs);
            // Multiplying by the ratio turns points into device pixels, and the result has to be a
            // whole number after each read, not just at the end.
            const qreal devicePixels = track->playheadX() * c.ratio;
            ASSERT_NEAR(devicePixels, std::round(devicePixels), 1e-9);
        }
        // One move more or less is allowed, because the zoom search ends slightly below 4 and the
        // last rounding step may fall on either side of the final read.
        EXPECT_NEAR(moved.count(), c.moves, 1);
        // Rounding to the nearest device pixel leaves an error of at most half a step: 0.5 points
        // at ratio 1 and 0.25 at ratio 2.
        EXPECT_NEAR(track->playheadX(), 8 + 4 * router->position, c.step / 2 + 1e-9);
    }
}

TEST_F(ReelTrackControllerTest, PlayheadCadenceVisibleAndHidden) {
    addRouter(10);
    addReel("R1", 0, 100);
    track->appeared(400);
    // The loop sleeps before it reads, so one nanosecond short of the period there is still no
    // read.
    advanceNs(ReelTrackController::kVisiblePeriodNs - 1);
    EXPECT_EQ(router->positionReads, 0);
    advanceNs(1);
    EXPECT_EQ(router->positionReads, 1);
    EXPECT_DOUBLE_EQ(track->livePlayheadSeconds(), 10);
    advanceNs(ReelTrackController::kVisiblePeriodNs * 59);
    EXPECT_EQ(router->positionReads, 60);  // about 60 a second

    // Hidden: the sleep under way ends with its read, then nothing is read.
    visibility.hidden = true;
    // The flag does not cut short a sleep that has begun, which is why one more read arrives and
    // the count goes from 60 to 61.
    advanceNs(ReelTrackController::kVisiblePeriodNs);
    const int readsWhenHidden = router->positionReads;
    EXPECT_EQ(readsWhenHidden, 61);
    // The router moves on while the console is hidden, so a stray read would show both in the
    // count and in the playhead's time.
    router->position = 20;
    advanceNs(5000 * kMs);
    EXPECT_EQ(router->positionReads, readsWhenHidden);
    EXPECT_DOUBLE_EQ(track->livePlayheadSeconds(), 10);  // the playhead stands still
    // It only looks again every 250 ms.
    EXPECT_EQ(clock.nextDueNs() - clock.nowNs() <= ReelTrackController::kHiddenPeriodNs, true);

    // Shown again: the playhead moves again within about 270 ms.
    visibility.hidden = false;
    // The worst case is a full hidden sleep of 250 ms followed by one visible period of about 17
    // ms, roughly 267 ms together.
    advanceNs(270 * kMs);
    EXPECT_GT(router->positionReads, readsWhenHidden);
    EXPECT_DOUBLE_EQ(track->livePlayheadSeconds(), 20);

    // Gone from the screen: the loop ends.
    track->disappeared();
    const int readsAtEnd = router->positionReads;
    advanceNs(1000 * kMs);
    EXPECT_EQ(router->positionReads, readsAtEnd);
}

TEST_F(ReelTrackControllerTest, NoReadWithoutRouterOrWhileScrubbing) {
    addReel("R1", 0, 100);
    track->appeared(400);
    advanceNs(100 * kMs);  // no router: nothing read, nothing breaks
    EXPECT_DOUBLE_EQ(track->livePlayheadSeconds(), 0);
    addRouter(50);
    // With 100 s fitted to 400 points the zoom is 3.84, so x = 28 stands for (28 - 8) / 3.84,
    // about 5.2 s. The router stays at 50, which makes a read during the scrub easy to tell apart.
    track->scrubChanged(28);
    const double scrubbed = track->livePlayheadSeconds();
    advanceNs(500 * kMs);
    EXPECT_EQ(router->positionReads, 0);
    EXPECT_DOUBLE_EQ(track->livePlayheadSeconds(), scrubbed);
    // Ending the gesture gives the playhead back to the router: one period later it shows 50 and
    // no longer the scrubbed time.
    track->scrubEnded(28);
    advanceNs(ReelTrackController::kVisiblePeriodNs);
    EXPECT_EQ(router->positionReads, 1);
    EXPECT_DOUBLE_EQ(track->livePlayheadSeconds(), 50);
}

TEST_F(ReelTrackControllerTest, PressDragReleaseDrivesTheRouter) {
    addRouter(0);
    addReel("R1", 0, 100);
    track->appeared(416);  // 8 + 100 pps + 8 = 416: 4 px/s
    // The zoom is read back rather than taken as 4, since the search approaches the limit from
    // below. The expected times come from the layout for the same reason: x = 108 is (108 - 8) / 4
    // = 25 s and x = 208 is 50 s, both within a small tolerance.
    const double pps = model->trackPixelsPerSecond();
    ASSERT_NEAR(pps, 4, 1e-5);
    const double t1 = track->layout().timeline(108);
    const double t2 = track->layout().timeline(208);
    ASSERT_NEAR(t1, 25, 1e-3);

    // A plain press scrubs.
    track->scrubChanged(108);
    EXPECT_TRUE(track->scrubbing());
    EXPECT_FALSE(model->followProTools());
    // The order matters in this comparison: scrub mode is entered before the first pause. The time
    // in the pause is the text of the exact double, so t1 must come from the same layout that the
    // controller uses.
    EXPECT_EQ(calls(), (std::vector<std::string>{"setScrubbing true",
                                                 "pause " + numberText(t1) + " external"}));
    EXPECT_NEAR(track->playheadX(), 108, 1e-9);
    // Following is turned off on every change, and scrub mode is entered once per gesture.
    model->setFollowProTools(true);
    // The log is cleared after following is switched back on, so the comparison below sees nothing
    // but the calls of this one change.
    router->clearCalls();
    track->scrubChanged(208);
    EXPECT_FALSE(model->followProTools());
    EXPECT_EQ(calls(), (std::vector<std::string>{"pause " + numberText(t2) + " external"}));
    // The end settles on the last scrubbed time, not on the release point.
    router->clearCalls();
    // The release point 300 would be (300 - 8) / 4 = 73 s, far enough from the 50 s of t2 to show
    // which of the two is used.
    track->scrubEnded(300);
    EXPECT_FALSE(track->scrubbing());
    EXPECT_FALSE(model->followProTools());
    EXPECT_EQ(calls(), (std::vector<std::string>{"setScrubbing false",
                                                 "pause " + numberText(t2) + " external"}));
    // The next gesture enters scrub mode again.
    router->clearCalls();
    // x = 8 is the inner edge of the left padding, where the timeline begins, hence the pause at
    // 0.0.
    track->scrubChanged(8);
    EXPECT_EQ(calls(), (std::vector<std::string>{"setScrubbing true", "pause 0.0 external"}));
}

TEST_F(ReelTrackControllerTest, ScrubIsClampedToTheVisiblePart) {
    addRouter(0);
    // Twenty reels follow one another without gaps. At the lowest zoom each 10 s block is held at
    // its least width of 70 points, so the content is 20 * 70 + 16 = 1416 points wide.
    for (int i = 0; i < 20; ++i) addReel("R" + std::to_string(i), i * 10.0, 10);
    track->appeared(400);
    ASSERT_EQ(model->trackPixelsPerSecond(), 0.05);  // 20 blocks of 70 points: the strip scrolls
    ASSERT_GT(track->contentWidth(), 1000);
    // Scrolled by 300 in a viewport of 400, the strip shows the content from 300 to 700, and these
    // are the limits that the cases run into.
    track->setContentX(300);
    struct Case {
        double x;
        double clampedX;
    };
    // 50 lies left of the visible part and is moved to 300, 450 lies inside and stays, and 1200
    // lies to the right and is moved to 700. The three changes belong to one gesture, ended after
    // the loop.
    const Case cases[] = {{50, 300}, {450, 450}, {1200, 700}};
    for (const Case& c : cases) {
        track->scrubChanged(c.x);
        EXPECT_DOUBLE_EQ(track->livePlayheadSeconds(), track->layout().timeline(c.clampedX))
            << c.x;
    }
    track->scrubEnded(1200);
    // Left of the first block the time never goes below 0.
    track->setContentX(0);
    // Held to the visible part, -40 becomes 0, which is still 8 points left of the first block. At
    // 0.05 points a second that would be -160 s, so the floor at 0 is needed as well.
    track->scrubChanged(-40);
    EXPECT_DOUBLE_EQ(track->livePlayheadSeconds(), 0);
    track->scrubEnded(-40);
}

TEST_F(ReelTrackControllerTest, ScrubWithoutRouterOrLosingItMidGesture) {
    addReel("R1", 0, 100);
    track->appeared(416);
    track->scrubChanged(108);
    EXPECT_NEAR(track->livePlayheadSeconds(), 25, 1e-3);
    EXPECT_FALSE(model->followProTools());
    track->scrubEnded(108);
    EXPECT_FALSE(track->scrubbing());

    addRouter(0);
    track->scrubChanged(108);
    // The model loses the router between two changes of one gesture. The fixture's own pointer
    // keeps the object alive, so its call log can still be read at the end.
    model->setReelRouter(nullptr);
    track->scrubChanged(208);
    track->scrubEnded(208);
    EXPECT_FALSE(track->scrubbing());
    EXPECT_EQ(router->calls().size(), 2u);  // setScrubbing and the first pause only
}

TEST_F(ReelTrackControllerTest, RefitOnWidthAndCountChangesOnly) {
    const Reel r1 = addReel("R1", 0, 100);
    track->appeared(416);
    ASSERT_NEAR(model->trackPixelsPerSecond(), 4, 1e-5);
    // Counting the writes shows a refit even where the new zoom would be hard to tell from the old
    // one.
    int zoomWrites = 0;
    QObject::connect(model.get(), &WaveformViewModel::trackPixelsPerSecondChanged,
                     [&](double) { ++zoomWrites; });

    // Moving a reel keeps the count: no refit.
    auto reels = model->reels();
    reels[0].startSeconds = 50;
    model->setReels(reels);
    EXPECT_EQ(zoomWrites, 0);
    // The reel now starts at 50 s, so the first segment is the gap from 0 to 50 in front of it.
    EXPECT_DOUBLE_EQ(track->layout().segments.front().timelineEnd, 50);  // laid out anew

    // A width change refits.
    track->setViewportWidth(216);
    EXPECT_EQ(zoomWrites, 1);
    EXPECT_LE(track->contentWidth(), 216);
    EXPECT_GE(track->contentWidth(), 215.9);

    // An offline reel changes the count: refit.
    model->setUnresolvedReels(
        {{"/gone/R2.mov", 200, 100, WaveformViewModel::UnresolvedReel::Reason::missing, {}}});
    // The added reel brings a second capped gap. Two blocks of 100 s share the remaining 216 - 16
    // - 56 = 144 points, so the zoom drops to about 0.72.
    EXPECT_EQ(zoomWrites, 2);
    EXPECT_LE(track->contentWidth(), 216);
    EXPECT_EQ(track->blocks()->rowCount(), 2);
}

TEST_F(ReelTrackControllerTest, BlockTextsAndColours) {
    // Labels count from the edit origin: at 3600 s a reel that starts at 0 reads 01:00:00:00.
    WaveformViewModelTestAccess::setEditOriginSeconds(*model, 3600);
    addReel("Reel 1", 0, 10);
    addReel("Still", 20, 0);
    model->setUnresolvedReels(
        {{"/gone/R3 final.mov", 30, 10, WaveformViewModel::UnresolvedReel::Reason::missing, {}}});
    const auto& rows = track->blockModel().rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, QStringLiteral("Reel 1"));
    EXPECT_EQ(rows[0].label, QStringLiteral("01:00:00:00 \u2013 01:00:10:00"));
    EXPECT_EQ(rows[0].tooltip, QStringLiteral("Reel 1 (01:00:00:00 \u2013 01:00:10:00)"));
    EXPECT_FALSE(rows[0].offline);
    // A reel of no length shows its start alone.
    EXPECT_EQ(rows[1].label, QStringLiteral("01:00:20:00"));
    EXPECT_EQ(rows[2].name, QStringLiteral("R3 final.mov"));
    EXPECT_EQ(rows[2].id, QStringLiteral("/gone/R3 final.mov"));
    EXPECT_TRUE(rows[2].offline);
    EXPECT_EQ(rows[2].label, QStringLiteral("MEDIA OFFLINE"));
    EXPECT_EQ(rows[2].tooltip,
              QStringLiteral("R3 final.mov \u00B7 media offline (01:00:30:00 \u2013 01:00:40:00)"));

    // The convention changes the texts.
    track->setQuanta(30);
    track->setDropFrame(true);
    EXPECT_EQ(track->blockModel().rows()[0].label, QStringLiteral("01:00:00;00 \u2013 01:00:10;00"));

    const QAbstractItemModel& blocks = *track->blocks();
    // Colours are read through data() with a role, the way a view asks for them, and not from the
    // row structs.
    const auto color = [&](int row, ReelBlockModel::Role role) {
        return blocks.data(blocks.index(row, 0), role).value<QColor>();
    };
    // rgb() leaves the alpha out, so hue and opacity are checked separately, the opacity with a
    // tolerance for its rounding.
    EXPECT_EQ(color(0, ReelBlockModel::FillColorRole).rgb(), ProTheme::accent().rgb());
    EXPECT_NEAR(color(0, ReelBlockModel::FillColorRole).alphaF(), 0.16, 0.01);
    EXPECT_EQ(color(0, ReelBlockModel::NameColorRole), ProTheme::textPrimary());
    EXPECT_EQ(color(0, ReelBlockModel::LabelColorRole), ProTheme::textSecondary());
    EXPECT_EQ(color(2, ReelBlockModel::FillColorRole).rgb(), ProTheme::orange().rgb());
    EXPECT_NEAR(color(2, ReelBlockModel::FillColorRole).alphaF(), 0.10, 0.01);
    EXPECT_NEAR(color(2, ReelBlockModel::StrokeColorRole).alphaF(), 0.55, 0.01);
    EXPECT_EQ(color(2, ReelBlockModel::NameColorRole), ProTheme::textSecondary());
    EXPECT_EQ(color(2, ReelBlockModel::LabelColorRole), ProTheme::orange());
}

TEST_F(ReelTrackControllerTest, DropOutlineAndAddReels) {
    EXPECT_EQ(track->outlineColor(), ProTheme::border());
    EXPECT_EQ(track->outlineWidth(), 1);
    track->setDropTargeted(true);
    EXPECT_EQ(track->outlineColor(), ProTheme::accent());
    EXPECT_EQ(track->outlineWidth(), 2);
    track->setDropTargeted(false);
    EXPECT_EQ(track->outlineWidth(), 1);

    std::vector<QList<QUrl>> added;
    track->onAddReels = [&](const QList<QUrl>& urls) { added.push_back(urls); };
    // An empty list must not reach the callback. The single entry counted below is therefore the
    // second call's.
    track->addReels({});
    const QList<QUrl> urls{QUrl::fromLocalFile(QStringLiteral("/m/R1.mov"))};
    track->addReels(urls);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0], urls);
}

TEST_F(ReelTrackControllerTest, ScrubLogLinesOnlyWithLoggingOn) {
    addReel("R1", 0, 100);
    track->appeared(416);
    track->scrubChanged(108);
    // The release is at 300 although the scrub stopped at 108, so the two log lines show the raw
    // release point beside the time that was kept from the last change.
    track->scrubEnded(300);
    const double t = track->livePlayheadSeconds();
    EXPECT_EQ(scrubLines(), (std::vector<std::string>{
                                "scrubGesture.onChanged: rawX=108.0 clampedX=108.0 t=" +
                                    numberText(t) + " totalWidth=" +
                                    numberText(track->contentWidth()) + " lastReelEnd=100.0",
                                "scrubGesture.onEnded: rawX=300.0 livePlayheadSeconds=" +
                                    numberText(t)}));

    // Settings with logging off replace the installed ones while the controller lives on, so the
    // flag has to take effect without a new controller. The count stays at the 2 lines written
    // before.
    auto off = std::make_shared<InMemorySettings>();
    off->set(kDiagnosticLoggingEnabledKey, false);
    EngineSettings::install(off);
    track->scrubChanged(108);
    track->scrubEnded(108);
    EXPECT_EQ(scrubLines().size(), 2u);
}

}  // namespace
}  // namespace qv::ui
