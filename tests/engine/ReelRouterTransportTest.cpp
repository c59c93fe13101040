// The session transport: reports, pause, the frame-rate hold, local play and its stop on the last
// frame of the last reel, on virtual time.
#include <gtest/gtest.h>

#include "tests/engine/ReelRouterRig.h"
#include "tests/support/Units.h"

namespace qv::test {
namespace {

using qv::test::kMs;

// The fixture is new for each test, so no reel or clock time carries over. SetUp asserts that the
// router was made, and a fatal failure there makes gtest skip the test body before it can use the
// pointer.
class ReelRouterTransportTest : public ::testing::Test, public ReelRouterRig {
protected:
    void SetUp() override { ASSERT_TRUE(makeRouter()); }

    double position() { return router->currentPTPosition(now()); }
    // Virtual time without the decode pumps' ticks being counted as timers.
    void advanceMs(int64_t ms) { clock.advance(ms * kMs); }
};

// A reel's media time is session time less the reel's start. With the reel at 100 s, a report of
// 102 s and half a second of play give 102.5 s for the session and 2.5 s for the pipeline.
TEST_F(ReelRouterTransportTest, ReportsDriveTheSessionAndTheActivePipelineInReelSeconds) {
    const Reel a = place("a", 100.0);
    router->updateFromProTools(true, 102.0, 1.0, now(), ExternalSeek::yes);
    EXPECT_TRUE(router->isPlaying());
    EXPECT_EQ(router->activeReelId(), a.id);
    advanceMs(500);
    EXPECT_NEAR(position(), 102.5, 1e-6);
    const auto pipeline = ReelRouterTestAccess::activePipeline(*router);
    EXPECT_TRUE(pipeline->isPlaying());
    EXPECT_NEAR(pipeline->mediaPosition(now()), 2.5, 1e-6);

    // The pause brings its own position, which replaces the 102.5 s the running transport had
    // reached.
    router->pause(103.0, ExternalSeek::no);
    EXPECT_FALSE(router->isPlaying());
    EXPECT_FALSE(pipeline->isPlaying());
    EXPECT_DOUBLE_EQ(position(), 103.0);
    EXPECT_DOUBLE_EQ(pipeline->mediaPosition(now()), 3.0);
}

// Under the hold, a playing report for 15 s and a local play leave the transport paused at 12 s,
// while a pause at 4 s still moves both the session and the media. After the release the next
// report moves them to 6 s.
TEST_F(ReelRouterTransportTest, TheHoldDropsReportsAndLocalPlayButNotPauses) {
    movies["a"] = {20.0, 25.0f};
    place("a", 0.0);
    router->pause(12.0, ExternalSeek::no);
    router->setTransportHeld(true);

    router->updateFromProTools(true, 15.0, 1.0, now(), ExternalSeek::yes);
    EXPECT_DOUBLE_EQ(position(), 12.0);
    EXPECT_FALSE(router->isPlaying());
    router->togglePlayPause();
    EXPECT_FALSE(router->isPlaying());

    router->pause(4.0, ExternalSeek::yes);
    EXPECT_DOUBLE_EQ(position(), 4.0);
    // The -1 matches no expected position, so an absent media position fails the check.
    EXPECT_DOUBLE_EQ(activeMedia().value_or(-1), 4.0);

    router->setTransportHeld(false);
    router->updateFromProTools(false, 6.0, 1.0, now(), ExternalSeek::yes);
    EXPECT_DOUBLE_EQ(position(), 6.0);
    EXPECT_DOUBLE_EQ(activeMedia().value_or(-1), 6.0);
}

// The rate of the earlier report must not linger: two seconds of local play lead from 12 s to 14
// s, where rate 2 would give 16 s.
TEST_F(ReelRouterTransportTest, LocalPlayRunsAtRateOneFromTheShownPosition) {
    router->updateFromProTools(true, 12.0, 2.0, now(), ExternalSeek::yes);
    router->pause(12.0, ExternalSeek::no);
    router->togglePlayPause();
    EXPECT_TRUE(router->isPlaying());
    advanceMs(2000);
    EXPECT_NEAR(position(), 14.0, 1e-6);
    router->togglePlayPause();
    EXPECT_FALSE(router->isPlaying());
    advanceMs(1000);
    EXPECT_NEAR(position(), 14.0, 1e-6);
}

// The stop is the last reel's end less one frame at that reel's own rate: 10 - 1/25 = 9.96, or 20
// - 1/50 = 19.98. Without a rate there is no frame length to take off, so play stops at the end
// itself, where no reel is active any more.
TEST_F(ReelRouterTransportTest, LocalPlayStopsOnTheLastFrameOfTheLastReel) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, ReelRouterRig::Movie>> reels;  // start, movie
        double from;
        double stopAt;
        bool frameShown;  // the stop position lies in a reel
    } const cases[] = {
        {"one reel at 25 fps", {{0.0, {10.0, 25.0f}}}, 5.0, 9.96, true},
        {"across a join", {{0.0, {10.0, 25.0f}}, {10.0, {10.0, 25.0f}}}, 5.0, 19.96, true},
        {"across a gap", {{0.0, {10.0, 25.0f}}, {12.0, {8.0, 25.0f}}}, 5.0, 19.96, true},
        {"the last reel's own rate", {{0.0, {10.0, 25.0f}}, {10.0, {10.0, 50.0f}}}, 5.0, 19.98,
         true},
        {"no rate: its end", {{0.0, {10.0, 0.0f}}}, 5.0, 10.0, false},
        // Among equal ends the earlier reel in timeline order gives the frame.
        {"equal ends", {{0.0, {20.0, 25.0f}}, {20.0, {0.0, 50.0f}}}, 15.0, 19.96, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Uuid> ids;
        for (size_t i = 0; i < c.reels.size(); ++i) {
            const std::string path = "m" + std::to_string(i);
            movies[path] = c.reels[i].second;
            ids.push_back(place(path, c.reels[i].first).id);
        }
        router->pause(c.from, ExternalSeek::no);
        router->togglePlayPause();
        // Rounded because a difference such as 9.96 - 5.0 is not exact in binary, and truncating
        // could lose a millisecond. Here it gives 4960, so the test looks at 4959 ms and at 4961
        // ms.
        const int64_t toGo = int64_t(std::llround((c.stopAt - c.from) * 1000.0));
        advanceMs(toGo - 1);
        EXPECT_TRUE(router->isPlaying());
        // The clock is now a millisecond past the stop, yet the position must equal the stop
        // exactly, not where the clock got to.
        advanceMs(2);
        EXPECT_FALSE(router->isPlaying());
        EXPECT_DOUBLE_EQ(position(), c.stopAt);
        // That frame stays on the outputs.
        EXPECT_EQ(router->activeReelId().has_value(), c.frameShown);
        advanceMs(1000);
        EXPECT_DOUBLE_EQ(position(), c.stopAt);
        // The cases share one router, and a reel left behind could move the next case's stop.
        for (const Uuid& id : ids) router->removeReel(id);
    }
}

// The stop lies behind the playhead, so the toggle itself goes back from 25 s to 9.96 s, with no
// advance of the clock.
TEST_F(ReelRouterTransportTest, LocalPlayPastTheLastFrameStopsAtOnceOnIt) {
    place("a", 0.0);
    router->pause(25.0, ExternalSeek::no);
    router->togglePlayPause();
    EXPECT_FALSE(router->isPlaying());
    EXPECT_DOUBLE_EQ(position(), 9.96);
}

TEST_F(ReelRouterTransportTest, WithoutReelsLocalPlayRunsOnWithoutEnd) {
    router->togglePlayPause();
    EXPECT_TRUE(router->isPlaying());
    EXPECT_EQ(clock.pendingCount(), 0u);  // no timer armed
    advanceMs(100'000);
    EXPECT_NEAR(position(), 100.0, 1e-6);
}

// The interruption comes at 6 s, with the local stop still due at 9.96 s. Six more seconds of play
// reach about 12 s, whereas a stop left armed would halt the transport before 10 s.
TEST_F(ReelRouterTransportTest, ReportsAndPausesCancelThePendingStop) {
    place("a", 0.0);
    struct Case {
        const char* name;
        std::function<void(ReelRouter&, uint64_t)> interrupt;
        bool playingAfter;
    } const cases[] = {
        {"a report", [](ReelRouter& r, uint64_t now) {
             r.updateFromProTools(true, 6.0, 1.0, now, ExternalSeek::no);
         }, true},
        {"a pause, then the DAW plays", [](ReelRouter& r, uint64_t now) {
             r.pause(6.0, ExternalSeek::no);
             r.updateFromProTools(true, 6.0, 1.0, now, ExternalSeek::no);
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        router->pause(5.0, ExternalSeek::no);
        router->togglePlayPause();
        advanceMs(1000);
        c.interrupt(*router, now());
        advanceMs(6000);  // well past the last frame
        EXPECT_EQ(router->isPlaying(), c.playingAfter);
        EXPECT_GT(position(), 10.0);
        router->pause(0.0, ExternalSeek::no);
    }
}

// The stop is due 4.96 s after the toggle, but the router is destroyed first. Whatever is left on
// the clock must not touch it.
TEST_F(ReelRouterTransportTest, ATimerOfAGoneRouterDoesNothing) {
    place("a", 0.0);
    router->pause(5.0, ExternalSeek::no);
    router->togglePlayPause();
    router.reset();
    advanceMs(10'000);  // the timer comes due with no router
    EXPECT_EQ(clock.pendingCount(), 0u);
}

}  // namespace
}  // namespace qv::test
