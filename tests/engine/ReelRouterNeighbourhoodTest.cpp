// The decode window around the active reel: neighbours opened or woken at the edge the transport
// reaches first, the reel about to start primed while parked, everything else parked, at most 16
// parked pipelines.

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "tests/engine/ReelRouterRig.h"

namespace qv {
namespace {

using Access = ReelRouterTestAccess;

constexpr int64_t kPumpPeriodNs = int64_t(ReelRouter::kPumpIntervalSeconds * 1e9);

class ReelRouterNeighbourhoodTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(rig.makeRouter()) << "no EGL display with OpenGL ES 3.0"; }

    // Places movies of `seconds` seconds at the given starts, named "r0", "r1", ...
    std::vector<Reel> placeAt(const std::vector<double>& starts, double seconds = 10.0) {
        std::vector<Reel> placed;
        for (size_t i = 0; i < starts.size(); ++i) {
            const std::string path = "r" + std::to_string(i);
            rig.movies[path] = {seconds, 25.0f};
            placed.push_back(rig.place(path, starts[i]));
        }
        return placed;
    }
    // Stops the session clock at pt (a locate) and lets openings complete, and the new active
    // reel's pump tick once so that its neighbours start.
    void locate(double pt) {
        rig.router->pause(pt, ExternalSeek::yes);
        rig.settle();
        rig.clock.advance(kPumpPeriodNs);
    }
    static std::unordered_set<Uuid> ids(std::initializer_list<Reel> reels) {
        std::unordered_set<Uuid> result;
        for (const Reel& reel : reels) result.insert(reel.id);
        return result;
    }
    std::shared_ptr<VideoOutputPipeline> pipelineOf(const Reel& reel) {
        return pipelineOf(rig, reel);
    }
    static std::shared_ptr<VideoOutputPipeline> pipelineOf(const test::ReelRouterRig& on,
                                                           const Reel& reel) {
        if (auto open = Access::openPipeline(*on.router, reel.id)) return open;
        return Access::parkedPipeline(*on.router, reel.id);
    }

    // Four 10 s reels back to back, r0 … r3, with a key frame every 2 s; r2 decodes or not.
    static std::vector<Reel> placeFourWithKeyFramesTwoSecondsApart(test::ReelRouterRig& on,
                                                                   bool thirdDecodes) {
        std::vector<Reel> placed;
        for (int i = 0; i < 4; ++i) {
            const std::string path = "r" + std::to_string(i);
            on.movies[path] = {10.0, 25.0f, {128, 128, 128, 255}, 50, i != 2 || thirdDecodes};
            placed.push_back(on.place(path, 10.0 * i));
        }
        return placed;
    }

    test::ReelRouterRig rig;
};

TEST_F(ReelRouterNeighbourhoodTest, OnlyTheActiveReelAndItsNeighboursDecode) {
    const auto r = placeAt({0, 10, 20, 30, 40});  // A B C D E
    // At 0: A is active, B its neighbour; the others were parked as they were placed.
    EXPECT_EQ(rig.router->openReelIds(), ids({r[0], r[1]}));
    EXPECT_EQ(rig.router->parkedReelIds(), ids({r[2], r[3], r[4]}));

    locate(25);
    EXPECT_EQ(rig.router->activeReelId(), r[2].id);
    EXPECT_EQ(rig.router->openReelIds(), ids({r[1], r[2], r[3]}));
    EXPECT_EQ(rig.router->parkedReelIds(), ids({r[0], r[4]}));
    // The parked next neighbour was woken at its start.
    EXPECT_DOUBLE_EQ(pipelineOf(r[3])->mediaPosition(rig.now()), 0.0);

    locate(35);
    EXPECT_EQ(rig.router->openReelIds(), ids({r[2], r[3], r[4]}));
    locate(15);
    EXPECT_EQ(rig.router->openReelIds(), ids({r[0], r[1], r[2]}));
    EXPECT_EQ(rig.router->parkedReelIds(), ids({r[3], r[4]}));
    // The parked previous neighbour was woken at its end, where playing backwards meets it.
    EXPECT_DOUBLE_EQ(pipelineOf(r[0])->mediaPosition(rig.now()), 10.0);
    // Every wake-up reused the opened movie: one opening per reel, the probe's.
    for (size_t i = 0; i < r.size(); ++i) EXPECT_EQ(rig.openings["r" + std::to_string(i)], 1);
}

TEST_F(ReelRouterNeighbourhoodTest, NeighboursStartOnlyOnceTheNewActiveReelHasItsFirstFrame) {
    // Key frames 2 s apart: 1.9 s into a reel is 48 frames from its key frame, three pump ticks
    // of 16 frames. A reel that cannot decode gives up waiting after three failed ticks.
    struct Case {
        const char* name;
        bool neighbourClosed;  // else parked
        bool activeDecodes;
    };
    for (const Case c : {Case{"parked neighbour", false, true},
                         Case{"closed neighbour", true, true},
                         Case{"active reel that cannot decode", false, false}}) {
        SCOPED_TRACE(c.name);
        test::ReelRouterRig local;
        ASSERT_TRUE(local.makeRouter());
        const std::vector<Reel> r = placeFourWithKeyFramesTwoSecondsApart(local, c.activeDecodes);
        if (c.neighbourClosed) Access::closePipeline(*local.router, r[3].id);
        const int openingsBefore = local.openings["r3"];

        local.router->pause(21.9, ExternalSeek::yes);
        local.settle();  // r2's first tick
        ASSERT_EQ(local.router->activeReelId(), r[2].id);
        for (int tick = 2; tick <= 3; ++tick) {
            SCOPED_TRACE(tick);
            EXPECT_FALSE(local.router->openReelIds().contains(r[3].id));
            EXPECT_EQ(local.openings["r3"], openingsBefore);
            EXPECT_EQ(Access::openingCount(*local.router), 0u);
            local.clock.advance(kPumpPeriodNs);
        }
        // The third tick brought the frame at the position (or the third failure).
        EXPECT_TRUE(local.router->openReelIds().contains(r[3].id));
        EXPECT_FALSE(local.router->parkedReelIds().contains(r[3].id));
        EXPECT_EQ(local.openings["r3"], openingsBefore + (c.neighbourClosed ? 1 : 0));
        EXPECT_DOUBLE_EQ(pipelineOf(local, r[3])->mediaPosition(local.now()), 0.0);
    }
}

TEST_F(ReelRouterNeighbourhoodTest, TheReelALocateLeavesKeepsItsFramesUntilTheNewReelHasItsFirst) {
    // The reel left stops at once; its frames go once the new reel's first frame is in (three
    // ticks, as above), or its decoder has failed three times, or, when it cannot even be
    // opened, after the hold limit.
    struct Case {
        const char* name;
        bool activeOpens;
        bool activeDecodes;
    };
    for (const Case c : {Case{"first frame in", true, true},
                         Case{"active reel that cannot decode", true, false},
                         Case{"active reel that cannot be opened", false, false}}) {
        SCOPED_TRACE(c.name);
        test::ReelRouterRig local;
        ASSERT_TRUE(local.makeRouter());
        const std::vector<Reel> r = placeFourWithKeyFramesTwoSecondsApart(local, c.activeDecodes);
        if (!c.activeOpens) {
            Access::closePipeline(*local.router, r[2].id);
            local.failures["r2"] = Error{1, "unreadable"};
        }
        local.clock.advance(kPumpPeriodNs);
        const auto left = pipelineOf(local, r[0]);
        ASSERT_TRUE(left);
        ASSERT_GT(left->bufferedFrameCount(), 0);

        local.router->pause(21.9, ExternalSeek::yes);
        local.settle();
        EXPECT_TRUE(local.router->parkedReelIds().contains(r[0].id));
        for (int tick = 2; tick <= 3; ++tick) {
            SCOPED_TRACE(tick);
            EXPECT_GT(left->bufferedFrameCount(), 0);
            local.clock.advance(kPumpPeriodNs);
        }
        if (!c.activeOpens) {
            EXPECT_GT(left->bufferedFrameCount(), 0);
            local.clock.advance(ReelRouter::kParkingHoldLimitNs);
        }
        EXPECT_EQ(left->bufferedFrameCount(), 0);
        EXPECT_TRUE(local.router->parkedReelIds().contains(r[0].id));
    }
}

TEST_F(ReelRouterNeighbourhoodTest, InAGapEverythingParksAndTheNextReelIsPrimedOneFrameAhead) {
    const auto r = placeAt({0, 12});
    locate(11.0);
    EXPECT_EQ(rig.router->activeReelId(), std::nullopt);
    EXPECT_TRUE(rig.router->openReelIds().empty());
    EXPECT_EQ(rig.router->parkedReelIds(), ids({r[0], r[1]}));

    // B without a pipeline (as after an eviction): only the last frame before it primes it.
    Access::closePipeline(*rig.router, r[1].id);
    locate(11.9);
    EXPECT_EQ(rig.openings["r1"], 1);
    locate(11.97);
    EXPECT_EQ(rig.openings["r1"], 2);
    EXPECT_EQ(rig.router->parkedReelIds(), ids({r[0], r[1]}));
    const auto primed = Access::parkedPipeline(*rig.router, r[1].id);
    ASSERT_TRUE(primed);
    EXPECT_DOUBLE_EQ(primed->mediaPosition(rig.now()), 0.0);
    EXPECT_DOUBLE_EQ(primed->syncOffsetSeconds(), 12.0);

    // Its start makes it active from the parked pipeline, without another opening.
    locate(12.0);
    EXPECT_EQ(rig.router->activeReelId(), r[1].id);
    EXPECT_EQ(Access::activePipeline(*rig.router), primed);
    EXPECT_EQ(rig.openings["r1"], 2);
}

TEST_F(ReelRouterNeighbourhoodTest, AReelThatCannotBePrimedBacksOffInsteadOfRetryingEveryReport) {
    const auto r = placeAt({0, 12});
    Access::closePipeline(*rig.router, r[1].id);
    rig.failures["r1"] = Error{7, "unreadable"};
    locate(11.97);
    EXPECT_EQ(rig.openings["r1"], 2);
    EXPECT_EQ(Access::openingCount(*rig.router), 0u);
    EXPECT_FALSE(rig.router->parkedReelIds().contains(r[1].id));
    EXPECT_TRUE(rig.router->openFailure(r[1].id).has_value());

    for (int i = 0; i < 10; ++i) locate(11.97);
    EXPECT_EQ(rig.openings["r1"], 2);
    rig.clock.advance(1'100'000'000);
    locate(11.97);
    EXPECT_EQ(rig.openings["r1"], 3);

    // Once readable, the next attempt after the back-off primes it.
    rig.failures.clear();
    rig.clock.advance(2'100'000'000);
    locate(11.97);
    EXPECT_TRUE(rig.router->parkedReelIds().contains(r[1].id));
    EXPECT_FALSE(rig.router->openFailure(r[1].id).has_value());
}

TEST_F(ReelRouterNeighbourhoodTest, AReelRemovedWhilePrimingLeavesNothingBehind) {
    const auto r = placeAt({0, 12});
    Access::closePipeline(*rig.router, r[1].id);
    rig.router->pause(11.97, ExternalSeek::yes);  // the opening is queued, not yet run
    EXPECT_EQ(Access::openingCount(*rig.router), 1u);
    rig.router->removeReel(r[1].id);
    rig.settle();
    EXPECT_EQ(rig.openings["r1"], 2);
    EXPECT_EQ(Access::openingCount(*rig.router), 0u);
    EXPECT_FALSE(rig.router->parkedReelIds().contains(r[1].id));
    EXPECT_FALSE(rig.router->openReelIds().contains(r[1].id));
}

TEST_F(ReelRouterNeighbourhoodTest, ANeighbourWithoutAPipelineIsOpenedAtItsEdge) {
    const auto r = placeAt({0, 10, 20});
    Access::closePipeline(*rig.router, r[0].id);
    Access::closePipeline(*rig.router, r[2].id);
    locate(15);
    EXPECT_EQ(rig.router->openReelIds(), ids({r[0], r[1], r[2]}));
    EXPECT_DOUBLE_EQ(pipelineOf(r[0])->mediaPosition(rig.now()), 10.0);
    EXPECT_DOUBLE_EQ(pipelineOf(r[2])->mediaPosition(rig.now()), 0.0);
    EXPECT_DOUBLE_EQ(pipelineOf(r[2])->syncOffsetSeconds(), 20.0);
}

TEST_F(ReelRouterNeighbourhoodTest, AtMostSixteenPipelinesStayParkedTheFarthestAreClosed) {
    std::vector<double> starts;
    for (int i = 0; i < 40; ++i) starts.push_back(double(i));
    const auto r = placeAt(starts, 1.0);
    // Each placement parked the new reel; beyond 16 the farthest from the active A were closed.
    EXPECT_EQ(rig.router->openReelIds(), ids({r[0], r[1]}));
    std::unordered_set<Uuid> nearest;
    for (int i = 2; i < 18; ++i) nearest.insert(r[i].id);
    EXPECT_EQ(rig.router->parkedReelIds(), nearest);

    // Into a closed reel far away: it opens again with its neighbours, and A and B, parked on
    // the way, are now the farthest from it and are closed.
    locate(30.5);
    EXPECT_EQ(rig.router->activeReelId(), r[30].id);
    EXPECT_EQ(rig.router->openReelIds(), ids({r[29], r[30], r[31]}));
    EXPECT_EQ(rig.router->parkedReelIds(), nearest);
}

TEST_F(ReelRouterNeighbourhoodTest, InAGapTheReelsNearThePositionStayParkedWithThePrimedOne) {
    std::vector<double> starts;
    for (int i = 0; i < 20; ++i) starts.push_back(2.0 * i);  // 1 s reels with 1 s gaps
    const auto r = placeAt(starts, 1.0);
    ASSERT_FALSE(rig.router->parkedReelIds().contains(r[19].id));  // closed by the cap

    // One frame before the last reel, in a gap: it is primed, and further reports there keep it.
    const double pt = r[19].startSeconds - 0.02;
    locate(pt);
    locate(pt);
    locate(pt);
    EXPECT_EQ(rig.openings["r19"], 2);
    const auto parked = rig.router->parkedReelIds();
    EXPECT_EQ(parked.size(), 16u);
    EXPECT_TRUE(parked.contains(r[19].id));
    // The ones closed to make room are the farthest from the position, not the nearest.
    EXPECT_TRUE(parked.contains(r[17].id));
    EXPECT_FALSE(parked.contains(r[0].id));

    const auto primed = Access::parkedPipeline(*rig.router, r[19].id);
    locate(r[19].startSeconds);
    EXPECT_EQ(Access::activePipeline(*rig.router), primed);
    EXPECT_EQ(rig.openings["r19"], 2);
}

TEST_F(ReelRouterNeighbourhoodTest, ThePreviewOffsetReachesEveryOpenAndParkedPipeline) {
    const auto r = placeAt({0, 10, 20, 30});
    rig.router->setPreviewOutputOffsetMs(40);
    for (const Reel& reel : r) EXPECT_DOUBLE_EQ(pipelineOf(reel)->previewOffsetSeconds(), 0.04);
    // A pipeline opened later takes the router's value.
    Access::closePipeline(*rig.router, r[3].id);
    locate(25);
    EXPECT_DOUBLE_EQ(pipelineOf(r[3])->previewOffsetSeconds(), 0.04);
}

}  // namespace
}  // namespace qv
