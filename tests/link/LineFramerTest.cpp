/*
 * Exercises two pieces of text input handling: the UTF-8 check and the cutting of arriving byte
 * chunks into lines that end with a line feed. The tables give input and expected result side by
 * side. A small helper feeds chunks to a framer in order and collects the lines it hands out, so
 * the tests can compare the lines, the bytes still pending and the last status.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/link/LineFramer.h"

namespace qv {
namespace {

TEST(Utf8, AcceptsWellFormedTextOnly) {
    struct Case {
        const char* name;
        std::string text;
        bool valid;
    };
    // An overlong form spells a character in more bytes than it needs: C0 AF carries the bits of
    // 0x2F, a slash, which fits in one byte. F4 8F BF BF is U+10FFFF, the last code point, and F4
    // 90 80 80 would be the next. The NUL case passes its length, since a plain literal would end
    // at the NUL.
    const Case cases[] = {
        {"ascii", "{\"type\":\"pos\"}", true},
        {"two bytes", "piste \xC3\xA9t\xC3\xA9", true},
        {"three bytes", "\xE2\x86\x92", true},
        {"four bytes", "\xF0\x9F\x98\x80", true},
        {"largest code point", "\xF4\x8F\xBF\xBF", true},
        {"nul is a character", std::string("a\0b", 3), true},
        {"lone continuation", "\x80", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"overlong four bytes", "\xF0\x80\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"F5 lead", "\xF5\x80\x80\x80", false},
        {"FF byte", "\xFF", false},
        {"truncated at end", "ab\xE2\x86", false},
        {"ascii in place of continuation", "\xC3(", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isValidUtf8(c.text), c.valid) << c.name;
}

std::vector<std::string> frame(LineFramer& framer, const std::vector<std::string>& chunks,
                               LineFramer::Status* lastStatus = nullptr) {
    std::vector<std::string> lines;
    for (const std::string& chunk : chunks) {
        // The callback copies each view into a string, so the collected lines do not depend on the
        // framer's buffer.
        const auto status =
            framer.append(chunk, [&](std::string_view line) { lines.emplace_back(line); });
        // Stored before the overflow check, so that the caller sees the status that ended the
        // loop.
        if (lastStatus) *lastStatus = status;
        if (status == LineFramer::Status::overflow) break;
    }
    return lines;
}

TEST(LineFramer, CutsLinesAcrossChunksAndDropsEmptyOrMalformedOnes) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
        size_t pendingAfter;
    };
    const Case cases[] = {
        {"two lines in one chunk", {"a\nb\n"}, {"a", "b"}, 0},
        {"line split over chunks", {"{\"ty", "pe\":", "1}\n"}, {"{\"type\":1}"}, 0},
        {"line feed alone in its chunk", {"abc", "\n"}, {"abc"}, 0},
        {"empty lines skipped", {"\n\n", "x\n\n"}, {"x"}, 0},
        {"carriage return kept", {"x\r\n"}, {"x\r"}, 0},
        {"incomplete tail waits", {"a\nbc"}, {"a"}, 2},
        {"non-utf8 line dropped, next kept", {"\xFF\xFE\n", "ok\n"}, {"ok"}, 0},
        {"line complete after many chunks", {"a", "b", "c", "d\nrest"}, {"abcd"}, 4},
    };
    for (const Case& c : cases) {
        // A new framer for each case keeps one case's pending tail out of the next.
        LineFramer framer;
        EXPECT_EQ(frame(framer, c.chunks), c.lines) << c.name;
        EXPECT_EQ(framer.pendingBytes(), c.pendingAfter) << c.name;
    }
}

// 16,777,216 bytes pending after a chunk is allowed; one more ends the connection, even when that
// chunk holds the line feed that completes the line.
TEST(LineFramer, AcceptsExactlyTheLimitOfPendingBytes) {
    const size_t limit = LineFramer::kMaxPendingBytes;
    {
        LineFramer framer;
        // The first chunk leaves limit - 10 bytes pending; nine letters and the line feed then
        // make exactly the limit. The line comes out one byte shorter because the line feed is cut
        // off.
        std::string first(limit - 10, 'x');
        std::string second(9, 'y');
        second += '\n';
        LineFramer::Status status{};
        const auto lines = frame(framer, {first, second}, &status);
        EXPECT_EQ(status, LineFramer::Status::ok);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].size(), limit - 1);
        // The framer goes on with the next line.
        EXPECT_EQ(frame(framer, {"next\n"}), std::vector<std::string>{"next"});
    }
    {
        LineFramer framer;
        std::string first(limit - 10, 'x');
        // Ten letters and the line feed are 11 bytes, so the sum is limit + 1 and no line is
        // handed out.
        std::string second(10, 'y');
        second += '\n';
        LineFramer::Status status{};
        EXPECT_TRUE(frame(framer, {first, second}, &status).empty());
        EXPECT_EQ(status, LineFramer::Status::overflow);
    }
    {
        // What counts is the incomplete rest plus the new chunk, not the line lengths handed out.
        LineFramer framer;
        // The chunk holds limit - 1 + 3 = limit + 2 bytes and overflows, although only "ab" would
        // remain after the cut.
        std::string chunk(limit - 1, 'x');
        chunk += "\nab";
        LineFramer::Status status{};
        frame(framer, {chunk}, &status);
        EXPECT_EQ(status, LineFramer::Status::overflow);
    }
}

}  // namespace
}  // namespace qv
