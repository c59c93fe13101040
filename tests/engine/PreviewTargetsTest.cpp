/*
 * Fills a table of named view sizes through set and clear and checks what is derived from it: the
 * size needed for all views together, the marker inflation and a text for the log. Sizes are
 * stored rounded up to multiples of 128, and set and clear return true when the stored table
 * changes, so both the answer and the resulting table matter. Tests that loop over cases build a
 * fresh table for each, so no size carries over.
 */
#include "engine/PreviewTargets.h"

#include <gtest/gtest.h>

#include <limits>

namespace qv {
namespace {

using TargetSize = PreviewTargets::Size;

TEST(PreviewTargets, SizesRoundUpToMultiplesOf128AndRepeatsChangeNothing) {
    PreviewTargets targets;
    EXPECT_TRUE(targets.set("console", 1000, 700));
    EXPECT_EQ(targets.needed(), (TargetSize{1024, 768}));
    // Rounds to the same stored size: no change, so no invalidation.
    EXPECT_FALSE(targets.set("console", 1010, 760));
    EXPECT_FALSE(targets.set("console", 1024, 768));
    // One pixel past a multiple takes the next one: 1025 becomes 1152, while 768 is a multiple
    // already and stays.
    EXPECT_TRUE(targets.set("console", 1025, 768));
    EXPECT_EQ(targets.needed(), (TargetSize{1152, 768}));
}

TEST(PreviewTargets, SizesBelowOnePixelAreIgnored) {
    struct Case {
        int64_t width;
        int64_t height;
    };
    for (const Case c : {Case{0, 700}, Case{1000, 0}, Case{-5, 700}, Case{0, 0}}) {
        PreviewTargets targets;
        EXPECT_FALSE(targets.set("popout", c.width, c.height)) << c.width << "x" << c.height;
        EXPECT_TRUE(targets.empty());
    }
    PreviewTargets targets;
    EXPECT_TRUE(targets.set("popout", 1, 1));
    EXPECT_EQ(targets.needed(), (TargetSize{128, 128}));
}

TEST(PreviewTargets, HugeSizesSaturateInsteadOfOverflowing) {
    // The largest multiple of 128 that fits an int: with 32 bits, 2147483647 / 128 * 128 =
    // 2147483520. Adding 127 to the largest int64_t before dividing would overflow, so the limit
    // has to apply first.
    const int64_t largest = int64_t(std::numeric_limits<int>::max()) / 128 * 128;
    EXPECT_EQ(PreviewTargets::roundedUp(std::numeric_limits<int64_t>::max()), largest);
    EXPECT_EQ(PreviewTargets::roundedUp(largest - 1), largest);
    EXPECT_EQ(PreviewTargets::roundedUp(128), 128);
    EXPECT_EQ(PreviewTargets::roundedUp(129), 256);
}

TEST(PreviewTargets, NeededSizeTakesEachMaximumSeparately) {
    struct Case {
        TargetSize console;
        TargetSize popout;
        TargetSize needed;
    };
    // In the second row neither view is as large as the result: the width 2048 comes from the
    // console and the height 1152 from the popout.
    const Case cases[] = {
        {{1024, 768}, {2048, 1152}, {2048, 1152}},
        {{2048, 640}, {1024, 1152}, {2048, 1152}},
    };
    for (const Case& c : cases) {
        PreviewTargets targets;
        targets.set("console", c.console.width, c.console.height);
        targets.set("popout", c.popout.width, c.popout.height);
        EXPECT_EQ(targets.needed(), c.needed);
    }
    EXPECT_EQ(PreviewTargets{}.needed(), (TargetSize{0, 0}));
}

TEST(PreviewTargets, ClearingReportsWhetherASizeWasRemoved) {
    PreviewTargets targets;
    targets.set("console", 1024, 768);
    targets.set("popout", 2048, 1152);
    // A name that was never set and one already cleared both answer false, and the other entries
    // stay.
    EXPECT_FALSE(targets.clear("elsewhere"));
    EXPECT_TRUE(targets.clear("popout"));
    EXPECT_FALSE(targets.clear("popout"));
    EXPECT_EQ(targets.needed(), (TargetSize{1024, 768}));
}

TEST(PreviewTargets, MarkerInflationFollowsTheWidestView) {
    struct Case {
        int64_t width;  // 0: no view
        bool cardActive;
        bool compositor;
        float inflation;
    };
    // The value is 1920 divided by the width, held to at most 3.5: 1920 / 384 = 5.0 gives 3.5. An
    // active card or a missing compositor makes it 1.0 at any width, so 640 gives 3.0 in the first
    // row but 1.0 in the fifth and sixth.
    const Case cases[] = {
        {640, false, true, 3.0f},    // 1920 / 640
        {3840, false, true, 0.5f},   // computed 0.5; the compositor applies 1.0
        {384, false, true, 3.5f},    // 5.0 limited
        {1920, false, true, 1.0f},
        {640, true, true, 1.0f},     // the card runs: nominal, like the card
        {640, false, false, 1.0f},   // no preview compositor
        {0, false, true, 1.0f},      // no view
    };
    for (const Case& c : cases) {
        PreviewTargets targets;
        if (c.width > 0) targets.set("popout", c.width, 360);
        EXPECT_FLOAT_EQ(targets.markerInflation(c.cardActive, c.compositor), c.inflation)
            << c.width << " card " << c.cardActive << " compositor " << c.compositor;
    }
}

TEST(PreviewTargets, DescribesTheTableForTheLog) {
    PreviewTargets targets;
    EXPECT_EQ(targets.describe(), "[:]");
    targets.set("console", 1000, 700);
    EXPECT_EQ(targets.describe(), "[\"console\": (w: 1024, h: 768)]");
    targets.set("popout", 2000, 1100);
    EXPECT_EQ(targets.describe(),
              "[\"console\": (w: 1024, h: 768), \"popout\": (w: 2048, h: 1152)]");
}

}  // namespace
}  // namespace qv
