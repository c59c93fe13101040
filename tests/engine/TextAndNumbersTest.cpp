/*
 * Checks how doubles are narrowed to integers, written as text and assembled into one-line JSON
 * messages. Several tests run a table of inputs against exact results, so a change in rounding or
 * formatting shows as a differing value. The message tests rest on the number formats: a plain
 * number takes the shortest form, a sample four decimals. One test switches the process-wide
 * numeric locale and must put it back for the tests after it.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "engine/base/Checked.h"
#include "engine/base/NumberText.h"
#include "engine/base/PluginLine.h"
#include "tests/support/Units.h"

namespace qv {
namespace {

using qv::test::kInf;
using qv::test::kNaN;

// The range applies to the value with its fraction cut off, so 2147483647.5 still fits int32_t and
// 255.9 fits uint8_t. The int64_t limits are lopsided in doubles: -2^63 fits exactly, while 2^63
// is one past the largest value and must be refused, because casting it would be undefined.
TEST(CheckedInteger, RefusesWhatDoesNotFit) {
    struct Case {
        double value;
        std::optional<int64_t> expected;
    };
    const Case cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {2.9, 2},
        {-2.9, -2},
        {9007199254740992.0, 9007199254740992LL},
        {-9223372036854775808.0, std::numeric_limits<int64_t>::min()},
        {9223372036854775808.0, std::nullopt},
        {1e300, std::nullopt},
        {-1e300, std::nullopt},
        {kInf, std::nullopt},
        {-kInf, std::nullopt},
        {kNaN, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(checkedInteger<int64_t>(c.value), c.expected) << c.value;
    EXPECT_EQ(checkedInteger<int32_t>(2147483647.5), 2147483647);
    EXPECT_EQ(checkedInteger<int32_t>(2147483648.0), std::nullopt);
    EXPECT_EQ(checkedInteger<uint8_t>(-1.0), std::nullopt);
    EXPECT_EQ(checkedInteger<uint8_t>(255.9), 255);
    // Here halves go away from zero instead of being cut off: 2.5 gives 3, -2.5 gives -3.
    EXPECT_EQ(checkedRounded<int64_t>(2.5), 3);
    EXPECT_EQ(checkedRounded<int64_t>(-2.5), -3);
}

TEST(NumberText, ShortestRoundTripInPlainOrExponentForm) {
    struct Case {
        double value;
        const char* text;
    };
    // A whole number keeps its ".0", and the switch to exponent form falls between 0.0001 and
    // 0.00001.
    const Case cases[] = {
        {3.0, "3.0"},          {0.12, "0.12"},       {3600.0, "3600.0"},
        {0.0, "0.0"},          {-0.0, "-0.0"},       {-12.5, "-12.5"},
        {0.1 + 0.2, "0.30000000000000004"},          {0.0001, "0.0001"},
        {0.00001, "1e-05"},    {-0.00002, "-2e-05"}, {123456789012.0, "123456789012.0"},
        {1.0 / 3.0, "0.3333333333333333"},
    };
    for (const Case& c : cases) EXPECT_EQ(numberText(c.value), c.text);
    for (double v : {0.1, 1e-7, 123.456, 6.02214076e23, 2.5e-300}) {
        EXPECT_EQ(std::stod(numberText(v)), v);
    }
}

TEST(NumberText, SignedFixedWritesTheSignLikePrintfPlus) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // -2.25 is exact in binary, so one decimal is a true tie and goes to the even digit, -2.2.
    // -0.4 keeps its sign although it rounds to zero.
    const Case cases[] = {
        {50.0, 1, "+50.0"}, {-300.0000000000007, 0, "-300"}, {0.0, 0, "+0"},
        {-0.4, 0, "-0"},    {99.99999999999964, 0, "+100"},  {-2.25, 1, "-2.2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(signedFixedText(c.value, c.decimals), c.text) << c.value;
        char printed[64];
        std::snprintf(printed, sizeof printed, "%+.*f", c.decimals, c.value);
        EXPECT_EQ(signedFixedText(c.value, c.decimals), printed) << c.value;
    }
}

TEST(NumberText, IgnoresTheLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because a later setlocale call may overwrite the string behind the
    // returned pointer.
    std::string saved = previous ? previous : "C";
    ASSERT_NE(std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"), nullptr)
        << "the fr_FR.UTF-8 locale is missing: scripts/setup --tests generates it";
    EXPECT_EQ(numberText(3.25), "3.25");
    EXPECT_EQ(fixedText(0.5, 4), "0.5000");
    EXPECT_EQ(PluginLine("x").number("v", 1.5).text(), R"({"type":"x","v":1.5})");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(PluginLine, WritesMembersInOrderWithoutBlanks) {
    std::vector<float> samples = {0.0f, 0.5f, 1.0f / 3.0f, 1.0f};
    auto line = PluginLine("store_waveform").integer("band", 1).number("start", 12.0).samples(
        "samples", samples);
    EXPECT_EQ(line.text(),
              R"({"type":"store_waveform","band":1,"start":12.0,"samples":[0.0000,0.5000,0.3333,1.0000]})");

    std::vector<PluginLine> reels;
    reels.push_back(PluginLine::object().string("path", "/a b/r1.mov").number("startSeconds", 0.0));
    reels.push_back(PluginLine::object().string("path", "é").number("startSeconds", 3600.0));
    EXPECT_EQ(PluginLine("reels_changed").objects("reels", reels).text(),
              R"({"type":"reels_changed","reels":[{"path":"/a b/r1.mov","startSeconds":0.0},{"path":"é","startSeconds":3600.0}]})");
    EXPECT_EQ(PluginLine("reels_changed").objects("reels", {}).text(),
              R"({"type":"reels_changed","reels":[]})");
    EXPECT_EQ(PluginLine("flags").boolean("on", true).boolean("off", false).text(),
              R"({"type":"flags","on":true,"off":false})");
}

TEST(PluginLine, EscapesQuotesBackslashesAndControlCharacters) {
    struct Case {
        std::string in;
        std::string out;
    };
    // The explicit length keeps the NUL inside the input; without it the string would end at
    // "nul". DEL and UTF-8 bytes pass through unescaped.
    const Case cases[] = {
        {"plain", "plain"},
        {"a\"b", "a\\\"b"},
        {"a\\b", "a\\\\b"},
        {"l\nc\rt\t", "l\\nc\\rt\\t"},
        {std::string("\x01\x1f", 2), "\\u0001\\u001f"},
        {std::string("nul\0x", 5), "nul\\u0000x"},
        {"\x7f é 日本", "\x7f é 日本"},
    };
    for (const Case& c : cases) EXPECT_EQ(PluginLine::escape(c.in), c.out);
}

// JSON has no spelling for NaN or infinity, so one such value leaves the whole line without text.
// The mark also travels outwards: a bad number in a nested object spoils the line that holds it.
TEST(PluginLine, NonFiniteNumbersInvalidateTheLine) {
    EXPECT_FALSE(PluginLine("pos").number("t", kNaN).text());
    EXPECT_FALSE(PluginLine("pos").number("t", kInf).text());
    std::vector<float> samples = {0.1f, std::numeric_limits<float>::infinity()};
    EXPECT_FALSE(PluginLine("w").samples("s", samples).text());
    std::vector<PluginLine> nested = {PluginLine::object().number("x", -kInf)};
    EXPECT_FALSE(PluginLine("r").objects("reels", nested).text());
}

}  // namespace
}  // namespace qv
