/*
 * Runs the timecode readout on virtual time against a router that counts its position reads, so
 * both the text and the timing of the loop can be checked exactly. Between start() and stop() the
 * readout sleeps 66 ms, reads a position in seconds, adds the edit origin and formats the sum with
 * the frame rate and drop-frame setting. Reads depend on the plugin connection and on the console
 * being visible, and the text turns to dashes when there are no reels or the time cannot be
 * expressed. The last test drives the same readout through its QML view.
 */
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QWindow>

#include <memory>

#include "app/ui/console/LiveTimecode.h"
#include "app/ui/harness/ViewHarness.h"
#include "app/ui/kit/ConsoleVisibility.h"
#include "engine/TransportClock.h"
#include "tests/fakes/RecordingReelRouter.h"
#include "tests/model/FollowFixture.h"
#include "tests/support/Units.h"
#include "tests/ui/UiTestHelpers.h"

namespace qv::ui {
namespace {

using qv::test::kMs;

class LiveTimecodeTest : public test::ModelFixture {
protected:
    std::shared_ptr<test::RecordingReelRouter> router = std::make_shared<test::RecordingReelRouter>();
    test::SwitchableConsole visibility;
    std::unique_ptr<LiveTimecode> readout;

    // Connects the plugin and the router, since without either the router is not read. The readout
    // is built but not started, so each test can set its position and origin before the first 66
    // ms begin.
    void SetUp() override {
        build();
        model->setReelRouter(router);
        WaveformViewModelTestAccess::setPluginConnected(*model, true);
        readout = std::make_unique<LiveTimecode>(*model, main, visibility);
    }

    // Adds to a copy of the list and assigns the whole list back, which is how the model learns of
    // a changed reel count.
    void addReel(const char* name) {
        Reel reel;
        reel.id = Uuid::random();
        reel.name = name;
        auto reels = model->reels();
        reels.push_back(reel);
        model->setReels(reels);
    }
    void advanceMs(int64_t ms) { clock.advance(ms * kMs); }
    std::string text() const { return readout->text().toStdString(); }
};

TEST_F(LiveTimecodeTest, DashesWithoutReelsWhateverTheClockSays) {
    router->position = 3600;
    readout->start();
    advanceMs(200);
    EXPECT_EQ(text(), "--:--:--:--");
    // The position read meanwhile shows as soon as a reel arrives.
    addReel("R1");
    EXPECT_EQ(text(), "01:00:00:00");
}

TEST_F(LiveTimecodeTest, WithOnlyOfflineReelsItRunsWithTheDaw) {
    // Every reel offline: no router, and the DAW's clock (the one the burnt-in timecode of the
    // picture without reels runs on) rolling from 10 s.
    model->setReelRouter(nullptr);
    // The origin of 3600 s is added to the clock's 10 s, giving 01:00:10. The frames are left out
    // of the comparisons because the clock keeps rolling between reads.
    WaveformViewModelTestAccess::setEditOriginSeconds(*model, 3600);
    model->setUnresolvedReels({WaveformViewModel::UnresolvedReel{
        "/media/gone.mov", 0, 60, WaveformViewModel::UnresolvedReel::Reason::unreadable, {}}});
    model->fallbackClock().update(true, 10.0, 1.0, uint64_t(main.now()), ExternalSeek::no);
    readout->start();
    advanceMs(66);
    EXPECT_TRUE(text().starts_with("01:00:10:")) << text();
    // Sixteen more reads bring the elapsed time to 17 x 66 = 1122 ms, so the clock stands at about
    // 11.1 s and the seconds have moved on by one.
    advanceMs(66 * 16);
    EXPECT_TRUE(text().starts_with("01:00:11:")) << text();
    // The offline reel removed: no reel left, dashes.
    model->setUnresolvedReels({});
    EXPECT_EQ(text(), "--:--:--:--");
}

TEST_F(LiveTimecodeTest, FirstReadAfter66MsThenEvery66Ms) {
    addReel("R1");
    WaveformViewModelTestAccess::setEditOriginSeconds(*model, 3600);
    router->position = 2;
    readout->start();
    advanceMs(65);
    EXPECT_EQ(router->positionReads, 0);
    EXPECT_EQ(text(), "01:00:00:00");  // position 0 plus the edit origin
    advanceMs(1);
    EXPECT_EQ(router->positionReads, 1);
    EXPECT_EQ(text(), "01:00:02:00");
    // Ten more periods give ten more reads, eleven in all: the loop neither drifts nor skips at
    // this step.
    advanceMs(66 * 10);
    EXPECT_EQ(router->positionReads, 11);
}

TEST_F(LiveTimecodeTest, HiddenConsoleStopsReadsAndShownAgainResumesThem) {
    addReel("R1");
    readout->start();
    advanceMs(66 * 3);
    ASSERT_EQ(router->positionReads, 3);
    visibility.hidden = true;
    advanceMs(66);  // the sleep under way ends with its read
    const int readsWhenHidden = router->positionReads;
    EXPECT_EQ(readsWhenHidden, 4);
    advanceMs(5000);
    EXPECT_EQ(router->positionReads, readsWhenHidden);
    visibility.hidden = false;
    // Only a lower bound is checked: reading must have resumed within 316 ms of the console being
    // shown, however many reads that gives.
    advanceMs(250 + 66);
    EXPECT_GT(router->positionReads, readsWhenHidden);
}

TEST_F(LiveTimecodeTest, WithoutPluginOrRouterTheLastValueStays) {
    addReel("R1");
    router->position = 10;
    readout->start();
    advanceMs(66);
    ASSERT_EQ(text(), "00:00:10:00");
    // Ten periods pass without the plugin. The count stays at 1 and the new position of 20 never
    // shows, so the old text is kept rather than replaced by dashes.
    WaveformViewModelTestAccess::setPluginConnected(*model, false);
    router->position = 20;
    advanceMs(660);
    EXPECT_EQ(router->positionReads, 1);
    EXPECT_EQ(text(), "00:00:10:00");
    WaveformViewModelTestAccess::setPluginConnected(*model, true);
    // The other half of the condition: the plugin is back, but now there is no router to ask.
    model->setReelRouter(nullptr);
    advanceMs(660);
    EXPECT_EQ(text(), "00:00:10:00");
}

TEST_F(LiveTimecodeTest, ReelCountChangeRestartsWithoutJumpingBack) {
    addReel("R1");
    router->position = 10;
    readout->start();
    // The first read fell at 66 ms and the next would be due at 132 ms. Adding a reel at 100 ms
    // moves it to 166 ms, so the check 65 ms later, at 165 ms, would already see a second read if
    // the old loop were still running.
    advanceMs(100);
    ASSERT_EQ(router->positionReads, 1);
    addReel("R2");
    EXPECT_EQ(text(), "00:00:10:00");
    // The loop starts anew: its first read is 66 ms after the change.
    advanceMs(65);
    EXPECT_EQ(router->positionReads, 1);
    advanceMs(1);
    EXPECT_EQ(router->positionReads, 2);
    // The same list assigned again is no change of the count.
    model->setReels(model->reels());
    advanceMs(66);
    EXPECT_EQ(router->positionReads, 3);
}

TEST_F(LiveTimecodeTest, StopEndsTheReads) {
    addReel("R1");
    readout->start();
    advanceMs(66);
    readout->stop();
    advanceMs(1000);
    EXPECT_EQ(router->positionReads, 1);
}

TEST_F(LiveTimecodeTest, InvalidTimesAndConventionsShowDashes) {
    addReel("R1");
    struct Case {
        double origin;
        double position;
        int quanta;
        bool dropFrame;
        const char* text;
    };
    // The second case sums to -5 s, and a negative time has no timecode. The third has zero frames
    // per second, so no frame number can be formed. The fourth is drop-frame, marked by the
    // semicolon before the frames.
    const Case cases[] = {
        {0, 0, 25, false, "00:00:00:00"},
        {-10, 5, 25, false, "--:--:--:--"},
        {3600, 0, 0, false, "--:--:--:--"},
        {3600, 0, 30, true, "01:00:00;00"},
    };
    for (const Case& c : cases) {
        WaveformViewModelTestAccess::setEditOriginSeconds(*model, c.origin);
        router->position = c.position;
        readout->setQuanta(c.quanta);
        readout->setDropFrame(c.dropFrame);
        // Each case starts and stops the loop itself, so it gets exactly one read, made with its
        // own settings.
        readout->start();
        advanceMs(66);
        readout->stop();
        EXPECT_EQ(text(), c.text) << c.origin << " " << c.position << " " << c.quanta;
    }
}

}  // namespace
}  // namespace qv::ui

namespace qv::ui {
namespace {

TEST_F(LiveTimecodeTest, TextViewShowsTheReadoutAndRunsItsLoopWhileShown) {
    // The harness is local, so the view goes before the fixture's readout, which QML holds only as
    // a plain object pointer.
    ViewHarness harness;
    ASSERT_TRUE(harness.showSource(R"(
        import Quorvelle.Ui
        LiveTimecodeText {}
    )",
                                   QSize(200, 40),
                                   {{QStringLiteral("readout"),
                                     QVariant::fromValue(static_cast<QObject*>(readout.get()))}}))
        << harness.error().toStdString();
    // The test never calls start(): showing the view did it.
    EXPECT_TRUE(readout->running());
    EXPECT_EQ(harness.root()->property("text").toString(), "--:--:--:--");
    addReel("R1");
    // 90 s with no edit origin reads as one minute thirty.
    router->position = 90;
    advanceMs(66);
    harness.wait(10);
    EXPECT_EQ(harness.root()->property("text").toString(), "00:01:30:00");
    harness.grabTo(QStringLiteral("live-timecode"));
    // Hiding the item is enough to end the loop; the view need not be destroyed.
    harness.root()->setVisible(false);
    EXPECT_FALSE(readout->running());
}

}  // namespace
}  // namespace qv::ui
