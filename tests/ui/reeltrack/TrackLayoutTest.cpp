// The reel track's geometry: items, segments, the two mappings and the zoom search.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/ui/reeltrack/TrackLayout.h"

namespace qv::ui {
namespace {

// Start and duration decide the geometry, while the random id keeps reels apart even when they
// share a name.
Reel loaded(const std::string& name, double start, double duration) {
    Reel reel;
    reel.id = Uuid::random();
    reel.name = name;
    reel.path = "/movies/" + name + ".mov";
    reel.startSeconds = start;
    reel.videoInfo.durationSeconds = duration;
    return reel;
}

// An offline reel is given by its path alone; the name shown on its block is the last part of that
// path.
SavedReelEntry offline(const std::string& path, double start, double duration) {
    return {path, start, duration};
}

// This runs the same two steps as the track itself needs, sorting reels into items and then laying
// them out, so the cases below state reels and not finished items.
TrackLayout layoutOf(const std::vector<Reel>& reels, double pps,
                     const std::vector<SavedReelEntry>& offlineReels = {}) {
    return TrackLayout::make(trackItems(reels, offlineReels), pps);
}

TEST(TrackItems, LoadedAndOfflineReelsInStartOrderLoadedFirstAtEqualStarts) {
    const Reel a = loaded("A", 100, 10);
    const Reel b = loaded("B", 0, 10);
    const Reel c = loaded("C", 50, 10);
    // The starts are 0, 0, 50, 50 and 100. At each tie the loaded reel comes first, although the
    // offline ones are passed in the opposite order of time.
    const auto items = trackItems({a, b, c}, {offline("/gone/R2 final.mov", 50, 20),
                                              offline("/gone/R0.mxf", 0, 5)});
    ASSERT_EQ(items.size(), 5u);
    const char* names[] = {"B", "R0.mxf", "C", "R2 final.mov", "A"};
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].name, names[i]) << i;
    // Identity: the reel's id as upper-case UUID text, or the offline reel's path.
    EXPECT_EQ(items[0].id, b.id.text());
    EXPECT_EQ(items[0].id.size(), 36u);
    EXPECT_EQ(items[0].id.find_first_of("abcdef"), std::string::npos);
    EXPECT_FALSE(items[0].isOffline());
    EXPECT_EQ(items[1].id, "/gone/R0.mxf");
    EXPECT_TRUE(items[1].isOffline());
    EXPECT_DOUBLE_EQ(items[3].durationSeconds, 20);
    EXPECT_TRUE(trackItems({}, {}).empty());
}

struct SegmentCase {
    const char* name;
    std::vector<Reel> reels;
    double pps;
    // (timeline start, timeline end, pixel start, pixel end, carries a reel)
    std::vector<std::tuple<double, double, double, double, bool>> segments;
};

TEST(TrackLayoutTest, Segments) {
    // Three rules explain the numbers: the strip begins after 8 points of padding, a block is as
    // wide as its duration times the zoom but at least 70, and a gap likewise but at most 28. In
    // the overlap case B ends at 60 and C starts at 70, so a gap of 10 appears although A runs on
    // to 100.
    const SegmentCase cases[] = {
        {"one reel at 0: no gap, the block at the padding", {loaded("A", 0, 100)}, 1,
         {{0, 100, 8, 108, true}}},
        {"a leading gap is capped at 28 points",
         {loaded("A", 600, 100)}, 6, {{0, 600, 8, 36, false}, {600, 700, 36, 636, true}}},
        {"a short gap keeps its width", {loaded("A", 2, 100)}, 6,
         {{0, 2, 8, 20, false}, {2, 102, 20, 620, true}}},
        {"a 5 s reel is 70 points wide, not 30", {loaded("A", 0, 5)}, 6, {{0, 5, 8, 78, true}}},
        {"a zero-length reel is a 70-point block", {loaded("A", 0, 0)}, 6, {{0, 0, 8, 78, true}}},
        {"half a millisecond apart: no gap segment",
         {loaded("A", 0, 20), loaded("B", 20.0005, 20)}, 6,
         {{0, 20, 8, 128, true}, {20.0005, 40.0005, 128, 248, true}}},
        {"overlapping reels side by side; the cursor is the last item's end",
         {loaded("A", 0, 100), loaded("B", 50, 10), loaded("C", 70, 10)}, 1,
         {{0, 100, 8, 108, true},
          {50, 60, 108, 178, true},
          {60, 70, 178, 188, false},
          {70, 80, 188, 258, true}}},
    };
    for (const SegmentCase& c : cases) {
        const TrackLayout layout = layoutOf(c.reels, c.pps);
        // A wrong count has to stop the test, because the loop below indexes both lists with the
        // expected size.
        ASSERT_EQ(layout.segments.size(), c.segments.size()) << c.name;
        for (size_t i = 0; i < c.segments.size(); ++i) {
            const auto& [t0, t1, x0, x1, reel] = c.segments[i];
            const TrackLayout::Segment& s = layout.segments[i];
            EXPECT_DOUBLE_EQ(s.timelineStart, t0) << c.name << " #" << i;
            EXPECT_DOUBLE_EQ(s.timelineEnd, t1) << c.name << " #" << i;
            EXPECT_NEAR(s.pixelStart, x0, 1e-9) << c.name << " #" << i;
            EXPECT_NEAR(s.pixelEnd, x1, 1e-9) << c.name << " #" << i;
            // A segment without an item is a gap; this is how the two kinds are told apart.
            EXPECT_EQ(s.item.has_value(), reel) << c.name << " #" << i;
        }
    }
}

TEST(TrackLayoutTest, BlocksAndContentWidth) {
    // A fills 36 to 636 after its capped gap. The 100 s up to B would be 600 points and shrink to
    // 28, and B's 10 s would be 60 points and grow to 70.
    const TrackLayout layout = layoutOf({loaded("A", 600, 100)}, 6, {offline("/x/B.mov", 800, 10)});
    const auto blocks = layout.reelBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].item.name, "A");
    EXPECT_DOUBLE_EQ(blocks[0].x, 36);
    EXPECT_DOUBLE_EQ(blocks[0].width, 600);
    EXPECT_EQ(blocks[1].item.name, "B.mov");
    EXPECT_DOUBLE_EQ(blocks[1].x, 636 + 28);
    EXPECT_DOUBLE_EQ(blocks[1].width, 70);
    EXPECT_DOUBLE_EQ(layout.contentWidth(), 636 + 28 + 70 + 8);

    const TrackLayout empty = layoutOf({}, 6);
    EXPECT_TRUE(empty.segments.empty());
    EXPECT_TRUE(empty.reelBlocks().empty());
    // Without segments the two paddings of 8 points remain.
    EXPECT_DOUBLE_EQ(empty.contentWidth(), 16);
}

TEST(TrackLayoutTest, TimeToX) {
    // A: gap 8..36 over 0..600 s, block 36..636 over 600..700 s.
    const TrackLayout leadingGap = layoutOf({loaded("A", 600, 100)}, 6);
    // A: 8..128 over 0..20 s; B half a millisecond later: 128..248; C of no length: 248..318.
    const TrackLayout backToBack =
        layoutOf({loaded("A", 0, 20), loaded("B", 20.0005, 20), loaded("C", 40.0005, 0)}, 6);
    const TrackLayout empty = layoutOf({}, 6);
    struct Case {
        const char* name;
        // The cases hold references, so the layouts are named locals that outlive the table; a
        // temporary in its place would be gone before the loop.
        const TrackLayout& layout;
        double t;
        double x;
    };
    // In the squeezed gap 300 of 600 s is half of 28 points, so 8 + 14 = 22. In the block 650 s is
    // 36 + 50 * 6 = 336. Past the end the result stays at 636, the edge of the last block, without
    // the padding.
    const Case cases[] = {
        {"inside a squeezed gap: linear over its real duration", leadingGap, 300, 22},
        {"start of the strip", leadingGap, 0, 8},
        {"before the first segment", leadingGap, -5, 8},
        {"inside a block", leadingGap, 650, 336},
        {"a boundary belongs to the first segment containing it", leadingGap, 600, 36},
        {"after the last segment: held at the right end", leadingGap, 5000, 636},
        {"in the uncovered half millisecond: the end of the reel before", backToBack, 20.0002,
         128},
        {"a reel of no length", backToBack, 40.0005, 248},
        {"no segments", empty, 42, 8},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.layout.x(c.t), c.x, 1e-9) << c.name;
}

TEST(TrackLayoutTest, XToTime) {
    const TrackLayout leadingGap = layoutOf({loaded("A", 600, 100)}, 6);
    const TrackLayout backToBack = layoutOf({loaded("A", 0, 20), loaded("B", 20.0005, 20)}, 6);
    const TrackLayout zeroLength = layoutOf({loaded("Z", 10, 0)}, 6);
    const TrackLayout negativeStart = layoutOf({loaded("N", -10, 20)}, 6);
    const TrackLayout empty = layoutOf({}, 6);
    struct Case {
        const char* name;
        const TrackLayout& layout;
        double x;
        double t;
    };
    // Right of the strip 648 is 12 points past 636, which at 6 points a second adds 2 s to 700. On
    // the left, x = 2 would be -1 s and is held at 0. At x = 128 the end of A wins over the start
    // of B, so the answer is 20 and not 20.0005.
    const Case cases[] = {
        {"inside the squeezed gap", leadingGap, 22, 300},
        {"inside a block", leadingGap, 336, 650},
        {"a boundary x belongs to the left segment", backToBack, 128, 20},
        {"left of the strip never goes below 0", leadingGap, 2, 0},
        {"left of a strip that starts before 0: still not negative", negativeStart, 0, 0},
        {"right of the strip: extrapolated at the zoom scale", leadingGap, 648, 702},
        {"a block of no length in time", zeroLength, 60, 10},
        {"no segments", empty, 300, 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.layout.timeline(c.x), c.t, 1e-9) << c.name;
    // Left of the first segment the time runs back at the zoom scale from its start.
    const TrackLayout late = layoutOf({loaded("L", 0.0005, 60)}, 6);
    // 7.9985 lies 0.0015 points left of the block, which is 0.00025 s at this zoom. The result,
    // 0.00025 s, is still above 0, so the floor does not hide the slope being tested.
    EXPECT_NEAR(late.timeline(7.9985), 0.0005 - 0.0015 / 6, 1e-12);
}

TEST(TrackLayoutTest, FitToWidth) {
    const auto threeReels = trackItems(
        {loaded("A", 0, 100), loaded("B", 100, 100), loaded("C", 200, 100)}, {});
    // 8 + 300 pps + 8 <= 400: pps <= 1.28, found from below to within the search's resolution.
    const auto zoom = fitZoom(threeReels, 400);
    ASSERT_TRUE(zoom);
    // The bounds are uneven on purpose: a zoom above 1.28 would make the strip scroll, while one
    // slightly below leaves a sliver unused.
    EXPECT_LE(*zoom, 1.28);
    EXPECT_GE(*zoom, 1.28 - 4e-6);
    EXPECT_LE(TrackLayout::make(threeReels, *zoom).contentWidth(), 400);

    // Everything fits at the top of the range: just under 60.
    const auto small = trackItems({loaded("A", 0, 1)}, {});
    // A block of 1 s never exceeds its least width of 70 points in this range, so the content
    // stays at 86 and any zoom fits. The search then closes in on 60 from below without reaching
    // it.
    const auto top = fitZoom(small, 4000);
    ASSERT_TRUE(top);
    EXPECT_LT(*top, 60);
    EXPECT_GT(*top, 60 - 60.0 / (1 << 23));

    // Too many blocks even at the bottom of the range: 0.05, and the strip scrolls.
    std::vector<Reel> many;
    for (int i = 0; i < 10; ++i) many.push_back(loaded("R", i * 10.0, 10));
    // Ten blocks of at least 70 points need 716 with the padding, whatever the zoom. The lowest
    // zoom is the answer then, not an empty result.
    EXPECT_EQ(fitZoom(trackItems(many, {}), 400), 0.05);

    // Nothing to fit, or no room inside the padding: no zoom.
    EXPECT_FALSE(fitZoom({}, 400));
    // A width of 16 is used up by the two paddings. Half a point more already yields a zoom, even
    // though three blocks cannot fit into it.
    EXPECT_FALSE(fitZoom(threeReels, 16));
    EXPECT_TRUE(fitZoom(threeReels, 16.5));
}

}  // namespace
}  // namespace qv::ui
