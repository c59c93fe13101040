#include "engine/ReelNeighbourhood.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace qv {
namespace {

Reel reelAt(double start, double duration, float rate = 25.0f) {
    Reel reel;
    reel.id = Uuid::random();
    reel.startSeconds = start;
    reel.videoInfo.frameRate = rate;
    reel.videoInfo.durationSeconds = duration;
    return reel;
}

// Reels of 10 s placed back to back from 0.
std::vector<Reel> reelsInARow(std::size_t count) {
    std::vector<Reel> reels;
    for (std::size_t i = 0; i < count; ++i) reels.push_back(reelAt(10.0 * double(i), 10.0));
    return reels;
}

TEST(ReelNeighbourhood, TheWindowIsTheReelAndItsTwoNeighbours) {
    const auto r = reelsInARow(5);  // A B C D E
    const auto around = neighborhood(r, r[2].id);
    ASSERT_EQ(around.size(), 2u);
    EXPECT_EQ(around[0].direction, NeighborDirection::previous);
    EXPECT_EQ(around[0].reel.id, r[1].id);
    EXPECT_EQ(around[1].direction, NeighborDirection::next);
    EXPECT_EQ(around[1].reel.id, r[3].id);
    EXPECT_EQ(neighborhoodIds(r, r[2].id), (std::unordered_set<Uuid>{r[1].id, r[2].id, r[3].id}));

    // At the ends only one neighbour.
    const auto first = neighborhood(r, r[0].id);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].direction, NeighborDirection::next);
    const auto last = neighborhood(r, r[4].id);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].direction, NeighborDirection::previous);
}

TEST(ReelNeighbourhood, NoReelOrAnUnknownReelHasNoNeighbours) {
    const auto r = reelsInARow(3);
    EXPECT_TRUE(neighborhood(r, std::nullopt).empty());
    EXPECT_TRUE(neighborhoodIds(r, std::nullopt).empty());
    const Uuid gone = Uuid::random();
    EXPECT_TRUE(neighborhood(r, gone).empty());
    // The given id itself stays in the window even when the list no longer holds it.
    EXPECT_EQ(neighborhoodIds(r, gone), (std::unordered_set<Uuid>{gone}));
}

TEST(ReelNeighbourhood, AReelIsImminentWithinOneOfItsFramesBeforeItsStart) {
    const std::vector<Reel> r = {reelAt(0, 5), reelAt(10, 5, 25.0f), reelAt(20, 5, 1.0f)};
    struct Case {
        double pt;
        std::optional<std::size_t> imminent;
    };
    const Case cases[] = {
        {9.9, std::nullopt},   // a gap, more than a frame before B
        {9.97, 1},             // within 1/25 s of B
        {9.96, 1},             // exactly one frame before B
        {10.0, std::nullopt},  // at B's start: B is active, not primed
        {19.97, 2},            // C's rate is 1: a frame counts 0.04 s
        {19.95, std::nullopt},
        {2.0, std::nullopt},  // inside A
        {std::nan(""), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto found = imminentReel(r, c.pt);
        ASSERT_EQ(found.has_value(), c.imminent.has_value()) << "pt " << c.pt;
        if (found) {
            EXPECT_EQ(found->id, r[*c.imminent].id) << "pt " << c.pt;
        }
    }
    EXPECT_DOUBLE_EQ(reelFrameSeconds(r[1]), 0.04);
    EXPECT_DOUBLE_EQ(reelFrameSeconds(reelAt(0, 1, 50.0f)), 0.02);
    EXPECT_DOUBLE_EQ(reelFrameSeconds(reelAt(0, 1, 0.0f)), 0.04);
}

TEST(ReelNeighbourhood, TheParkedPipelinesFarthestFromTheActiveReelAreClosedBeyondSixteen) {
    const auto r = reelsInARow(40);
    std::vector<Uuid> parked;
    // Seventeen parked reels around position 10: positions 2 ... 19 without 10.
    for (std::size_t i = 2; i <= 19; ++i) {
        if (i != 10) parked.push_back(r[i].id);
    }
    ASSERT_EQ(parked.size(), 17u);
    EXPECT_EQ(parkedToClose(parked, r, r[10].id), (std::vector<Uuid>{r[19].id}));

    // A parked reel that left the timeline goes first.
    const Uuid removed = Uuid::random();
    parked.push_back(removed);
    EXPECT_EQ(parkedToClose(parked, r, r[10].id), (std::vector<Uuid>{removed, r[19].id}));

    // Sixteen or fewer: nothing is closed.
    parked.resize(16);
    EXPECT_TRUE(parkedToClose(parked, r, r[10].id).empty());
}

TEST(ReelNeighbourhood, WithoutAnActiveReelDistancesCountFromTheFirstReel) {
    const auto r = reelsInARow(40);
    std::vector<Uuid> parked;
    for (std::size_t i = 0; i < 18; ++i) parked.push_back(r[i * 2].id);
    const std::vector<Uuid> expected = {r[34].id, r[32].id};
    EXPECT_EQ(parkedToClose(parked, r, std::nullopt), expected);
    EXPECT_EQ(parkedToClose(parked, r, Uuid::random()), expected);
}

}  // namespace
}  // namespace qv
