// The timecode formatter: digits regrouped as HH:MM:SS:FF with the insertion point kept behind
// the same digit; text and positions in grapheme clusters.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/ui/kit/TimecodeAutoFormat.h"

namespace qv::ui {
namespace {

using TimecodeAutoFormat::Formatted;

std::string utf8(const std::u16string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

struct Case {
    std::u16string raw;
    int cursor;
    bool dropFrame;
    std::optional<Formatted> expected;
};

TEST(TimecodeAutoFormat, RegroupsDigitsAndKeepsTheCursorBehindTheSameDigit) {
    const Case cases[] = {
        // The worked cases.
        {u"", 0, false, std::nullopt},
        {u"1", 1, false, std::nullopt},
        {u"12", 2, false, std::nullopt},
        {u"123", 3, false, Formatted{u"12:3", 4}},
        {u"1234", 4, false, Formatted{u"12:34", 5}},
        {u"1234", 0, false, Formatted{u"12:34", 0}},
        {u"12:345", 6, false, Formatted{u"12:34:5", 7}},
        {u"12;34", 5, false, Formatted{u"12:34", 5}},
        {u"12:34:567", 9, true, Formatted{u"12:34:56;7", 10}},
        {u"01000000", 8, true, Formatted{u"01:00:00;00", 11}},
        {u"12:34:56:78", 11, true, Formatted{u"12:34:56;78", 11}},
        {u"12:34:56;78", 11, false, Formatted{u"12:34:56:78", 11}},
        {u"12:34:56;78", 11, true, std::nullopt},
        {u"12:34:56:789", 12, false, Formatted{u"12:34:56:78", 11}},
        {u"12:934:56", 4, false, Formatted{u"12:93:45:6", 4}},
        {u"12:3456", 5, false, Formatted{u"12:34:56", 5}},
        {u"ab", 2, false, Formatted{u"", 0}},
        // A ninth digit typed after the first two drops the last digit.
        {u"129:34:56:78", 3, false, Formatted{u"12:93:45:67", 4}},
        // Switching drop-frame rewrites the separator before the frames, both ways.
        {u"12:34:56:7", 10, true, Formatted{u"12:34:56;7", 10}},
        {u"12:34:56;7", 10, false, Formatted{u"12:34:56:7", 10}},
        // A cursor past the end counts as the end.
        {u"1234", 99, false, Formatted{u"12:34", 5}},
        {u"12:34:56:789", 40, false, Formatted{u"12:34:56:78", 11}},
        // Digits of other scripts, a circled number and a fraction count and stay as typed.
        {u"\u0661\u0662\u0663", 3, false, Formatted{u"\u0661\u0662:\u0663", 4}},
        {u"1\u2460\u00BD", 3, false, Formatted{u"1\u2460:\u00BD", 4}},
        {u"\u4E00\u4E8C\u4E09\u56DB", 2, false, Formatted{u"\u4E00\u4E8C:\u4E09\u56DB", 2}},
        // An emoji is one character (two UTF-16 units) and is dropped like a letter.
        {u"12\U0001F600", 3, false, Formatted{u"12", 2}},
        {u"1\U0001F6002", 2, false, Formatted{u"12", 1}},
        {u"\U0001F600123", 1, false, Formatted{u"12:3", 0}},
        // A digit with a combining mark is one character, kept whole.
        {u"123\u0301", 4, false, Formatted{u"12:3\u0301", 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.raw) + " cursor " + std::to_string(c.cursor) +
                     (c.dropFrame ? " drop-frame" : ""));
        const std::optional<Formatted> got = TimecodeAutoFormat::apply(c.raw, c.cursor, c.dropFrame);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(utf8(got->text), utf8(c.expected->text));
            EXPECT_EQ(got->cursor, c.expected->cursor);
        }
    }
}

TEST(TimecodeAutoFormat, ConvertsBetweenUtf16OffsetsAndCharacters) {
    const std::u16string text = u"1\U0001F600:2\u0301";  // 1, emoji, :, 2 with accent
    // UTF-16 offsets 0..6; characters start at 0, 1, 3, 4.
    EXPECT_EQ(TimecodeAutoFormat::graphemesBefore(text, 0), 0);
    EXPECT_EQ(TimecodeAutoFormat::graphemesBefore(text, 1), 1);
    EXPECT_EQ(TimecodeAutoFormat::graphemesBefore(text, 2), 2);  // inside the emoji
    EXPECT_EQ(TimecodeAutoFormat::graphemesBefore(text, 3), 2);
    EXPECT_EQ(TimecodeAutoFormat::graphemesBefore(text, 6), 4);
    EXPECT_EQ(TimecodeAutoFormat::graphemesBefore(text, 60), 4);
    EXPECT_EQ(TimecodeAutoFormat::utf16Offset(text, 0), 0);
    EXPECT_EQ(TimecodeAutoFormat::utf16Offset(text, 2), 3);
    EXPECT_EQ(TimecodeAutoFormat::utf16Offset(text, 3), 4);
    EXPECT_EQ(TimecodeAutoFormat::utf16Offset(text, 4), 6);
    EXPECT_EQ(TimecodeAutoFormat::utf16Offset(text, 9), 6);
    EXPECT_EQ(TimecodeAutoFormat::utf16Offset(u"", 3), 0);
}

}  // namespace
}  // namespace qv::ui
