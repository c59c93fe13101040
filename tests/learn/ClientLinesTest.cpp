// The scripting client's output cut into lines, its error lines and the reasons the user reads.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/learn/ClientLines.h"
#include "app/learn/LineAccumulator.h"
#include "engine/base/DiagnosticLogs.h"
#include "engine/base/EngineSettings.h"

namespace qv {
namespace {

using Lines = std::vector<std::string>;

// One accumulator takes the pieces of a case in turn, and each piece must give exactly the lines
// that it completes. An invalid sequence costs the whole line that holds it, not just the bad
// bytes: "cut " disappears as well. Validity is judged on the complete line, so a character whose
// bytes e2 9c and 97 arrive in separate pieces survives.
TEST(LineAccumulatorTest, CutsPiecesIntoLines) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        // Matched to `pieces` by index, so both need the same length; an empty entry means that
        // the piece completed no line.
        std::vector<Lines> linesPerPiece;
        std::string pending;  // left for the next piece
    } cases[] = {
        {"a line split over two pieces", {"abc", "def\ngh\n"}, {{}, {"abcdef", "gh"}}, ""},
        {"two line feeds give two empty lines", {"\n\n"}, {{"", ""}}, ""},
        {"invalid UTF-8 dropped, its neighbours kept",
         {"before\n\xff\xfe bad\nafter\n"},
         {{"before", "after"}},
         ""},
        {"a truncated sequence dropped", {"cut \xe2\x9c\n"}, {{}}, ""},
        {"carriage return kept", {"crlf\r\n"}, {{"crlf\r"}}, ""},
        {"the rest waits", {"one\ntw", "o\nthr"}, {{"one"}, {"two"}}, "thr"},
        {"a multi-byte character split between pieces",
         {"\xe2\x9c", "\x97 failed\n"},
         {{}, {"\u2717 failed"}},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineAccumulator accumulator;
        for (size_t i = 0; i < c.pieces.size(); ++i)
            EXPECT_EQ(accumulator.extractLines(c.pieces[i]), c.linesPerPiece[i]) << i;
        EXPECT_EQ(accumulator.pendingBytes(), c.pending.size());
    }
}

TEST(LineAccumulatorTest, TheUnterminatedTailIsTheLastLineAtTheEnd) {
    LineAccumulator accumulator;
    // The client's error line may come last and without a line feed, so it has to be recovered
    // from the rest by finish().
    EXPECT_EQ(accumulator.extractLines("{\"type\":\"bounce_progress\",\"pct\":99}\n\u2717 The"),
              Lines{"{\"type\":\"bounce_progress\",\"pct\":99}"});
    EXPECT_EQ(accumulator.extractLines(" bounce failed."), Lines{});
    EXPECT_EQ(accumulator.finish(), "\u2717 The bounce failed.");
    EXPECT_EQ(accumulator.pendingBytes(), 0u);
    // finish() hands the tail over and leaves the accumulator empty; the same object then takes
    // new input.
    EXPECT_EQ(accumulator.finish(), std::nullopt) << "nothing twice";

    // A stream that ended on its line feed has no tail; an invalid tail is dropped.
    EXPECT_EQ(accumulator.extractLines("done\n"), Lines{"done"});
    EXPECT_EQ(accumulator.finish(), std::nullopt);
    // 0xc3 opens a two-byte sequence whose second byte never comes.
    accumulator.extractLines("\xc3");
    EXPECT_EQ(accumulator.finish(), std::nullopt);
}

class LongLineTest : public ::testing::Test {
protected:
    std::shared_ptr<InMemorySettings> settings = std::make_shared<InMemorySettings>();
    void SetUp() override {
        // A dropped line shows up in the diagnostic log only while logging is on, so this is set
        // before the log is read.
        settings->set(kDiagnosticLoggingEnabledKey, true);
        EngineSettings::install(settings);
        DiagnosticLog::clear();
    }
    void TearDown() override { EngineSettings::install(std::make_shared<InMemorySettings>()); }
    static std::string logText() {
        std::ifstream in(DiagnosticLog::path());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(LongLineTest, ALineOverOneMebibyteIsDroppedAndLoggedWithoutGrowingTheBuffer) {
    constexpr size_t kMax = LineAccumulator::kMaxLineBytes;
    LineAccumulator accumulator;
    // The limit applies to the line without its line feed: kMax characters pass, kMax + 1 don't.
    const std::string longest(kMax, 'a');
    EXPECT_EQ(accumulator.extractLines("x\n" + longest + "\n"), (Lines{"x", longest}))
        << "a line of exactly the limit is kept";
    EXPECT_EQ(accumulator.droppedLongLines(), 0u);

    // One byte more, arriving in pieces: held up to the limit, then dropped up to its line feed.
    const std::string piece(kMax / 4, 'b');
    // Four quarters fill the buffer to exactly the limit, which is still allowed, so nothing is
    // dropped yet.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(accumulator.extractLines(piece).empty());
    EXPECT_TRUE(accumulator.extractLines("b").empty());
    // The one extra byte empties the buffer at once instead of waiting for the line feed.
    EXPECT_EQ(accumulator.pendingBytes(), 0u);
    // Two more limits' worth of the same line, which must be skipped and not stored.
    for (int i = 0; i < 8; ++i) accumulator.extractLines(piece);
    EXPECT_LE(accumulator.pendingBytes(), kMax);
    // The text up to the line feed still belongs to the dropped line; normal reading resumes after
    // it.
    EXPECT_EQ(accumulator.extractLines("tail of the long line\nnext\n"), Lines{"next"});
    EXPECT_EQ(accumulator.droppedLongLines(), 1u);
    // The report gives the full length of the line, not the part that was held: kMax + 1, then 2 x
    // kMax, then the 21 characters of the tail, which makes 3 x kMax + 22 without the line feed.
    EXPECT_NE(logText().find("BOUNCE : ligne du client de " + std::to_string(3 * kMax + 22) +
                             " octets ignorée"),
              std::string::npos)
        << logText();

    // An over-long tail at the end of the stream is dropped too, not returned.
    accumulator.extractLines(std::string(kMax + 1, 'c'));
    EXPECT_EQ(accumulator.finish(), std::nullopt);
    EXPECT_EQ(accumulator.droppedLongLines(), 2u);
    // The end of the stream also ends the skipping, otherwise this line would be swallowed as part
    // of the long one.
    EXPECT_EQ(accumulator.extractLines("fresh\n"), Lines{"fresh"});
}

// The steps share one object, so their order matters: a line that doesn't qualify leaves the
// earlier value standing. The value is trimmed at both ends, and the no-break space counts as
// space there too.
TEST(ScriptErrorLineTest, KeepsTheLastMarkedOutputLineTrimmed) {
    ScriptErrorLine error;
    EXPECT_EQ(error.value(), std::nullopt);
    struct Step {
        const char* line;
        std::optional<std::string> after;
    } steps[] = {
        {"{\"type\":\"bounce_progress\",\"pct\":3}", std::nullopt},
        {"\u2717 first", "\u2717 first"},
        {"an ordinary line", "\u2717 first"},
        // Spaces before the mark are allowed on standard output; tabs and no-break spaces are
        // horizontal space too.
        {"  \t\u2717 second\u00A0 ", "\u2717 second"},
        {"\u3000\u2717 third", "\u2717 third"},
        {"x \u2717 not at the start", "\u2717 third"},
        {"\r\u2717 a carriage return is no space", "\u2717 third"},
    };
    for (const Step& step : steps) {
        error.offer(step.line);
        EXPECT_EQ(error.value(), step.after) << step.line;
    }
}

// Stricter than the rule for standard output: the mark has to be the very first character of the
// line. The indented line in the first case therefore doesn't replace the reason before it, and
// trimming applies to the end alone.
TEST(ClientReasonsTest, TheLastMarkedLineOfStandardErrorIsTheReason) {
    const std::optional<std::string> none;  // the caller says the bounce did not finish
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> reason;
    } cases[] = {
        {"the mark is tested before trimming", "\u2717 first reason\nordinary\n  \u2717 indented\n",
         "\u2717 first reason"},
        {"the last marked line wins, trimmed at its end", "\u2717 one\n\u2717 two \t\n\n",
         "\u2717 two"},
        {"empty text", "", none},
        {"no marked line", "Traceback (most recent call last):\nError\n", none},
        {"a carriage return stays part of the line", "\u2717 crlf\r\n", "\u2717 crlf\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The exit code has no influence on the answer: a marked line is a reason even at 0, and
        // without one there is no reason even at 255.
        for (int32_t exitCode : {0, 1, -9, 255})
            EXPECT_EQ(extractErrorReason(c.text, exitCode), c.reason);
    }
}

// The names are quoted one by one and joined with a comma and a space; the rest of the sentence
// stays the same for one track or several.
TEST(ClientReasonsTest, SilentLearnNamesEachTrackInQuotes) {
    const std::string tail =
        " during the learn. The track may be muted, inactive, or routed elsewhere. To skip a "
        "waveform on purpose, turn off \"Include in Learn\" in its card.";
    EXPECT_EQ(silentLearnReason({"Dialog Bus"}), "No audio detected on \"Dialog Bus\"" + tail);
    EXPECT_EQ(silentLearnReason({"Quorvelle 1", "FX"}),
              "No audio detected on \"Quorvelle 1\", \"FX\"" + tail);
}

}  // namespace
}  // namespace qv
