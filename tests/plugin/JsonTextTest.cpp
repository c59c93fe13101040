/*
 * Checks the JSON text helpers function by function: escaping and unescaping, the extractors that
 * look for a key in one line, UTF-8 repair, the reel list parser and the number writers. Most
 * tests are tables of input and expected result, and the input or a case name is printed when a
 * row fails. The extractors search for the key as text and do not parse the document, so many rows
 * pin what happens with nested objects, stray blanks, missing ends and numbers out of range. The
 * tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "plugin/core/JsonText.h"

namespace quorvelle {
namespace {

TEST(JsonEscape, EscapesControlBytesAndKeepsUtf8) {
    struct Case {
        // A std::string because one row holds a zero byte, which would end a C string and cut the
        // input short.
        std::string text;
        std::string escaped;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {"say \"hi\" \\o/", "say \\\"hi\\\" \\\\o/"},
        {std::string("\x01", 1), "\\u0001"},
        {std::string("\x1f\x00", 2), std::string("\\u001f\\u0000")},
        {"\xc3\xa9", "\xc3\xa9"},  // é stays two bytes
        {"\x7f", "\x7f"},
        {"/", "/"},
    };
    for (const Case& c : cases) EXPECT_EQ(jsonEscape(c.text), c.escaped) << c.text;
}

// A key that is not matched and a text that is never closed both come back as the empty string, so
// a caller cannot tell them apart. A blank between key and colon already breaks the match, and of
// two equal keys the first in the line wins, even inside a nested object.
TEST(JsonExtractString, FindsTheNextQuotedTextAfterTheKey) {
    struct Case {
        const char* line;
        const char* key;
        std::string value;
    };
    const Case cases[] = {
        {R"({"type":"hello","track":"Audio 1"})", "track", "Audio 1"},
        {R"({"type":"x"})", "track", ""},
        // The next double quote after the colon opens the following member's key.
        {R"({"n":5,"label":"x"})", "n", "label"},
        {R"({"p":"a\"b\\c\n"})", "p", "a\"b\\c\n"},
        {R"({"p":"unterminated)", "p", ""},
        {R"({"p":"ends in escape\"})", "p", ""},
        {R"({"p" : "blank before colon"})", "p", ""},
        {R"({"x":{"name":"inner"},"name":"outer"})", "name", "inner"},
        {R"({"p":"\u00e9\ud83d\ude00"})", "p", "\xc3\xa9\xf0\x9f\x98\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(jsonExtractString(c.line, c.key), c.value) << c.line;
}

TEST(JsonExtractBool, TakesTheFirstWordBeforeTheValueEnds) {
    struct Case {
        const char* line;
        const char* key;
        // In the rows where a word is read, the default is the opposite value, so a mere fallback
        // cannot pass for a successful read.
        bool defaultValue;
        bool value;
    };
    const Case cases[] = {
        {R"({"look":false,"expanded":true})", "look", true, false},
        {R"({"look":false,"expanded":true})", "expanded", false, true},
        {R"({"look":"true"})", "look", false, true},  // quotes do not matter
        {R"({"look":1,"other":true})", "look", false, false},
        {R"({"look":1,"other":true})", "look", true, true},
        {R"({"missing":true})", "look", true, true},
        {R"({"look":falsetrue})", "look", true, false},
        {R"({"look":truefalse})", "look", false, true},
        {R"({"look":  true})", "look", false, true},
        {R"({"look":tru})", "look", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jsonExtractBool(c.line, c.key, c.defaultValue), c.value) << c.line;
    }
}

TEST(JsonExtractNumber, ReadsTheRunOfNumberCharacters) {
    struct Case {
        const char* line;
        const char* key;
        double defaultValue;
        double value;
    };
    // Characters before the first digit or sign are skipped, which is how .5 becomes 5. From there
    // the part that converts counts, so 1.5.5 gives 1.5, while a lone minus sign or an overflow
    // such as 1e999 gives the default.
    const Case cases[] = {
        {R"({"type":"x","band":2})", "band", 0, 2},
        {R"({"type":"x","band":2})", "gain", 1, 1},
        {R"({"a":.5})", "a", 0, 5},  // the point in front is skipped
        {R"({"a":"1e999"})", "a", 3, 3},
        {R"({"a":-0.25,"b":1})", "a", 0, -0.25},
        {R"({"a":1.5e3})", "a", 0, 1500},
        {R"({"a":+7})", "a", 0, 7},
        {R"({"a":"12.5"})", "a", 0, 12.5},
        {R"({"a":null,"b":4})", "a", 9, 9},  // the digit lies after the value's end
        {R"({"a":-})", "a", 9, 9},
        {R"({"a":1.5.5})", "a", 0, 1.5},
        {R"({"a":2})", "b", -1, -1},
        {R"({"x":{"band":2},"band":1})", "band", 0, 2},  // nested object found first
        {R"({"a":7)", "a", 0, 7},                        // the line's end ends the value
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(jsonExtractNumber(c.line, c.key, c.defaultValue), c.value) << c.line;
    }
}

TEST(JsonExtractFloatArray, StopsAtTheFirstValueThatDoesNotConvert) {
    struct Case {
        const char* line;
        std::vector<float> values;
    };
    // A value that does not convert ends the list, so the 0.3 after null is lost. A number out of
    // range becomes 0 in its place instead, which keeps the samples after it at their index.
    const Case cases[] = {
        {R"({"samples":[0.1, 0.2,null,0.3]})", {0.1f, 0.2f}},
        {R"({"samples":[1,2,3]})", {1.0f, 2.0f, 3.0f}},
        {R"({"samples":[]})", {}},
        {R"({"samples":[1,2)", {}},     // no closing bracket
        {R"({"samples": [1,2]})", {}},  // a blank breaks the pattern
        {R"({"samples":[1e999,-2.5]})", {0.0f, -2.5f}},
        // Finite as doubles, beyond the float range: never an infinity.
        {R"({"samples":[1e39,-1e39,3.4e38]})", {0.0f, 0.0f, 3.4e38f}},
        {R"({"other":[4],"samples":[5]})", {5.0f}},
        {R"({"samples":[ 1 ,	2,
3]})",
         {1.0f, 2.0f, 3.0f}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jsonExtractFloatArray(c.line, "samples"), c.values) << c.line;
    }
}

// Stored texts are written back to the application, whose parser refuses malformed UTF-8.
TEST(ValidUtf8, MalformedBytesBecomeReplacementCharacters) {
    struct Case {
        std::string text;
        bool valid;
        std::string repaired;
    };
    const std::string r = "\xef\xbf\xbd";  // U+FFFD
    // The number of replacements is part of the contract: \xed\xa0\x80 gives three, because \xa0
    // may not follow \xed and each byte then fails alone. The literals are split where a hex digit
    // follows an escape, since \x98b would be read as one escape.
    const Case cases[] = {
        {"plain", true, "plain"},
        {"r\xc3\xa9" "el \xf0\x9f\x8e\xac", true, "r\xc3\xa9" "el \xf0\x9f\x8e\xac"},
        {"a\x98" "b", false, "a" + r + "b"},                    // a lone continuation byte
        {"\xc3", false, r},                                   // cut short
        {"\xc0\xaf", false, r + r},                            // overlong
        {"\xed\xa0\x80", false, r + r + r},                    // a surrogate
        {"\xf4\x90\x80\x80", false, r + r + r + r},            // past U+10FFFF
        {"\xff", false, r},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isValidUtf8(c.text), c.valid) << c.text;
        EXPECT_EQ(toValidUtf8(c.text), c.repaired) << c.text;
    }
    // Extraction repairs the text as well, so a stray byte inside a label never reaches the
    // caller.
    EXPECT_EQ(jsonExtractString("{\"label\":\"Dx\x98\"}", "label"), "Dx" + r);
    // The saved state ends a text at a zero byte, so a stored text never holds one.
    EXPECT_EQ(jsonExtractString(R"({"path":"/films/a\u0000b.mov"})", "path"), "/films/a");
}

TEST(JsonUnescape, DecodesEscapesAndKeepsMalformedOnes) {
    struct Case {
        std::string raw;
        std::string text;
    };
    // A surrogate pair becomes one code point: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, four
    // bytes in UTF-8. After a high surrogate without its partner, the following escape is still
    // decoded on its own, hence the A behind the replacement character.
    const Case cases[] = {
        {R"(\ud83d\ude00)", "\xf0\x9f\x98\x80"},
        {R"(\ud83d)", "\xef\xbf\xbd"},    // lone high surrogate
        {R"(\ude00x)", "\xef\xbf\xbdx"},  // lone low surrogate
        {R"(\ud83d\u0041)",
         "\xef\xbf\xbd"
         "A"},                   // high surrogate not followed by a low one
        {R"(\u12)", R"(\u12)"},  // too short: copied
        {R"(\uZZZZ)", R"(\uZZZZ)"},
        {R"(\x)", R"(\x)"},
        {R"(end\)", R"(end\)"},
        {R"(\"\/\\\b\f\n\r\t)", "\"/\\\b\f\n\r\t"},
        {R"(\u0041\u00e9\u20ac)", "A\xc3\xa9\xe2\x82\xac"},
    };
    for (const Case& c : cases) EXPECT_EQ(jsonUnescape(c.raw), c.text) << c.raw;
}

// The second argument is the index of the first digit. An index past the end, such as 5 in a text
// of four characters, must give false and not throw.
TEST(ReadHex4, NeedsFourHexDigits) {
    uint32_t unit = 0;
    EXPECT_TRUE(readHex4("x00fF", 1, unit));
    EXPECT_EQ(unit, 0x00FFu);
    EXPECT_TRUE(readHex4("ABcd", 0, unit));
    EXPECT_EQ(unit, 0xABCDu);
    EXPECT_FALSE(readHex4("abc", 0, unit));
    EXPECT_FALSE(readHex4("abcg", 0, unit));
    EXPECT_FALSE(readHex4("abcd", 5, unit));
}

TEST(AppendUtf8, EncodesEachLength) {
    struct Case {
        uint32_t codePoint;
        std::string bytes;
    };
    // The rows sit on both sides of each change of length: 0x7F and 0x80, 0x7FF and 0x800, then
    // 0x10000, and last the highest code point there is.
    const Case cases[] = {
        {0x41, "A"},
        {0x7F, "\x7f"},
        {0x80, "\xc2\x80"},
        {0x7FF, "\xdf\xbf"},
        {0x800, "\xe0\xa0\x80"},
        {0xFFFD, "\xef\xbf\xbd"},
        {0x10000, "\xf0\x90\x80\x80"},
        {0x10FFFF, "\xf4\x8f\xbf\xbf"},
    };
    for (const Case& c : cases) {
        std::string out;
        appendUtf8(out, c.codePoint);
        EXPECT_EQ(out, c.bytes) << c.codePoint;
    }
}

TEST(ParseSavedReels, ReadsObjectsBetweenTheFirstAndLastBracket) {
    struct Case {
        const char* name;
        std::string line;
        std::vector<SavedReel> reels;
    };
    // A missing startSeconds or durationSeconds reads as 0, but an object needs a non-empty path
    // to count. Without the closing bracket nothing is returned, even if an object before it is
    // complete.
    const Case cases[] = {
        {"two reels",
         R"({"type":"reels_changed","reels":[{"path":"/m/a.mov","startSeconds":3600.0,"durationSeconds":12.5},{"path":"/m/b.mov","startSeconds":3700.0}]})",
         {{"/m/a.mov", 3600.0, 12.5}, {"/m/b.mov", 3700.0, 0.0}}},
        {"empty list", R"({"type":"reels_changed","reels":[]})", {}},
        {"object without a path is skipped",
         R"({"reels":[{"startSeconds":1.0},{"path":"","startSeconds":2.0},{"path":"/c","startSeconds":3.0}]})",
         {{"/c", 3.0, 0.0}}},
        {"brace inside a path string",
         R"({"reels":[{"path":"/m/a}b.mov","startSeconds":1.0,"durationSeconds":2.0}]})",
         {{"/m/a}b.mov", 1.0, 2.0}}},
        {"escaped quote inside a path",
         R"({"reels":[{"path":"/m/\"q\".mov","startSeconds":1.0}]})", {{"/m/\"q\".mov", 1.0, 0.0}}},
        {"no closing bracket", R"({"reels":[{"path":"/a","startSeconds":1.0})", {}},
        {"unterminated string keeps what was read",
         R"({"reels":[{"path":"/a"},{"path":"/b}]})", {{"/a", 0.0, 0.0}}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseSavedReels(c.line), c.reels) << c.name;

    // 600 reels go past the limit of 512: the first 512 are kept, so the last one has index 511,
    // and the rest are dropped.
    std::string many = "{\"type\":\"reels_changed\",\"reels\":[";
    for (int i = 0; i < 600; ++i) {
        if (i > 0) many += ',';
        many += "{\"path\":\"/r" + std::to_string(i) + "\",\"startSeconds\":" +
                std::to_string(i) + ".0}";
    }
    many += "]}";
    const auto reels = parseSavedReels(many);
    ASSERT_EQ(reels.size(), 512u);
    EXPECT_EQ(reels.back().path, "/r511");
}

TEST(NumberWriters, FixedAndStreamDefaultForms) {
    struct Case {
        double value;
        int decimals;  // -1: the stream default form
        const char* text;
    };
    // The default form keeps six significant digits. So 1920 stays plain, 1.5e6 changes to an
    // exponent, and the float 0.1, slightly more than 0.1 as a double, still prints as 0.1.
    const Case cases[] = {
        {12.345, 3, "12.345"}, {-0.5, 3, "-0.500"}, {100.0, 4, "100.0000"},
        {3600.25, 6, "3600.250000"}, {0.5, -1, "0.5"}, {1.0, -1, "1"},
        {1920.0, -1, "1920"}, {1.0 / 3.0, -1, "0.333333"}, {1e-5, -1, "1e-05"},
        {1.5e6, -1, "1.5e+06"}, {static_cast<double>(0.1f), -1, "0.1"},
    };
    for (const Case& c : cases) {
        std::string out;
        if (c.decimals < 0) {
            appendGeneral(out, c.value);
        } else {
            appendFixed(out, c.value, c.decimals);
        }
        EXPECT_EQ(out, c.text);
    }
}

}  // namespace
}  // namespace quorvelle
