/*
 * Checks the conversions between seconds and timecode labels, the choice of a counting convention
 * from a frame rate, the comparison of a session's convention with a reel's, and a formatter
 * shared between threads. Most of it is tables of named cases passed through one call, with the
 * case name traced on failure. The expected numbers follow from two rules: pull-down slows the
 * real rate by 1000/1001, and drop-frame numbering skips labels without skipping frames. A drop
 * flag implies pull-down even when the pull-down flag is off.
 */
#include "engine/Timecode.h"
#include "tests/support/Units.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace qv {
namespace {

using qv::test::kInf;
using qv::test::kNaN;
// Used as a quanta or a field value to push frame counts past 64 bits.
constexpr int64_t kMaxInt64 = std::numeric_limits<int64_t>::max();
// The text given for a time or quanta that has no label; the formatting tests and the formatter
// test share it.
const std::string kInvalid = "--:--:--:--";

// One row for both formatting tests, Timecode::string and Timecode::stringOfFrameAt, which take
// the same four arguments in this order.
struct FormatCase {
    const char* name;
    double seconds;
    int64_t quanta;
    bool dropFrame;
    bool pullDown;
    std::string expected;
};

// Timecode::string rounds to the nearest frame and then numbers it. With drop at 30, 60.0 s is
// 1798.2 frames, so frame 1798, labelled 00:00:59;28; 60.06 s is frame 1800, the first of minute
// 1, labelled ;02. With pull-down at 24, 3600 s is 86313.7 frames, so 86314, which is 3596 s and
// 10 frames. Negative times are refused before rounding: -1e-9 is invalid although its nearest
// frame is 0, while -0.0 counts as zero.
TEST(TimecodeString, FormatsTable) {
    const FormatCase cases[] = {
        {"30 drop, last label of minute 0", 60.0, 30, true, false, "00:00:59;28"},
        {"30 drop, first label of minute 1 skips ;00 and ;01", 60.06, 30, true, false,
         "00:01:00;02"},
        {"30 drop, tenth minute keeps ;00", 600.0, 30, true, false, "00:10:00;00"},
        {"30 drop, one hour", 3600.0, 30, true, false, "01:00:00;00"},
        {"60 drop, one hour", 3600.0, 60, true, false, "01:00:00;00"},
        {"30 drop with pull-down flag too", 3600.0, 30, true, true, "01:00:00;00"},
        {"30 drop, 4200 s", 4200.0, 30, true, true, "01:10:00;00"},
        {"24 pull-down runs slow", 3600.0, 24, false, true, "00:59:56:10"},
        {"25 one hour", 3600.0, 25, false, false, "01:00:00:00"},
        {"hours do not wrap at 24", 25.0 * 3600.0, 25, false, false, "25:00:00:00"},
        {"three-digit hours", 100.0 * 3600.0, 25, false, false, "100:00:00:00"},
        {"far beyond a day", 1e12, 25, false, false, "277777777:46:40:00"},
        {"zero", 0.0, 25, false, false, "00:00:00:00"},
        {"negative zero is zero", -0.0, 25, false, false, "00:00:00:00"},
        {"half a frame rounds away from zero", 0.02, 25, false, false, "00:00:00:01"},
        {"drop flag at 25 numbers plainly but pulls down", 1.0, 25, true, false, "00:00:01;00"},
        {"negative time", -1.0, 25, false, false, kInvalid},
        {"tiny negative time", -1e-9, 25, false, false, kInvalid},
        {"infinite time", kInf, 25, false, false, kInvalid},
        {"negative infinite time", -kInf, 25, false, false, kInvalid},
        {"not a number", kNaN, 25, false, false, kInvalid},
        {"quanta 0", 1.0, 0, false, false, kInvalid},
        {"negative quanta", 1.0, -25, false, false, kInvalid},
        {"frame count beyond 64 bits", 1e300, 25, false, false, kInvalid},
        {"frame count of exactly 2^63", 1.0, kMaxInt64, false, false, kInvalid},
        // About 9.22e18 frames fit 64 bits, but the drop-frame labels add about 9.2e15 more.
        {"drop renumbering beyond 64 bits", 9.22e18 / (30000.0 / 1001.0), 30, true, true, kInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Timecode::string(c.seconds, c.quanta, c.dropFrame, c.pullDown), c.expected);
    }
}

TEST(TimecodeString, FrameAtNamesTheFrameThePictureShows) {
    // A picture shows the last frame starting no later than the time (0.5 ms of tolerance, as the
    // frame ring looks frames up), so the frame shown in the second half of a frame's duration is
    // still that frame, where the nearest frame would be the next one.
    const double ntsc = 30000.0 / 1001.0;
    // Times are written as frame number over rate, so the fraction shows where in the frame each
    // one falls. Frame 856 is 28 × 30 + 16, hence ;16, and it holds up to 1 ms before frame 857;
    // 0.4 ms before is inside the tolerance and already gives ;17. At 25, 0.5 s is 12.5 frames and
    // names frame 12, where Timecode::string would round to 13.
    const FormatCase cases[] = {
        {"29.97 DF, late in frame 856", 856.84 / ntsc, 30, true, true, "00:00:28;16"},
        {"29.97 DF, start of frame 856 computed in doubles", 856.0 / ntsc, 30, true, true,
         "00:00:28;16"},
        {"29.97 DF, 1 ms before frame 857", 857.0 / ntsc - 0.001, 30, true, true, "00:00:28;16"},
        {"29.97 DF, within the tolerance of frame 857", 857.0 / ntsc - 0.0004, 30, true, true,
         "00:00:28;17"},
        {"25, half a second is in frame 12", 0.5, 25, false, false, "00:00:00:12"},
        {"25, one hour", 3600.0, 25, false, false, "01:00:00:00"},
        {"23.976, last frame of the first minute", 1439.9 / (24000.0 / 1001.0), 24, false, true,
         "00:00:59:23"},
        {"30 drop, last frame of minute 0", 1799.5 / ntsc, 30, true, true, "00:00:59;29"},
        {"30 drop, next frame skips ;00 and ;01", 1800.0 / ntsc, 30, true, true, "00:01:00;02"},
        {"negative time", -1.0, 25, false, false, kInvalid},
        {"not a number", kNaN, 25, false, false, kInvalid},
        {"quanta 0", 1.0, 0, false, false, kInvalid},
        {"frame count beyond 64 bits", 1e300, 25, false, false, kInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Timecode::stringOfFrameAt(c.seconds, c.quanta, c.dropFrame, c.pullDown),
                  c.expected);
    }
}

TEST(TimecodeString, HugeFrameCountWithoutDropStillFormats) {
    // The same time that overflows the drop-frame labels is fine counted plainly.
    const std::string text = Timecode::string(9.22e18 / (30000.0 / 1001.0), 30, false, true);
    // Only the hours are compared: 9.22e18 frames / 30 / 3600 is about 85370370370370.4. Doubles
    // of this size lie 1024 frames apart, so the smaller fields carry no exact meaning.
    EXPECT_NE(text, kInvalid);
    EXPECT_EQ(text.substr(0, 14), "85370370370370");
}

// There is no drop flag in a row because the separator in the text decides it: a semicolon means
// drop-frame. An empty expected value means the text must be refused.
struct ParseCase {
    const char* name;
    std::string text;
    int64_t quanta;
    bool pullDown;
    std::optional<double> expected;
};

// Parsing turns the label into a frame count and divides by the real rate. 00:01:00;02 at 30 is
// 1802 labels less 2 skipped, so 1800 frames × 1001/30000 = 60.06 s. At 25 a semicolon skips no
// labels but still pulls down: 90000 frames × 1001/25000 = 3603.6 s. Empty pieces vanish before
// the fields are counted, so "01::00:00:00" still has four. Surrounding blanks are trimmed, but a
// trailing line break is refused.
TEST(TimecodeParse, Table) {
    const std::optional<double> none;
    const ParseCase cases[] = {
        {"drop text at 30 without pull-down flag", "00:01:00;02", 30, false, 60.06},
        {"drop text, tenth minute", "00:10:00;00", 30, false, 599.9994},
        {"drop text at 60", "01:00:00;00", 60, false, 3599.9964},
        {"drop text at 25 drops nothing but pulls down", "01;00;00;00", 25, false, 3603.6},
        {"25 one hour", "01:00:00:00", 25, false, 3600.0},
        {"24 pull-down one hour", "01:00:00:00", 24, true, 3603.6},
        {"largest text", "999:59:59:24", 25, false, 3599999.96},
        {"spaces and tabs around", " \t 01:00:00:00\t ", 25, false, 3600.0},
        {"no-break and ideographic spaces around",
         "\xC2\xA0"
         "01:00:00:00\xE3\x80\x80",
         25, false, 3600.0},
        {"empty pieces are dropped", "01::00:00:00", 25, false, 3600.0},
        {"leading plus sign", "+01:00:00:00", 25, false, 3600.0},
        {"frames must be below quanta", "24:00:00:25", 25, false, none},
        {"minutes above 59", "00:60:00:00", 25, false, none},
        {"seconds above 59", "00:00:60:00", 25, false, none},
        {"hours above 999", "1000:00:00:00", 25, false, none},
        {"three fields", "00:00:00", 25, false, none},
        {"five fields", "00:00:00:00:00", 25, false, none},
        {"negative hours", "-1:00:00:00", 25, false, none},
        {"trailing line break", "01:00:00:00\n", 25, false, none},
        {"full stop separator", "01:00:00.00", 25, false, none},
        {"comma separator", "01:00:00,00", 25, false, none},
        {"inner space", "01: 00:00:00", 25, false, none},
        {"sign without digits", "+:00:00:00", 25, false, none},
        {"letters", "aa:bb:cc:dd", 25, false, none},
        {"empty", "", 25, false, none},
        {"integer beyond 64 bits", "99999999999999999999:00:00:00", 25, false, none},
        {"quanta 0", "00:00:00:00", 0, false, none},
        {"negative quanta", "00:00:00:00", -30, false, none},
        {"frame count beyond 64 bits", "999:00:00:00", kMaxInt64 / 2, false, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = Timecode::parse(c.text, c.quanta, c.pullDown);
        // This has to be an ASSERT: the expected value is dereferenced below, which is only
        // allowed once both sides are known to hold one.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (parsed) {
            EXPECT_DOUBLE_EQ(*parsed, *c.expected);
        }
    }
}

TEST(TimecodeParse, ReadsBackEveryDropFrameLabel) {
    // Eleven minutes of 29.97 drop-frame: every label parses back to the frame it was made from.
    const double rate = 30000.0 / 1001.0;
    // The range covers the skips at minutes 1 to 9, the tenth minute that skips nothing, and the
    // first frames of minute 11, where labels skip again.
    for (int64_t frame = 0; frame < 11 * 1800; ++frame) {
        const std::string text =
            Timecode::string(static_cast<double>(frame) / rate, 30, true, true);
        const auto seconds = Timecode::parse(text, 30, true);
        ASSERT_TRUE(seconds.has_value()) << text;
        // Seconds times rate can land a hair below the whole frame number, so the product is
        // rounded; a plain cast could give the frame before.
        ASSERT_EQ(std::llround(*seconds * rate), frame) << text;
    }
}

// The fields stand in the argument order of Timecode::seconds, hours to frames, then quanta and
// the two flags.
struct FieldsCase {
    const char* name;
    int64_t hh, mm, ss, ff, quanta;
    bool dropFrame, pullDown;
    double expected;
};

// The same arithmetic as parsing, with the drop flag given directly. Ten minutes at 60 drop are
// 36000 labels less 9 × 4 skipped, so 35964 frames × 1001/60000 = 599.9994 s. The row with 25 and
// no flags is plain division: 90012 / 25 = 3600.48.
TEST(TimecodeSeconds, Table) {
    const FieldsCase cases[] = {
        {"30 drop", 0, 1, 0, 2, 30, true, false, 60.06},
        {"30 drop, one hour", 1, 0, 0, 0, 30, true, true, 3599.9964},
        {"60 drop, ten minutes", 0, 10, 0, 0, 60, true, false, 599.9994},
        {"25 drop drops nothing but pulls down", 1, 0, 0, 0, 25, true, false, 3603.6},
        {"24 pull-down", 1, 0, 0, 0, 24, false, true, 3603.6},
        {"25", 1, 0, 0, 12, 25, false, false, 3600.48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(
            Timecode::seconds(c.hh, c.mm, c.ss, c.ff, c.quanta, c.dropFrame, c.pullDown),
            c.expected);
    }
}

// Three ways to overflow: multiplying large hours, adding large frames to the 90000 of one hour,
// and multiplying large minutes with drop-frame on. The result must be NaN, not a plausible time
// made from a wrapped count.
TEST(TimecodeSeconds, FrameCountBeyond64BitsIsNotANumber) {
    EXPECT_TRUE(std::isnan(Timecode::seconds(kMaxInt64, 0, 0, 0, 25, false, false)));
    EXPECT_TRUE(std::isnan(Timecode::seconds(1, 0, 0, kMaxInt64, 25, false, false)));
    EXPECT_TRUE(std::isnan(Timecode::seconds(0, kMaxInt64, 0, 0, 30, true, true)));
}

struct RateCase {
    float rate;
    FrameRateConvention expected;
};

// A rate that is zero, negative, not finite or absurdly large falls back to plain 25. Otherwise
// the quanta is the nearest whole rate, and pull-down is set when the rate lies close to that
// whole rate × 1000/1001: 29.98 is near enough to 29.97003, 29.995 is not. Only the pulled-down 30
// and 60 get drop-frame; 23.976 and 47.952 do not.
TEST(TimecodeConventionForRate, Table) {
    const float inf = std::numeric_limits<float>::infinity();
    const RateCase cases[] = {
        {0.0f, {25, false, false}},
        {-25.0f, {25, false, false}},
        {inf, {25, false, false}},
        {-inf, {25, false, false}},
        {std::numeric_limits<float>::quiet_NaN(), {25, false, false}},
        {1e30f, {25, false, false}},
        {23.976f, {24, false, true}},
        {24.0f, {24, false, false}},
        {25.0f, {25, false, false}},
        {29.97f, {30, true, true}},
        {29.98f, {30, true, true}},
        {29.995f, {30, false, false}},
        {30.0f, {30, false, false}},
        {30.4f, {30, false, false}},
        {47.952f, {48, false, true}},
        {50.0f, {50, false, false}},
        {59.94f, {60, true, true}},
        {60.0f, {60, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const auto got = Timecode::convention(c.rate);
        EXPECT_EQ(got.quanta, c.expected.quanta);
        EXPECT_EQ(got.dropFrame, c.expected.dropFrame);
        EXPECT_EQ(got.pullDown, c.expected.pullDown);
    }
}

// Pairs a convention with the real time that passes while its counter advances by one hour.
struct HourCase {
    TimecodeConvention convention;
    double realSeconds;
};

// Pull-down alone stretches a counted hour to 3600 × 1.001 = 3603.6 s. Drop-frame at 30 counts
// 108000 labels less 108 skipped, so 107892 frames × 1001/30000 = 3599.9964 s. At 25 the drop flag
// skips nothing, which leaves the full 3603.6 s.
TEST(TimecodeConventionTest, RealSecondsPerTimecodeHour) {
    const HourCase cases[] = {
        {{24, false, false}, 3600.0},   {{25, false, false}, 3600.0},
        {{30, false, false}, 3600.0},   {{50, false, false}, 3600.0},
        {{60, false, false}, 3600.0},   {{24, false, true}, 3603.6},
        {{30, false, true}, 3603.6},    {{60, false, true}, 3603.6},
        {{30, true, false}, 3599.9964}, {{30, true, true}, 3599.9964},
        {{60, true, false}, 3599.9964}, {{25, true, false}, 3603.6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.convention.quanta << " drop " << c.convention.drop
                                        << " pull-down " << c.convention.pullDown);
        EXPECT_NEAR(c.convention.realSecondsPerTCHour(), c.realSeconds, 1e-9);
    }
}

TEST(TimecodeConventionTest, RateAndEquality) {
    // A convention is known from quanta 1 upwards. The extra parentheses keep the macro from
    // splitting its argument at the commas inside the braces.
    EXPECT_FALSE((TimecodeConvention{0, false, false}.isKnown()));
    EXPECT_TRUE((TimecodeConvention{1, false, false}.isKnown()));
    EXPECT_DOUBLE_EQ((TimecodeConvention{30, true, false}.effectiveRate()), 30000.0 / 1001.0);
    EXPECT_DOUBLE_EQ((TimecodeConvention{25, false, false}.effectiveRate()), 25.0);
    EXPECT_EQ((TimecodeConvention{30, true, true}), (TimecodeConvention{30, true, true}));
    // Equality compares the flags as stored, so these two differ although drop-frame runs pulled
    // down either way; SessionRateCheck::compare calls the same pair Aligned.
    EXPECT_NE((TimecodeConvention{30, true, true}), (TimecodeConvention{30, true, false}));
    EXPECT_NE((TimecodeConvention{30, false, false}), (TimecodeConvention{60, false, false}));
}

// One row of the comparison, with the verdict's kind and the drift it reports in seconds per
// counted hour.
struct CompareCase {
    const char* name;
    TimecodeConvention session;
    TimecodeConvention reel;
    SessionRateCheck::Verdict::Kind kind;
    double secondsPerHour;
};

// The verdict follows from the difference in real seconds per counted hour. 30 against 29.97 drop
// differs by 3600 - 3599.9964 = 0.0036 s, which is tolerated and reported as 0. Equal hours with
// different quanta give FramesOnly. A 3.6 s gap is PullDownOnly when nothing but that flag
// differs, and CounterDrift when quanta or numbering differ too. The drift is positive whichever
// side runs slower, and an unknown convention on either side counts as Aligned.
TEST(SessionRateCheckTest, CompareTable) {
    using Kind = SessionRateCheck::Verdict::Kind;
    const CompareCase cases[] = {
        {"unknown session", {0, false, false}, {24, false, true}, Kind::Aligned, 0.0},
        {"unknown reel", {24, false, true}, {-1, false, false}, Kind::Aligned, 0.0},
        {"30 non-drop vs 29.97 drop drift under tolerance",
         {30, false, false},
         {30, true, true},
         Kind::Aligned,
         0.0},
        {"25 vs 24", {25, false, false}, {24, false, false}, Kind::FramesOnly, 0.0},
        {"24 vs 23.976: the pull-down alone differs",
         {24, false, false},
         {24, false, true},
         Kind::PullDownOnly,
         3.6},
        {"30 vs 29.97 non-drop", {30, false, false}, {30, false, true}, Kind::PullDownOnly, 3.6},
        {"23.976 session, 24 reel", {24, false, true}, {24, false, false}, Kind::PullDownOnly, 3.6},
        {"30 vs 25 keeps its frame count", {30, false, false}, {25, false, false}, Kind::FramesOnly,
         0.0},
        {"24 vs 25 pulled down differs in more than the pull-down",
         {24, false, false},
         {25, false, true},
         Kind::CounterDrift,
         3.6},
        {"30 drop vs 30 non-drop pulled down differs in numbering",
         {30, false, true},
         {30, true, false},
         Kind::CounterDrift,
         3.6036},
        {"drop vs non-drop at the same real rate",
         {30, true, false},
         {30, false, true},
         Kind::CounterDrift,
         3.6036},
        {"drop always runs pulled down", {30, true, false}, {30, true, true}, Kind::Aligned, 0.0},
        {"flags take no part once speeds agree",
         {24, false, true},
         {24, false, true},
         Kind::Aligned,
         0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto verdict = SessionRateCheck::compare(c.session, c.reel);
        EXPECT_EQ(verdict.kind(), c.kind);
        EXPECT_NEAR(verdict.secondsPerHour(), c.secondsPerHour, 1e-9);
        // PullDownOnly is not a mismatch although it reports a drift of 3.6 s, so code that asks
        // only isMismatch() will not notice that case.
        EXPECT_EQ(verdict.isMismatch(),
                  c.kind == Kind::CounterDrift || c.kind == Kind::FramesOnly);
    }
}

// Both kind and drift take part in equality, so a counter drift of 0.0 still differs from aligned.
TEST(SessionRateCheckTest, VerdictEquality) {
    using Verdict = SessionRateCheck::Verdict;
    EXPECT_EQ(Verdict::aligned(), Verdict::aligned());
    EXPECT_NE(Verdict::aligned(), Verdict::framesOnly());
    EXPECT_EQ(Verdict::counterDrift(3.6), Verdict::counterDrift(3.6));
    EXPECT_NE(Verdict::counterDrift(3.6), Verdict::counterDrift(3.6036));
    EXPECT_NE(Verdict::counterDrift(0.0), Verdict::aligned());
}

// A rate very close to a whole number is written without decimals, others with two. 24.9994 is
// 0.0006 away and gives "25"; 24.998 is 0.002 away and gives "25.00", so the tolerance lies
// between the two.
TEST(SessionRateCheckTest, RateText) {
    const struct {
        double rate;
        const char* expected;
    } cases[] = {
        {25.0, "25"},
        {30.0, "30"},
        {23.976, "23.98"},
        {29.97, "29.97"},
        {59.94, "59.94"},
        {25.0004, "25"},
        {24.9994, "25"},
        {24.998, "25.00"},
        {-25.0, "-25"},
        {0.0, "0"},
        {30000.0 / 1001.0, "29.97"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(SessionRateCheck::text(c.rate), c.expected);
    }
    // As a float, 29.97 is a slightly different number from the double above, but two decimals
    // hide the difference.
    EXPECT_EQ(SessionRateCheck::text(29.97f), "29.97");
    EXPECT_EQ(SessionRateCheck::text(25.0f), "25");

    // A whole number beyond 64 bits falls back to two decimals.
    const std::string huge = SessionRateCheck::text(1e300);
    // 1e300 has 301 digits before the point, and ".00" adds three.
    EXPECT_EQ(huge.size(), 304u);
    EXPECT_EQ(huge.substr(0, 2), "10");
    EXPECT_EQ(huge.substr(huge.size() - 3), ".00");
}

TEST(SessionRateCheckTest, RateTextIgnoresTheLocale) {
    // Held as a string, because the pointer setlocale returns may not survive the next call.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "fr_FR.UTF-8 locale not installed";
    const std::string text = SessionRateCheck::text(23.976);
    // The locale is restored before the check, so a failing comparison cannot leave the French one
    // set for later tests.
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(text, "23.98");
}

// The number shown is the real rate, not the quanta, so 30 with drop reads 29.97 even with the
// pull-down flag off. "DF" depends on the drop flag alone and comes after the unit.
TEST(SessionRateCheckTest, Labels) {
    EXPECT_EQ(SessionRateCheck::labelWithUnit({30, true, true}), "29.97 fps DF");
    EXPECT_EQ(SessionRateCheck::labelWithUnit({25, false, false}), "25 fps");
    EXPECT_EQ(SessionRateCheck::labelWithUnit({24, false, true}), "23.98 fps");
    EXPECT_EQ(SessionRateCheck::label({24, false, true}), "23.98");
    EXPECT_EQ(SessionRateCheck::label({30, true, false}), "29.97 DF");
    EXPECT_EQ(SessionRateCheck::label({60, false, false}), "60");
}

TEST(TimecodeTextFormatterTest, DefaultsAndUpdates) {
    TimecodeTextFormatter formatter;
    EXPECT_EQ(formatter.text(3600.0), "01:00:00:00");
    // 25 frames a second by default; the text names the frame shown, not the nearest one.
    EXPECT_EQ(formatter.text(0.5), "00:00:00:12");

    // With one frame a second, 1.5 s lies in frame 1, which is labelled as second 1, frame 0.
    formatter.update(0, false, false, 0.0);
    EXPECT_EQ(formatter.text(1.5), "00:00:01:00");  // quanta 0 is taken as 1

    // The last argument is an origin in seconds, added to the time before formatting. 600 + 3600 =
    // 4200 s gives 01:10:00;00, and -3600 lands exactly on zero, which is still valid.
    formatter.update(30, true, true, 3600.0);
    EXPECT_EQ(formatter.text(0.0), "01:00:00;00");
    EXPECT_EQ(formatter.text(600.0), "01:10:00;00");
    EXPECT_EQ(formatter.text(-3600.0), "00:00:00;00");

    // -20 + 10 is still negative, so the sum has no label; it is the sum that counts, not the time
    // passed in.
    formatter.update(25, false, false, 10.0);
    EXPECT_EQ(formatter.text(-20.0), kInvalid);
    EXPECT_EQ(formatter.text(kNaN), kInvalid);
}

TEST(TimecodeTextFormatterTest, ReadersSeeWholeSettings) {
    // One writer flips between two cadences while readers format; a reader must always see
    // one whole setting, never quanta of one with the origin or drop flag of the other.
    TimecodeTextFormatter formatter;
    // The two settings are chosen so that a mixture is recognisable at 3600 s: 25 with origin 600
    // would read 01:10:00:00, and 30 drop with origin 0 would read 01:00:00;00. Neither equals an
    // expected text. The first also matches the formatter's defaults, so readers that start before
    // any update pass.
    const std::string first = "01:00:00:00";   // 25, origin 0
    const std::string second = "01:10:00;00";  // 30 drop, origin 600
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        // The readers use the formatter and the atomics by reference, so they have to be joined
        // before these locals go out of scope.
        readers.emplace_back([&] {
            while (!stop.load()) {
                const std::string text = formatter.text(3600.0);
                // Counted here and checked once after the join, which reports a single total
                // instead of a failure for each bad read.
                if (text != first && text != second) torn.fetch_add(1);
            }
        });
    }
    for (int i = 0; i < 20000; ++i) {
        if (i % 2 == 0)
            formatter.update(30, true, true, 600.0);
        else
            formatter.update(25, false, false, 0.0);
    }
    // Must come before the joins, because the readers loop until they see it.
    stop.store(true);
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(torn.load(), 0);
}

}  // namespace
}  // namespace qv
