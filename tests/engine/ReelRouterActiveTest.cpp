// The active reel at the session position, and the opening of reels that have no pipeline.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <random>
#include <thread>

#include "tests/engine/ReelRouterRig.h"

namespace qv::test {
namespace {

class ReelRouterActiveTest : public ::testing::Test, public ReelRouterRig {
protected:
    void SetUp() override { ASSERT_TRUE(makeRouter()); }

    // A report from the DAW at the current virtual time.
    void report(bool playing, double seconds, ExternalSeek seek = ExternalSeek::no) {
        router->updateFromProTools(playing, seconds, 1.0, now(), seek);
    }
};

TEST_F(ReelRouterActiveTest, TheReelUnderThePositionIsActiveAcrossJoinsAndGaps) {
    const Reel a = place("a", 0.0);   // [0, 10)
    const Reel b = place("b", 10.0);  // [10, 20), joined to a
    movies["c"] = {10.0, 25.0f};
    const Reel c = place("c", 25.0);  // [25, 35), after a gap
    struct Case {
        double position;
        std::optional<Uuid> active;
        double media;  // the active pipeline's clock, in reel seconds
    } const cases[] = {
        {0.0, a.id, 0.0},   {9.999, a.id, 9.999}, {10.0, b.id, 0.0},   {12.5, b.id, 2.5},
        {20.0, {}, 0},      {24.99, {}, 0},       {25.0, c.id, 0.0},   {34.5, c.id, 9.5},
        {35.0, {}, 0},      {-1.0, {}, 0},        {3.0, a.id, 3.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.position);
        router->pause(k.position, ExternalSeek::yes);
        EXPECT_EQ(router->activeReelId(), k.active);
        if (k.active) {
            EXPECT_NEAR(activeMedia().value_or(-1), k.media, 1e-9);
        } else {
            EXPECT_EQ(activeMedia(), std::nullopt);
        }
    }
    // Each change of the active reel writes one line naming both sides and every reel.
    EXPECT_EQ(logCount("reevaluateActiveReel: pt=12.5 "), 0);  // no change there
    EXPECT_EQ(logCount("reevaluateActiveReel: pt=10.0 previousActive=" + a.id.text() +
                       " newActive=reel-" + b.id.text().substr(0, 8) +
                       " (H.264 64x36@25.00fps) [10.0,20.0) reelsRange=[\"reel-" +
                       a.id.text().substr(0, 8) + " (H.264 64x36@25.00fps) [0.0,10.0)\", \"reel-"),
              1)
        << logText();
    EXPECT_EQ(logCount("reevaluateActiveReel: AUCUNE bobine active à pt=24.99 — rendu gelé sur "
                       "la dernière frame"),
              1);
}

TEST_F(ReelRouterActiveTest, WhilePlayingAReelIsKeptLessThanAFrameBeforeItsStart) {
    struct Case {
        const char* name;
        float frameRate;
        bool playing;
        double position;
        bool kept;
    } const cases[] = {
        {"0.02 s before, 25 fps", 25.0f, true, 9.98, true},
        {"0.05 s before, 25 fps", 25.0f, true, 9.95, false},
        {"stopped", 25.0f, false, 9.98, false},
        {"1 fps counts 0.04 s", 1.0f, true, 9.97, true},
        {"1 fps, 0.05 s before", 1.0f, true, 9.95, false},
        {"at the start itself", 25.0f, true, 10.0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        movies["b"] = {10.0, k.frameRate};
        const Reel b = place("b", 10.0);  // a gap before it
        report(true, 10.5, ExternalSeek::yes);
        ASSERT_EQ(router->activeReelId(), b.id);

        report(k.playing, k.position, ExternalSeek::yes);
        EXPECT_EQ(router->activeReelId().has_value(), k.kept);
        if (k.kept) {
            EXPECT_NEAR(activeMedia().value_or(-1), 0.0, 1e-9);  // its first frame
        }
        router->removeReel(b.id);
    }
}

class ReelRouterOpeningTest : public ReelRouterActiveTest {
protected:
    // A reel [10, 20) whose pipeline has gone, as after an eviction.
    Reel closedReel() {
        const Reel reel = place("b", 10.0);
        ReelRouterTestAccess::closePipeline(*router, reel.id);
        return reel;
    }
};

TEST_F(ReelRouterOpeningTest, AReelWithoutPipelineOpensOnceAndBecomesActiveWhenOpen) {
    const Reel b = closedReel();
    ASSERT_EQ(openings["b"], 1);  // its probe

    report(false, 12.0, ExternalSeek::yes);
    EXPECT_EQ(router->activeReelId(), std::nullopt);  // gap frames while it opens
    EXPECT_EQ(ReelRouterTestAccess::openingCount(*router), 1u);
    report(false, 13.0, ExternalSeek::yes);
    report(false, 13.0);
    // Each report while it opens writes the change line and the no-reel line again.
    EXPECT_EQ(logCount("previousActive=nil newActive=reel-" + b.id.text().substr(0, 8)), 3);
    EXPECT_EQ(logCount("AUCUNE bobine active à pt=13.0 "), 2);

    settle();
    EXPECT_EQ(openings["b"], 2);  // one opening, whatever the reports meanwhile
    EXPECT_EQ(ReelRouterTestAccess::openingCount(*router), 0u);
    // Active without waiting for another report, paused where the session stands.
    EXPECT_EQ(router->activeReelId(), b.id);
    EXPECT_NEAR(activeMedia().value_or(-1), 3.0, 1e-9);
    EXPECT_FALSE(ReelRouterTestAccess::activePipeline(*router)->isPlaying());
    EXPECT_DOUBLE_EQ(ReelRouterTestAccess::activePipeline(*router)->syncOffsetSeconds(), 10.0);
}

TEST_F(ReelRouterOpeningTest, AnOpeningThatEndsAfterThePositionLeftLeavesThePipelineInactive) {
    const Reel b = closedReel();
    report(false, 12.0, ExternalSeek::yes);
    report(false, 25.0, ExternalSeek::yes);
    settle();
    EXPECT_EQ(router->activeReelId(), std::nullopt);
    EXPECT_TRUE(router->openReelIds().contains(b.id));

    report(false, 11.0, ExternalSeek::yes);  // back in: no new opening
    EXPECT_EQ(router->activeReelId(), b.id);
    EXPECT_EQ(openings["b"], 2);
}

TEST_F(ReelRouterOpeningTest, ARemovedReelLeavesNoPipelineWhenItsOpeningEnds) {
    const Reel b = closedReel();
    report(false, 12.0, ExternalSeek::yes);
    router->removeReel(b.id);
    settle();
    EXPECT_EQ(openings["b"], 2);
    EXPECT_TRUE(router->openReelIds().empty());
    EXPECT_EQ(router->activeReelId(), std::nullopt);
    EXPECT_EQ(clock.pendingCount(), 0u);  // its decode pump never ran
}

TEST_F(ReelRouterOpeningTest, AReelMovedWhileItOpensRunsOnItsNewStart) {
    const Reel b = closedReel();
    report(false, 12.0, ExternalSeek::yes);
    ASSERT_TRUE(router->repositionReel(b.id, 11.0).ok());
    settle();
    ASSERT_EQ(router->activeReelId(), b.id);
    EXPECT_DOUBLE_EQ(ReelRouterTestAccess::activePipeline(*router)->syncOffsetSeconds(), 11.0);
    EXPECT_NEAR(activeMedia().value_or(-1), 1.0, 1e-9);
}

TEST_F(ReelRouterOpeningTest, AnUnreadableReelBacksOffAndReportsItsFailure) {
    const Reel b = closedReel();
    failures["b"] = Error{104, "unreadable b"};
    std::vector<std::optional<int>> heard;  // attempts, or nothing when the failure ended
    router->setOpenFailureListener(
        [&](const Uuid& id, const std::optional<ReelOpenFailure>& failure) {
            EXPECT_EQ(id, b.id);
            heard.push_back(failure ? std::optional<int>(failure->attempts) : std::nullopt);
        });

    // Reports every 33 ms for 70 s: attempts only after 1, 2, 4, 8, 16, 30, 30 s of back-off.
    const int64_t start = clock.nowNs();
    for (int i = 0; i * 33 < 70'000; ++i) {
        clock.advanceTo(start + int64_t(i) * 33'000'000);
        report(false, 12.0);
        settle();
        EXPECT_EQ(router->activeReelId(), std::nullopt);  // gap frames meanwhile
    }
    EXPECT_EQ(openings["b"], 1 + 7);
    const auto failure = router->openFailure(b.id);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->attempts, 7);
    EXPECT_EQ(failure->error.code, 104);
    EXPECT_LE(failure->retryAtNs - clock.nowNs(), ReelRouter::kMaxRetryDelayNs);
    EXPECT_EQ(heard.size(), 7u);
    // One line for one kind of failure.
    EXPECT_EQ(logCount("ouverture de bobine ÉCHEC"), 1) << logText();
    EXPECT_EQ(logCount("code=104 unreadable b | nouvel essai au plus tôt dans 1.0 s"), 1);

    // Another kind of failure gets a line of its own.
    failures["b"] = Error{3, "seek refused"};
    clock.advance(ReelRouter::kMaxRetryDelayNs);
    report(false, 12.0);
    settle();
    EXPECT_EQ(logCount("ouverture de bobine ÉCHEC"), 2);
    EXPECT_EQ(router->openFailure(b.id)->error.code, 3);

    // A move gives it a fresh chance at once; the file reads again.
    failures.erase("b");
    ASSERT_TRUE(router->repositionReel(b.id, 10.5).ok());
    settle();
    EXPECT_EQ(heard.back(), std::nullopt);
    EXPECT_FALSE(router->openFailure(b.id));
    EXPECT_EQ(router->activeReelId(), b.id);
}

// Six reels of 10 s, none open, as after evictions.
class ReelRouterOpeningQueueTest : public ReelRouterActiveTest {
protected:
    std::vector<Reel> reels;

    void SetUp() override {
        ReelRouterActiveTest::SetUp();
        for (int i = 0; i < 6; ++i) reels.push_back(place("r" + std::to_string(i), 10.0 * i));
        settle();
        for (const Reel& reel : reels) ReelRouterTestAccess::closePipeline(*router, reel.id);
        openingLog.clear();
    }
};

TEST_F(ReelRouterOpeningQueueTest, AfterQuickLocatesTheReelAtThePositionOpensFirst) {
    report(false, 15.0, ExternalSeek::yes);  // r1's opening goes to the worker
    report(false, 25.0, ExternalSeek::yes);
    report(false, 35.0, ExternalSeek::yes);
    report(false, 45.0, ExternalSeek::yes);  // the user waits for r4
    settle();
    ASSERT_EQ(router->activeReelId(), reels[4].id);
    // r1 was no longer wanted: interrupted. r4 opens next, then its neighbours; the reels passed
    // on the way never open.
    EXPECT_EQ(openingLog, (std::vector<std::string>{"r1!", "r4", "r3", "r5"}));
    EXPECT_EQ(ReelRouterTestAccess::openingCount(*router), 0u);
    EXPECT_FALSE(router->openFailure(reels[1].id)) << "an interrupted opening is no failure";

    // Back to r1: it opens now, as anything asked for again.
    report(false, 15.0, ExternalSeek::yes);
    settle();
    EXPECT_EQ(router->activeReelId(), reels[1].id);
}

TEST_F(ReelRouterOpeningQueueTest, ANeighbourAskedForAsTheReelAtThePositionOpensAsIt) {
    report(false, 15.0, ExternalSeek::yes);  // r1 on the worker; r0 and r2 wait for its frame
    report(false, 25.0, ExternalSeek::yes);  // r2 is now the one at the position
    settle();
    EXPECT_EQ(openingLog, (std::vector<std::string>{"r1", "r2", "r3"}));
    EXPECT_EQ(router->activeReelId(), reels[2].id) << "active without another report";
}

TEST_F(ReelRouterOpeningQueueTest, TeardownDropsWaitingOpeningsAndInterruptsTheRunningOne) {
    report(false, 15.0, ExternalSeek::yes);  // r1 on the worker; r0 and r2 wait for its frame
    router.reset();
    settle();
    EXPECT_EQ(openingLog, (std::vector<std::string>{"r1!"}));
    EXPECT_EQ(clock.pendingCount(), 0u) << "nothing left behind";
}

// On real threads: the router's owner never waits for an opening, however slow.
TEST(ReelRouterTeardown, ReturnsWhileAnOpeningIsStillRunning) {
    if (!SharedGl::available()) GTEST_SKIP() << "no GL";
    VirtualClock clock;
    ManualExecutor main(clock);
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false, released = false, returned = false, sawCancel = false;
    ReelRouter::Environment environment;
    environment.main = &main;
    environment.scheduler = &Scheduler::system();
    environment.cardSupersample = 1.0;
    // A slow opening that does not give up when interrupted (a read stuck in the kernel).
    environment.openPipeline = [&](const std::string&, VideoOutputPipeline::Setup setup) {
        std::unique_lock lock(mutex);
        started = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
        sawCancel = setup.cancelled && setup.cancelled->load();
        returned = true;
        changed.notify_all();
        return ReelRouter::PipelineResult(Error{-1, "slow"});
    };
    auto router = ReelRouter::create(64, 36, 1920, GlCompositorParams{}, OverlaySources{},
                                     environment);
    ASSERT_TRUE(router);
    bool probed = false;
    router->openForProbe("/slow.mov", [&](ReelRouter::PipelineResult) { probed = true; });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return started; }));
    }
    auto teardown = std::async(std::launch::async, [&] { router.reset(); });
    const bool prompt = teardown.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    {
        std::unique_lock lock(mutex);
        EXPECT_FALSE(returned) << "the teardown did not wait for the opening";
        released = true;
        changed.notify_all();
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return returned; }));
    }
    teardown.wait();
    EXPECT_TRUE(prompt) << "the teardown waited for the opening";
    EXPECT_TRUE(sawCancel) << "the opening was told to give up";
    // The opening's end and the worker's queue come back to the main thread.
    for (int i = 0; i < 20000 && clock.pendingCount() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(clock.pendingCount(), 2u);
    clock.runDue();
    EXPECT_FALSE(probed) << "nobody is told about an opening of a router that is gone";
}

// A host whose transport keeps a little less or more than real time while it reports rate 1: the
// session clock and the clock of the active reel's pipeline, which draws the picture, are never
// ahead of the host's last report carried forward at the host's true speed.
TEST_F(ReelRouterActiveTest, NeitherClockLeadsAHostSlowerOrFasterThanRealTime) {
    movies["long"] = {60.0, 25.0f};
    place("long", 0.0);
    const double speeds[] = {0.96, 0.98, 1.02};
    std::mt19937 random(79);
    std::uniform_int_distribution<int> intervalMs(20, 46);
    for (const double speed : speeds) {
        SCOPED_TRACE(testing::Message() << "host at " << speed << " of real time");
        const uint64_t begin = now();
        double lastMedia = 5.0;
        uint64_t lastAt = begin;
        report(true, lastMedia, ExternalSeek::yes);
        uint64_t nextReport = begin + uint64_t(intervalMs(random)) * 1'000'000;
        double worstSessionLead = -1.0;
        double worstPictureLead = -1.0;
        for (int ms = 1; ms <= 4000; ++ms) {
            clock.advance(1'000'000);
            if (now() >= nextReport) {
                lastMedia = 5.0 + speed * double(now() - begin) / 1e9;
                lastAt = now();
                report(true, lastMedia);
                nextReport += uint64_t(intervalMs(random)) * 1'000'000;
            }
            if (ms < 600) continue;  // the host's rate is measured by then
            const double allowed = lastMedia + speed * double(now() - lastAt) / 1e9;
            worstSessionLead =
                std::max(worstSessionLead, router->currentPTPosition(now()) - allowed);
            worstPictureLead = std::max(worstPictureLead, activeMedia().value_or(-1) - allowed);
        }
        EXPECT_LE(worstSessionLead, 0.0005);
        EXPECT_LE(worstPictureLead, 0.0005);
        router->pause(20.0, ExternalSeek::yes);
    }
}

}  // namespace
}  // namespace qv::test
