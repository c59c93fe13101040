/*
 * Checks that times compare as exact fractions whatever their timescales, and that conversion from
 * seconds rounds to the nearest tick or yields an invalid time. Invalid times still take part in
 * the ordering, placed last.
 */
#include "engine/MediaTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qv {
namespace {

TEST(MediaTimeTest, ComparesTheTimesTheyStandFor) {
    EXPECT_EQ(MediaTime(1, 2), MediaTime(2, 4));
    EXPECT_LT(MediaTime(1, 3), MediaTime(1, 2));
    // Cross-multiplied, 1001 * 30 = 30030 against 1 * 30000, so the left is later by a thousandth
    // part.
    EXPECT_GT(MediaTime(1001, 30000), MediaTime(1, 30));
    EXPECT_LT(MediaTime(-1, 1), MediaTime::zero());
    // Products beyond 64 bits still compare exactly.
    const int64_t big = std::numeric_limits<int64_t>::max();
    EXPECT_LT(MediaTime(big - 1, std::numeric_limits<int32_t>::max()),
              MediaTime(big, std::numeric_limits<int32_t>::max()));
    EXPECT_GT(MediaTime(big, 7), MediaTime(big, 9));
    // Invalid times are equal to each other and after every valid time.
    EXPECT_EQ(MediaTime(), MediaTime(5, 0));
    EXPECT_GT(MediaTime(), MediaTime(big, 1));
    EXPECT_FALSE(MediaTime().isValid());
    EXPECT_TRUE(std::isnan(MediaTime(3, -1).seconds()));
}

TEST(MediaTimeTest, FromSecondsRoundsAndRefusesWhatIsNotATime) {
    EXPECT_EQ(MediaTime::fromSeconds(12.5, 600).value, 7500);
    // 600 / 1200 is half a tick, which becomes 1, and -1 for the negative case below.
    EXPECT_EQ(MediaTime::fromSeconds(1.0 / 1200, 600).value, 1);  // half rounds away from zero
    EXPECT_EQ(MediaTime::fromSeconds(-1.0 / 1200, 600).value, -1);
    EXPECT_EQ(MediaTime::fromSeconds(2.0, 600), MediaTime(2, 1));
    EXPECT_FALSE(MediaTime::fromSeconds(std::nan(""), 600).isValid());
    EXPECT_FALSE(MediaTime::fromSeconds(std::numeric_limits<double>::infinity(), 600).isValid());
    // Finite, but 1e300 * 600 ticks cannot fit in 64 bits.
    EXPECT_FALSE(MediaTime::fromSeconds(1e300, 600).isValid());
    EXPECT_FALSE(MediaTime::fromSeconds(1.0, 0).isValid());
}

}  // namespace
}  // namespace qv
