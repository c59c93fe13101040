// The console slider's numbers and its readouts, without a scene graph: the drag mapping (step
// grid anchored at 0, detents, bounds) from a settled value and from a pointer position, the
// thumb geometry (also on a control narrower than its thumb), the accessibility steps, and every
// readout form with its examples and with values that are not finite.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "app/ui/console/LookReadouts.h"
#include "app/ui/console/SliderMath.h"

namespace qv::ui {
namespace {

// Drives the slider arithmetic and the readout texts as plain functions, with no window or event
// loop. A test here is mostly a table of named cases walked by a loop, and SCOPED_TRACE puts the
// case's name into a failure message. The shared specs give lower bound, upper bound, step and
// detents, in that order, and a step of 0 means a continuous row. A pointer position passes
// through the same settling as a mapped value, so the first two tests cover one path from its two
// ends. The readout tests then turn numbers into text, or into a dash where no integer can be had.
const SliderSpec kLookahead{5, 15, 0.5, {}};
const SliderSpec kPlayheadWidth{0.5, 3.0, 0.1, {}};
const SliderSpec kOutline{0, 1, 0, {}};
// Continuous apart from its one detent: a value passes through unchanged unless it lies less than
// 0.03 from 0.5.
const SliderSpec kHorizontal{0, 1, 0, {0.5}};
const SliderSpec kTimecodeBackground{0, 1, 0.01, {}};

// A mapped value is rounded to a multiple of the step, or pulled to a detent, and then kept within
// the bounds. For 7.26 with step 0.5, 7.26 / 0.5 = 14.52 rounds to 15, giving 7.5; 7.24 gives
// 14.48, so 14 and 7.0.
TEST(SliderMathTest, SettlingAMappedValue) {
    struct Case {
        const char* name;
        SliderSpec spec;
        double mapped;
        double expected;
    };
    // Two rows fix the order of the steps. With bounds 0.3 to 1.3 and step 0.5, 0.6 settles to
    // 0.5; a grid starting at the lower bound would give 0.8. With step 0.4, 1.0 is 2.5 steps,
    // rounds to 3 and makes 1.2, which the bound then cuts to 1.1, a value off the grid. In the
    // last row 0.5 is nearer to 0.505 than 0.52 is, yet the detent listed first is taken.
    const Case cases[] = {
        {"lookahead up to the next half", kLookahead, 7.26, 7.5},
        {"lookahead down", kLookahead, 7.24, 7.0},
        {"timecode background on the 0.01 grid", kTimecodeBackground, 0.123, 0.12},
        {"playhead width on the 0.1 grid", kPlayheadWidth, 1.74, 0.1 * 17},
        {"continuous row untouched", kOutline, 0.3337, 0.3337},
        {"detent catches inside the reach", kHorizontal, 0.48, 0.5},
        {"detent catches just above", kHorizontal, 0.5299, 0.5},
        {"detent catches just below", kHorizontal, 0.4701, 0.5},
        // 0.5 − 0.47 is a hair above 0.03 in binary: the open interval leaves its ends.
        {"detent reach is open at 0.47", kHorizontal, 0.47, 0.47},
        {"detent reach is open at 0.53", kHorizontal, 0.53, 0.53},
        {"beyond the reach stays", kHorizontal, 0.46, 0.46},
        {"grid anchored at 0, not at the lower bound", {0.3, 1.3, 0.5, {}}, 0.6, 0.5},
        {"grid value beyond the bound is clamped", {0, 1.1, 0.4, {}}, 1.0, 1.1},
        {"halves away from zero, negative", {-1, 1, 0.5, {}}, -0.25, -0.5},
        {"halves away from zero, positive", {-1, 1, 0.5, {}}, 0.25, 0.5},
        {"first detent in list order wins", {0, 1, 0, {0.52, 0.5}}, 0.505, 0.52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // EXPECT_DOUBLE_EQ allows a few units in the last place, since steps such as 0.1 and 0.01
        // have no exact binary form.
        EXPECT_DOUBLE_EQ(SliderMath::settle(c.mapped, c.spec), c.expected);
    }
}

// Where the pointer must be for a drag to map to `value` on a control `width` wide.
double pointerFor(double value, const SliderSpec& spec, double width, double d = 14) {
    // The inverse of the drag mapping, before settling. The thumb's centre starts half a thumb in
    // and travels width - d, so 7.26 on the 5 to 15 range at width 220 is 7 + 206 * 0.226 =
    // 53.556. The width must exceed d here, because this helper has no minimum travel; the narrow
    // cases below give x directly instead.
    return d / 2 + (width - d) * (value - spec.lower) / (spec.upper - spec.lower);
}

TEST(SliderMathTest, PointerPositions) {
    struct Case {
        const char* name;
        SliderSpec spec;
        double width;
        double x;
        double expected;
    };
    // At width 200 the centre travels from 7 to 193, so x = 100 is 93 / 186, the middle. Positions
    // outside that span are pinned to a bound: x = 0 lies left of the travel and still gives the
    // playhead's 0.5.
    const Case cases[] = {
        {"lookahead 7.26 by the pointer", kLookahead, 220, pointerFor(7.26, kLookahead, 220), 7.5},
        {"lookahead 7.24 by the pointer", kLookahead, 220, pointerFor(7.24, kLookahead, 220), 7.0},
        {"playhead width at the far left", kPlayheadWidth, 200, 0, 0.5},
        {"playhead width beyond the right end", kPlayheadWidth, 200, 400, 3.0},
        {"thumb's left end is the lower bound", kOutline, 200, 7, 0},
        {"middle", kOutline, 200, 100, 0.5},
        {"left of the control pins the lower bound", kOutline, 200, -50, 0},
        // Narrower than its 14-point thumb: one point of travel holds the whole range.
        {"narrow control, start", kOutline, 10, 7, 0},
        {"narrow control, half a point in", kOutline, 10, 7.5, 0.5},
        {"narrow control, one point in", kOutline, 10, 8, 1},
        {"narrow control, far right", kOutline, 10, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(SliderMath::valueAtPointer(c.x, c.spec, c.width, 14), c.expected);
    }

    // Playhead width: any position lands on a multiple of 0.1.
    for (double x = 0; x <= 200; x += 3.7) {
        // Steps of 3.7 points scatter the positions over the control, beyond both ends of the
        // thumb's travel as well as inside it.
        const double v = SliderMath::valueAtPointer(x, kPlayheadWidth, 200, 14);
        // Compared exactly, unlike the tables above. The result has to be the product of 0.1 and a
        // whole number, as in 0.1 * 17, which differs in its last bit from the literal 1.7. Adding
        // up steps or dividing by 10 could land on the neighbouring double and fail here.
        EXPECT_EQ(v, 0.1 * std::round(v / 0.1)) << x;
    }
}

TEST(SliderMathTest, ThumbAndDetentGeometry) {
    EXPECT_EQ(SliderMath::usableWidth(200, 14), 186);
    // 10 - 14 would be negative. The travel is held at 1 point, so the pointer mapping has no zero
    // or negative divisor.
    EXPECT_EQ(SliderMath::usableWidth(10, 14), 1);
    EXPECT_DOUBLE_EQ(SliderMath::thumbCentre(0, kOutline, 200, 14), 7);
    EXPECT_DOUBLE_EQ(SliderMath::thumbCentre(1, kOutline, 200, 14), 193);
    // 10 is halfway from 5 to 15, so the centre is 7 + 93 = 100. The lower bound has to be
    // subtracted first, which the 0 to 1 specs cannot show.
    EXPECT_DOUBLE_EQ(SliderMath::thumbCentre(10, kLookahead, 200, 14), 100);
    EXPECT_DOUBLE_EQ(SliderMath::thumbCentre(1, kOutline, 10, 14), 8);
    EXPECT_DOUBLE_EQ(SliderMath::detentCentre(0.5, kHorizontal, 200, 14), 100);
    // The detent's value comes from the argument, not from the spec, whose list is empty here: 7 +
    // 100 * 0.25 = 32.
    EXPECT_DOUBLE_EQ(SliderMath::detentCentre(0.25, kOutline, 114, 14), 32);
}

// An accessibility step adds or subtracts one step and clamps the result, without settling it.
// That keeps 7.3 + 0.5 at 7.8, and lets 0.46 + 0.05 = 0.51 stand although 0.5 is within a drag's
// detent reach. If it were settled, small steps could be pulled back to the detent again and
// again.
TEST(SliderMathTest, AccessibilitySteps) {
    using SliderMath::Adjustment;
    struct Case {
        const char* name;
        SliderSpec spec;
        double value;
        Adjustment direction;
        double expected;
    };
    const Case cases[] = {
        {"outline without step: a twentieth", kOutline, 0.5, Adjustment::increment, 0.55},
        {"outline down", kOutline, 0.5, Adjustment::decrement, 0.45},
        {"lookahead by its step", kLookahead, 9, Adjustment::increment, 9.5},
        {"held at the upper bound", kLookahead, 15, Adjustment::increment, 15},
        {"clamped to the upper bound", kLookahead, 14.8, Adjustment::increment, 15},
        {"held at the lower bound", kLookahead, 5, Adjustment::decrement, 5},
        {"not put on the grid", kLookahead, 7.3, Adjustment::increment, 7.8},
        {"not snapped to a detent", kHorizontal, 0.46, Adjustment::increment, 0.51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(SliderMath::adjusted(c.value, c.spec, c.direction), c.expected);
    }
    EXPECT_DOUBLE_EQ(SliderMath::accessibilityStep(kOutline), 0.05);
    EXPECT_DOUBLE_EQ(SliderMath::accessibilityStep(kLookahead), 0.5);
    // A negative step counts as no step, just like 0, so the twentieth of the range applies: 0.6 /
    // 20 = 0.03.
    EXPECT_DOUBLE_EQ(SliderMath::accessibilityStep({0, 0.6, -1, {}}), 0.03);
}

TEST(LookReadoutsTest, EveryForm) {
    namespace R = LookReadouts;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::string text;
        const char* expected;
    };
    // The texts are made while this table is built, before the loop starts. Rounding differs by
    // form: 0.867 reads 87% rounded but 86% truncated, and 0.29 truncates to 28% because 0.29 *
    // 100 is slightly under 29 in binary. The range forms first measure from the lower bound, so
    // 0.082 in 0.05 to 0.5 is 0.032 / 0.45, about 7.1%, and they do not clamp: 1.2 reads 120%. A
    // value without an integer becomes an en dash, and the unit stays.
    const Case cases[] = {
        {"raw percent of 0.005", R::roundedPercent(0.005), "1%"},
        {"raw percent of 0.5", R::roundedPercent(0.5), "50%"},
        {"playhead pos. at 0.25", R::roundedPercent(0.25), "25%"},
        {"background at its maximum", R::roundedPercent(0.6), "60%"},
        {"raw percent rounds 0.867", R::roundedPercent(0.867), "87%"},
        {"raw percent rounds 0.009", R::roundedPercent(0.009), "1%"},
        {"raw percent of NaN", R::roundedPercent(nan), "\u2013%"},
        {"raw percent of infinity", R::roundedPercent(inf), "\u2013%"},
        {"raw percent too large for an integer", R::roundedPercent(1e300), "\u2013%"},
        {"range percent truncates 0.867", R::rangePercent(0.867, 0, 1), "86%"},
        {"range percent truncates 0.009", R::rangePercent(0.009, 0, 1), "0%"},
        {"height 0.082", R::rangePercent(0.082, 0.05, 0.5), "7%"},
        {"height at its lower bound", R::rangePercent(0.05, 0.05, 0.5), "0%"},
        {"height at its upper bound", R::rangePercent(0.5, 0.05, 0.5), "100%"},
        {"range percent above the range", R::rangePercent(1.2, 0, 1), "120%"},
        {"range percent below the range", R::rangePercent(-0.1, 0, 1), "-10%"},
        {"range percent of NaN", R::rangePercent(nan, 0, 1), "\u2013%"},
        {"range percent of -infinity", R::rangePercent(-inf, 0.05, 0.5), "\u2013%"},
        {"seconds", R::seconds(9), "9.0 s"},
        {"seconds on the half", R::seconds(7.5), "7.5 s"},
        {"seconds of NaN", R::seconds(nan), "\u2013 s"},
        {"multiplier", R::multiplier(1.4), "1.4\u00d7"},
        {"multiplier at the top", R::multiplier(10), "10.0\u00d7"},
        {"multiplier of infinity", R::multiplier(inf), "\u2013\u00d7"},
        {"timecode position 0.29 truncates", R::truncatedPercent(0.29), "28%"},
        {"timecode vertical at launch", R::truncatedPercent(0.05), "5%"},
        {"timecode horizontal at launch", R::truncatedPercent(0.14), "14%"},
        {"timecode position of NaN", R::truncatedPercent(nan), "\u2013%"},
        {"timecode size at launch", R::timecodeSizePercent(0.12), "25%"},
        {"timecode size at the top", R::timecodeSizePercent(0.42), "100%"},
        {"timecode size at the bottom", R::timecodeSizePercent(0.02), "0%"},
        {"timecode size from a session", R::timecodeSizePercent(0.01), "-2%"},
        {"timecode background at launch", R::spacedRoundedPercent(0), "0 %"},
        {"timecode background rounds 0.29", R::spacedRoundedPercent(0.29), "29 %"},
        {"timecode background half away", R::spacedRoundedPercent(0.125), "13 %"},
        {"timecode background of NaN", R::spacedRoundedPercent(nan), "\u2013 %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, c.expected);
    }
}

// Converting a double outside the int64_t range is undefined in C++, so the range has to be
// checked before the cast. Nearest sends halves away from zero, 2.5 to 3 and -2.5 to -3, while
// towardZero drops the fraction.
TEST(LookReadoutsTest, CheckedInteger) {
    using LookReadouts::checkedInteger;
    using LookReadouts::Rounding;
    EXPECT_EQ(checkedInteger(2.5, Rounding::nearest), 3);
    EXPECT_EQ(checkedInteger(-2.5, Rounding::nearest), -3);
    EXPECT_EQ(checkedInteger(-2.9, Rounding::towardZero), -2);
    // The limit is about 9.22e18 in size: -9.2e18 still fits, and the 9.3e18 of either sign below
    // does not.
    EXPECT_EQ(checkedInteger(-9.2e18, Rounding::towardZero), int64_t(-9.2e18));
    EXPECT_EQ(checkedInteger(9.3e18, Rounding::nearest), std::nullopt);
    EXPECT_EQ(checkedInteger(-9.3e18, Rounding::nearest), std::nullopt);
    EXPECT_EQ(checkedInteger(std::numeric_limits<double>::quiet_NaN(), Rounding::nearest),
              std::nullopt);
}

}  // namespace
}  // namespace qv::ui
