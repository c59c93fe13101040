/*
 * Feeds single lines of JSON, as the plug-in sends them, to the reader and checks what comes out.
 * readPluginMessage returns nothing for a line it drops, or a variant holding one message type,
 * which readAs unpacks for the tests. A value that is missing, of the wrong kind or out of bounds
 * may become a default, an absent value, a flag or a dropped line, depending on the member, and
 * the tables pin down which. Cache lines go through a parser of their own, parseCacheMessage, with
 * looser and stranger rules. A last concern is cost: very long lines are read in a child process
 * with little memory.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/link/PluginMessage.h"

namespace qv {
namespace {

// Returns a copy, as the variant dies with the call. A dropped line gives nothing quietly; a line
// read as some other type also gives nothing but fails the test, so the two cannot be confused.
template <typename T>
std::optional<T> readAs(std::string_view line) {
    auto message = readPluginMessage(line);
    if (!message) return std::nullopt;
    if (auto* value = std::get_if<T>(&*message)) return *value;
    ADD_FAILURE() << "read as another type: " << line;
    return std::nullopt;
}

// The rows fail for different reasons: no JSON, JSON that is no object, a type that is missing or
// no string, an object left open, and text after its end. In the last row 1e999 is too large for a
// double, which costs the line instead of leaving the time absent.
TEST(PluginMessage, DropsLinesThatAreNotObjectsWithAStringType) {
    const char* lines[] = {
        "garbage",
        "[1,2]",
        "\"pos\"",
        "{\"type\":3,\"time\":1}",
        "{\"time\":1}",
        "{\"type\":\"pos\",\"time\":1",
        "{\"type\":\"pos\"} trailing",
        "{\"type\":\"pos\",\"time\":1e999}",
    };
    for (const char* line : lines) EXPECT_FALSE(readPluginMessage(line).has_value()) << line;
}

// A missing member (or a null one) reads as its default; a present value that is refused never
// stands in for a real one: a refused origin reads as absent (the model keeps the last accepted
// one), any other refused value marks the line refused.
TEST(PluginMessage, ReadsPositionReportsWithDefaultsAndBounds) {
    // Names the empty optional for the rows whose origin is refused, to set it apart from 0, which
    // is what a missing origin gives.
    constexpr std::optional<double> kKept = std::nullopt;
    struct Case {
        const char* line;
        // A time that is missing, a string or beyond 1e7 either way reads as no time, and by
        // itself leaves refused false: "time":"5" still delivers playing as true. The bound
        // belongs to the range, so 1e7 is kept and 10000000.001 is not.
        std::optional<double> time;
        bool playing;
        std::optional<double> editOrigin;
        double rate;
        int wind;
        bool looping;
        // Set when playing, rate, wind or looping is present, not null and unusable. The report is
        // still returned, so whoever takes it has to look at this flag before using the other
        // values.
        bool refused;
    };
    // Wind is reduced to its sign: 5 gives 1, -7 gives -1, and -1.0 counts as whole, while 0.5 and
    // 1e300 are refused. The rate may reach 64 in size. A refused 64.5 stays readable in the field
    // beside the flag, whereas the string "inf" leaves the default of 1.
    const Case cases[] = {
        {R"({"type":"pos","time":12.345,"playing":true,"editOrigin":3.000,"rate":1.000,"wind":0,"looping":true,"sel":-1.000,"selEnd":-1.000})",
         12.345, true, 3.0, 1.0, 0, true, false},
        {R"({"type":"pos","time":5})", 5.0, false, 0.0, 1.0, 0, false, false},
        {R"({"type":"pos"})", std::nullopt, false, 0.0, 1.0, 0, false, false},
        {R"({"type":"pos","time":"5","playing":true})", std::nullopt, true, 0.0, 1.0, 0, false,
         false},
        {R"({ "looping" : true , "type" : "pos" , "time" : -2.5 })", -2.5, false, 0.0, 1.0, 0, true,
         false},
        {R"({"type":"pos","time":1e7})", 1e7, false, 0.0, 1.0, 0, false, false},
        {R"({"type":"pos","time":10000000.001})", std::nullopt, false, 0.0, 1.0, 0, false, false},
        {R"({"type":"pos","time":-1e8})", std::nullopt, false, 0.0, 1.0, 0, false, false},
        {R"({"type":"pos","time":1,"wind":5})", 1.0, false, 0.0, 1.0, 1, false, false},
        {R"({"type":"pos","time":1,"wind":-7})", 1.0, false, 0.0, 1.0, -1, false, false},
        {R"({"type":"pos","time":1,"wind":-1.0})", 1.0, false, 0.0, 1.0, -1, false, false},
        {R"({"type":"pos","time":1,"rate":-64})", 1.0, false, 0.0, -64.0, 0, false, false},
        {R"({"type":"pos","time":1,"rate":null,"wind":null,"playing":null,"looping":null})", 1.0,
         false, 0.0, 1.0, 0, false, false},
        // The edit origin is bounded as the time is; a refused one reads as absent, a missing
        // or null one as 0 (a host without an origin).
        {R"({"type":"pos","time":1,"editOrigin":-1e7})", 1.0, false, -1e7, 1.0, 0, false, false},
        {R"({"type":"pos","time":1,"editOrigin":1e300})", 1.0, false, kKept, 1.0, 0, false, false},
        {R"({"type":"pos","time":1,"editOrigin":-1e300})", 1.0, false, kKept, 1.0, 0, false,
         false},
        {R"({"type":"pos","time":1,"editOrigin":10000000.001})", 1.0, false, kKept, 1.0, 0, false,
         false},
        {R"({"type":"pos","time":1,"editOrigin":"inf"})", 1.0, false, kKept, 1.0, 0, false, false},
        {R"({"type":"pos","time":1,"editOrigin":"3600"})", 1.0, false, kKept, 1.0, 0, false,
         false},
        {R"({"type":"pos","time":1,"editOrigin":true})", 1.0, false, kKept, 1.0, 0, false, false},
        {R"({"type":"pos","time":1,"editOrigin":[3600]})", 1.0, false, kKept, 1.0, 0, false,
         false},
        {R"({"type":"pos","time":1,"editOrigin":null})", 1.0, false, 0.0, 1.0, 0, false, false},
        // The transport's own values have no last one to keep: a refused one drops the line.
        {R"({"type":"pos","time":1,"playing":1})", 1.0, false, 0.0, 1.0, 0, false, true},
        {R"({"type":"pos","time":1,"playing":"true"})", 1.0, false, 0.0, 1.0, 0, false, true},
        {R"({"type":"pos","time":1,"rate":64.5})", 1.0, false, 0.0, 64.5, 0, false, true},
        {R"({"type":"pos","time":1,"rate":"inf"})", 1.0, false, 0.0, 1.0, 0, false, true},
        {R"({"type":"pos","time":1,"wind":0.5})", 1.0, false, 0.0, 1.0, 0, false, true},
        {R"({"type":"pos","time":1,"wind":1e300})", 1.0, false, 0.0, 1.0, 0, false, true},
        {R"({"type":"pos","time":1,"wind":"-1"})", 1.0, false, 0.0, 1.0, 0, false, true},
        {R"({"type":"pos","time":1,"looping":0})", 1.0, false, 0.0, 1.0, 0, false, true},
    };
    for (const Case& c : cases) {
        const auto pos = readAs<PosReport>(c.line);
        // Even the rows marked refused must arrive as a report; a dropped line would fail here.
        ASSERT_TRUE(pos) << c.line;
        EXPECT_EQ(pos->time, c.time) << c.line;
        EXPECT_EQ(pos->playing, c.playing) << c.line;
        EXPECT_EQ(pos->editOrigin, c.editOrigin) << c.line;
        EXPECT_EQ(pos->rate, c.rate) << c.line;
        EXPECT_EQ(pos->wind, c.wind) << c.line;
        EXPECT_EQ(pos->looping, c.looping) << c.line;
        EXPECT_EQ(pos->refused, c.refused) << c.line;
    }
}

TEST(PluginMessage, HelloKeepsOnlyANonEmptyTrack) {
    EXPECT_EQ(readAs<HelloMessage>(R"({"type":"hello","track":"Dia 1","label":"","band":0})")->track,
              "Dia 1");
    EXPECT_EQ(readAs<HelloMessage>(R"({"type":"hello","track":""})")->track, std::nullopt);
    EXPECT_EQ(readAs<HelloMessage>(R"({"type":"hello"})")->track, std::nullopt);
    EXPECT_EQ(readAs<HelloMessage>(R"({"type":"hello","track":7})")->track, std::nullopt);
    EXPECT_EQ(readAs<HelloMessage>(R"({"type":"hello","track":"a\"b\u00e9\n"})")->track,
              "a\"b\xC3\xA9\n");
}

// A hello whose track no name can hold is refused as a whole, with a reason for the log: an
// escaped zero byte in it, or a line that is not well-formed UTF-8 (which no reader takes).
// Other malformed lines are dropped without a word.
TEST(PluginMessage, AHelloWhoseTrackIsNoTextIsRefused) {
    // Gives the reason if the line was read as a RefusedLine. A dropped line and any other message
    // type both give nothing, so a comparison with a reason fails for either.
    const auto refused = [](std::string_view line) -> std::optional<std::string> {
        const auto message = readPluginMessage(line);
        if (!message) return std::nullopt;
        if (const auto* r = std::get_if<RefusedLine>(&*message)) return r->reason;
        return std::nullopt;
    };
    // An escaped zero is well-formed JSON, so the reader itself gets as far as the track and
    // refuses it. The invalid bytes further down stop the line from being read at all, which is
    // why a separate function explains those.
    EXPECT_EQ(refused(R"({"type":"hello","track":"ab\u0000cd"})"),
              "hello avec un octet nul dans le nom de piste");
    EXPECT_EQ(refused(R"({"type":"hello","track":"\u0000"})"),
              "hello avec un octet nul dans le nom de piste");
    EXPECT_EQ(readAs<HelloMessage>(R"({"type":"hello","track":"Dia 1"})")->track, "Dia 1");

    struct Case {
        std::string line;
        std::optional<std::string> reason;
    };
    // FF occurs nowhere in UTF-8, C0 AF is an overlong slash and ED A0 80 encodes a surrogate, so
    // all three are invalid. The fourth row has its bad byte in the host, and the hello is refused
    // just the same. In the last two rows the word hello appears, but not as the type, so no
    // reason is given.
    const Case malformed[] = {
        {"{\"type\":\"hello\",\"track\":\"Dia\xFF\"}", "hello en UTF-8 invalide"},
        {"{\"type\":\"hello\",\"track\":\"\xC0\xAF\"}", "hello en UTF-8 invalide"},
        {"{\"type\":\"hello\",\"track\":\"\xED\xA0\x80\"}", "hello en UTF-8 invalide"},
        {"{\"type\":\"hello\",\"track\":\"Dia\",\"host\":\"\xFF\"}", "hello en UTF-8 invalide"},
        {"{\"type\":\"show_ui\",\"x\":\"\xFF\"}", std::nullopt},
        {"\xFF{\"type\":\"pos\",\"time\":1,\"s\":\"hello\"}", std::nullopt},
        {"not json \"hello\" \xFF", std::nullopt},
    };
    for (const Case& c : malformed) {
        const auto refusal = refusalOfMalformedLine(c.line);
        // Turns the refusal into an optional text, so that "no refusal" and a given reason compare
        // in one expression.
        EXPECT_EQ(refusal ? std::optional(refusal->reason) : std::nullopt, c.reason) << c.line;
    }
}

// The host's name is optional (older plug-ins send none) and kept only as a plain name, since
// the texts show it.
TEST(PluginMessage, HelloKeepsOnlyAPlainHostName) {
    struct Case {
        const char* line;
        std::optional<std::string> host;
    };
    // The two lengths sit on either side of the limit: a host of exactly kMaxHostLength characters
    // is kept, and one more makes it absent rather than cut short.
    const std::string longest(HelloMessage::kMaxHostLength, 'a');
    const std::string tooLong(HelloMessage::kMaxHostLength + 1, 'a');
    // Held in named strings because the table stores bare pointers to the text, which must stay
    // valid until the loop has finished.
    const std::string longestLine = R"({"type":"hello","track":"A","host":")" + longest + R"("})";
    const std::string tooLongLine = R"({"type":"hello","track":"A","host":")" + tooLong + R"("})";
    // Letters, digits, blanks, dots, underscores and parentheses pass; angle brackets, a line feed
    // and an accented letter do not. The row with the version uses the delimiter R"j( because its
    // text contains a parenthesis followed by a quote, which would end an ordinary raw string.
    const Case cases[] = {
        {R"({"type":"hello","track":"Dia 1","host":"Ardour"})", "Ardour"},
        {R"({"type":"hello","track":"Dia 1","host":"Bitwig Studio"})", "Bitwig Studio"},
        {R"({"type":"hello","host":"REAPER"})", "REAPER"},
        {R"j({"type":"hello","track":"Dia 1","host":"Ardour 8.1 (x86_64)"})j",
         "Ardour 8.1 (x86_64)"},
        {longestLine.c_str(), longest},
        {R"({"type":"hello","track":"Dia 1","label":"","band":0})", std::nullopt},
        {R"({"type":"hello","track":"Dia 1","host":""})", std::nullopt},
        {R"({"type":"hello","track":"Dia 1","host":7})", std::nullopt},
        {R"({"type":"hello","track":"Dia 1","host":"<b>Ardour</b>"})", std::nullopt},
        {R"({"type":"hello","track":"Dia 1","host":"Ard\nour"})", std::nullopt},
        {R"({"type":"hello","track":"Dia 1","host":"Ard\u00e9our"})", std::nullopt},
        {tooLongLine.c_str(), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto hello = readAs<HelloMessage>(c.line);
        // A host that is refused costs the name alone: the hello must still be read.
        ASSERT_TRUE(hello) << c.line;
        EXPECT_EQ(hello->host, c.host) << c.line;
    }
    // The host's name changes nothing of the track.
    EXPECT_EQ(readAs<HelloMessage>(R"({"type":"hello","track":"Dia 1","host":"Ardour"})")->track,
              "Dia 1");
}

// A window that fails any bound is dropped whole, since half a position is of no use. The limits
// themselves are allowed: 160 wide passes and 159.9 does not, 20000 passes and 20000.5 does not,
// and x and y may reach 60000 either way. A missing y and a y given as a string count alike.
TEST(PluginMessage, ViewStateNeedsFourNumbersWithinTheWindowBounds) {
    struct Case {
        const char* line;
        bool kept;
    };
    const Case cases[] = {
        {R"({"type":"view_state","x":10,"y":20,"w":160,"h":120,"pinned":true})", true},
        {R"({"type":"view_state","x":10,"y":20,"w":159.9,"h":120})", false},
        {R"({"type":"view_state","x":10,"y":20,"w":20000,"h":20000})", true},
        {R"({"type":"view_state","x":10,"y":20,"w":20000.5,"h":200})", false},
        {R"({"type":"view_state","x":10,"y":20,"w":300,"h":119})", false},
        {R"({"type":"view_state","x":-60000,"y":60000,"w":300,"h":200})", true},
        {R"({"type":"view_state","x":60001,"y":0,"w":300,"h":200})", false},
        {R"({"type":"view_state","x":0,"y":-60001,"w":300,"h":200})", false},
        {R"({"type":"view_state","x":0,"w":300,"h":200})", false},
        {R"({"type":"view_state","x":0,"y":"0","w":300,"h":200})", false},
    };
    for (const Case& c : cases) {
        const auto message = readPluginMessage(c.line);
        EXPECT_EQ(message.has_value(), c.kept) << c.line;
    }
    const auto view = readAs<ViewStateMessage>(
        R"({"type":"view_state","x":10.5,"y":-20,"w":640,"h":360,"pinned":true})");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->x, 10.5);
    EXPECT_EQ(view->y, -20.0);
    EXPECT_EQ(view->w, 640.0);
    EXPECT_EQ(view->h, 360.0);
    EXPECT_TRUE(view->pinned);
    // The pinned member may be missing, unlike the four numbers, and then reads as false.
    EXPECT_FALSE(readAs<ViewStateMessage>(R"({"type":"view_state","x":1,"y":2,"w":640,"h":360})")
                     ->pinned);
}

// Nothing here refuses the message: a missing member takes its default, and so does one of the
// wrong kind, as "bg":"1" giving 0. Numbers pass through as sent, so x stays -3 and code that uses
// these values cannot count on them being within the picture.
TEST(PluginMessage, TimecodeSettingsTakeTheirDefaultsUnclamped) {
    const auto defaults = readAs<TcSettingsMessage>(R"({"type":"tc_settings"})");
    ASSERT_TRUE(defaults);
    EXPECT_FALSE(defaults->on);
    EXPECT_EQ(defaults->x, 0.5);
    EXPECT_EQ(defaults->y, 0.12);
    EXPECT_EQ(defaults->size, 0.06);
    EXPECT_EQ(defaults->bg, 0.0);
    const auto given = readAs<TcSettingsMessage>(
        R"({"type":"tc_settings","on":true,"x":-3,"y":0.25,"size":0.5,"bg":"1"})");
    ASSERT_TRUE(given);
    EXPECT_TRUE(given->on);
    EXPECT_EQ(given->x, -3.0);
    EXPECT_EQ(given->y, 0.25);
    EXPECT_EQ(given->size, 0.5);
    EXPECT_EQ(given->bg, 0.0);
}

TEST(PluginMessage, BandSettingsTakeTheBandsIntegerPart) {
    struct Case {
        const char* line;
        std::optional<int> band;
    };
    const Case cases[] = {
        {R"({"type":"band_settings","band":1})", 1},
        {R"({"type":"band_settings","band":2.9})", 2},
        {R"({"type":"band_settings","band":1.7})", 1},
        {R"({"type":"band_settings","band":0})", std::nullopt},
        {R"({"type":"band_settings","band":3})", std::nullopt},
        {R"({"type":"band_settings","band":-1.5})", std::nullopt},
        {R"({"type":"band_settings","band":"2"})", std::nullopt},
        {R"({"type":"band_settings"})", std::nullopt},
        {R"({"type":"band_settings","band":1e300})", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto message = readPluginMessage(c.line);
        if (!c.band) {
            EXPECT_FALSE(message.has_value()) << c.line;
            // A dropped message holds no settings to compare, so the row ends here.
            continue;
        }
        ASSERT_TRUE(message.has_value()) << c.line;
        // std::get throws if the variant holds another type, which also fails the test.
        EXPECT_EQ(std::get<BandSettingsMessage>(*message).settings.band, *c.band) << c.line;
    }

    // Gives every setting a value unlike its default, so a member that was ignored or swapped with
    // another shows up in the comparison. The track in the line has no counterpart in the expected
    // settings.
    const auto full = readAs<BandSettingsMessage>(
        R"({"type":"band_settings","track":"Mix","band":2,"label":"Dialogue","r":0.1,"g":0.2,"b":0.3,"a":0.4,"height":0.05,"vpos":0.8,"gain":2,"source":"Bus 1","expanded":false})");
    ASSERT_TRUE(full);
    const SessionBandSettings expected{2, "Dialogue", 0.1, 0.2, 0.3, 0.4, 0.05, 0.8, 2.0, "Bus 1",
                                       false};
    EXPECT_EQ(full->settings, expected);
    // With just a band, the alpha, the gain and expanded default to 1, 1 and true; the other
    // numbers are 0 and the texts empty.
    const auto sparse = readAs<BandSettingsMessage>(R"({"type":"band_settings","band":1})");
    EXPECT_EQ(sparse->settings, (SessionBandSettings{1, "", 0, 0, 0, 1, 0, 0, 1, "", true}));
}

// Two kinds of bad entry are told apart. An object without a startSeconds is skipped alone, as
// /b.mov is, while a missing duration merely reads as 0, as for /c.mov. An element that is no
// object at all makes the whole list refused.
TEST(PluginMessage, RestoreReelsSkipsIncompleteEntriesAndRefusesNonObjects) {
    const auto reels = readAs<RestoreReelsMessage>(
        R"({"type":"restore_reels","reels":[{"path":"/a.mov","startSeconds":0.000000,"durationSeconds":10.500000},{"path":"/b.mov"},{"path":"/c.mov","startSeconds":3600}]})");
    ASSERT_TRUE(reels && reels->reels);
    const std::vector<SavedReelEntry> expected{{"/a.mov", 0.0, 10.5}, {"/c.mov", 3600.0, 0.0}};
    EXPECT_EQ(*reels->reels, expected);

    // An empty list is a valid answer and differs from a refused one: here the optional is set and
    // holds no reels, below it is not set. Code that treats the two alike would take a damaged
    // message for an order to clear the reels.
    const auto empty = readAs<RestoreReelsMessage>(R"({"type":"restore_reels","reels":[]})");
    ASSERT_TRUE(empty && empty->reels);
    EXPECT_TRUE(empty->reels->empty());

    for (const char* line : {R"({"type":"restore_reels","reels":[{"path":"/a","startSeconds":1},2]})",
                             R"({"type":"restore_reels","reels":{}})",
                             R"({"type":"restore_reels"})"}) {
        const auto refused = readAs<RestoreReelsMessage>(line);
        // The message itself still arrives; what is absent is its list.
        ASSERT_TRUE(refused) << line;
        EXPECT_FALSE(refused->reels.has_value()) << line;
    }
}

TEST(PluginMessage, ReadsOnlyTheFirst512Reels) {
    std::string line = R"({"type":"restore_reels","reels":[)";
    // Writes 600 complete entries numbered from 0, with a comma before each one but the first.
    for (int i = 0; i < 600; ++i)
        line += (i ? "," : "") + std::string(R"({"path":"/r)") + std::to_string(i) +
                R"(.mov","startSeconds":)" + std::to_string(i) + "}";
    line += "]}";
    const auto reels = readAs<RestoreReelsMessage>(line);
    ASSERT_TRUE(reels && reels->reels);
    // The surplus is left out without refusing the list: entries 0 to 511 remain, so the last path
    // is /r511.mov.
    ASSERT_EQ(reels->reels->size(), 512u);
    EXPECT_EQ(reels->reels->back().path, "/r511.mov");
}

TEST(PluginMessage, MembersNoReaderUsesChangeNothing) {
    // The unread members hold names the reader does look for, nested inside them. The time of 9
    // within x2 and the reels within junk must not leak out, so names count at the outermost level
    // of the message alone.
    const auto pos = readAs<PosReport>(
        R"({"type":"pos","junk":[[1,{"a":[2]}],{"reels":[3]}],"x2":{"time":9},"time":4.5,"playing":true})");
    ASSERT_TRUE(pos && pos->time);
    EXPECT_EQ(*pos->time, 4.5);
    EXPECT_TRUE(pos->playing);
    // A dropped member's inside is no reel list.
    const auto reels = readAs<RestoreReelsMessage>(
        R"({"type":"restore_reels","other":[[1],2],"reels":[{"path":"/a","startSeconds":1,"extra":[[]]}]})");
    ASSERT_TRUE(reels && reels->reels);
    EXPECT_EQ(*reels->reels, (std::vector<SavedReelEntry>{{"/a", 1.0, 0.0}}));
    // Ignoring nested values has a limit: an array or a string directly in the reel list is still
    // an element that is no object, and refuses the list.
    for (const char* line : {R"({"type":"restore_reels","reels":[{"path":"/a","startSeconds":1},[]]})",
                             R"({"type":"restore_reels","reels":[{"path":"/a","startSeconds":1},"b"]})"}) {
        const auto refused = readAs<RestoreReelsMessage>(line);
        ASSERT_TRUE(refused) << line;
        EXPECT_FALSE(refused->reels.has_value()) << line;
    }
    // Too deep a nesting drops the line even inside a member that is not read. The next check
    // holds the depth count to real structure, since a string may contain any number of brackets.
    EXPECT_FALSE(readPluginMessage(R"({"type":"pos","a":[[[[[[[[[1]]]]]]]]]})"))
        << "deeper than any message";
    EXPECT_TRUE(readPluginMessage(R"({"type":"pos","a":"[[[[[[[[[[[[[[[[","time":1})"))
        << "brackets in a string are text";
}

// The process's virtual memory in bytes.
size_t virtualMemory() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    // The first number in statm is the total size of the address space, counted in pages.
    statm >> pages;
    return pages * size_t(sysconf(_SC_PAGESIZE));
}

// In a child process: reads the line with 64 MiB of address space to spare, then exits with 0.
// Running out of memory ends it otherwise.
[[noreturn]] void readWithLittleMemory(const std::string& line) {
    // Measured from the current size, because a child begins with everything the test process has
    // mapped; a fixed limit might already be exceeded before the line is read.
    const size_t limit = virtualMemory() + 64 * 1024 * 1024;
    const rlimit cap{limit, limit};
    // RLIMIT_AS caps the whole address space, so an allocation that would pass the limit fails
    // instead of slowing the machine down.
    setrlimit(RLIMIT_AS, &cap);
    // The result does not matter, whether a message or nothing; what is tested is that the call
    // returns.
    [[maybe_unused]] const auto message = readPluginMessage(line);
    std::exit(0);
}

// Hostile lines of 16 MiB each (the longest line the link takes) are read in a child process
// whose address space may grow by 64 MiB only: far less than any of them would take if the
// parser built every value it meets.
TEST(PluginMessageDeathTest, A16MiBLineCostsMemoryInProportionToWhatIsRead) {
    constexpr size_t kLine = 16 * 1024 * 1024;
    // The head, as many units as fit, the tail; the units double up rather than go one by one.
    const auto repeated = [](std::string line, std::string_view unit, std::string_view tail) {
        const size_t first = line.size();
        // Rounds the room down to whole units so that no unit is cut. For the first use the head
        // has 22 characters, the tail 3 and the unit 2: of the 16777191 characters left, 16777190
        // are filled.
        const size_t end = first + (kLine - first - tail.size()) / unit.size() * unit.size();
        // Reserves the full length up front, so the appends below do not have to move a growing
        // string.
        line.reserve(kLine);
        line += unit;
        // Copies all the units written so far, giving 1, 2, 4, 8 and so on, and trims the last
        // copy to end exactly at the target. Both lengths are multiples of the unit, so the copies
        // stay aligned.
        while (line.size() < end)
            line.append(line, first, std::min(line.size() - first, end - line.size()));
        return line + std::string(tail);
    };
    const std::string brackets(kLine / 2, '[');
    // Four ways to be expensive: nesting that closes again, nesting that stays open, a huge array
    // in a member nobody reads, and a reel list of millions of empty objects. The last one is in a
    // member the reader does use, where the cap on kept reels alone would not save a parser that
    // builds the list first.
    const std::string lines[] = {
        brackets + std::string(kLine / 2, ']'),
        "{\"type\":\"pos\",\"a\":" + brackets,
        repeated(R"({"type":"pos","junk":[)", "1,", "1]}"),
        repeated(R"({"type":"restore_reels","reels":[)", "{},", "{}]}"),
    };
    for (const std::string& line : lines) {
        // Labels a failure with the first 40 characters, as the whole line would swamp the output.
        SCOPED_TRACE(line.substr(0, 40));
        // The statement runs in a child process, which keeps the lowered memory limit away from
        // the other tests. Exit code 0 is reached if the read returns; a crash or an abort does
        // not match it.
        EXPECT_EXIT(readWithLittleMemory(line), testing::ExitedWithCode(0), "");
    }
}

TEST(PluginMessage, SessionRateReadsIntegersAndBoundsTheBase) {
    struct Case {
        const char* line;
        // Absent when the base is missing or cannot be read as an integer, and 0 when it was read
        // but lies outside 0 to 120. The flag outOfRange separates that 0 from one the host really
        // sent.
        std::optional<int64_t> base;
        bool drop;
        bool pullDown;
        bool outOfRange;
    };
    // 30.0 counts as the integer 30, while 29.97 does not count at all. The two extremes end
    // differently: -9223372036854775808 still fits 64 signed bits, so it is read and flagged, but
    // 18446744073709551615 does not fit and reads as absent without a flag. For drop and pull any
    // nonzero integer means yes, as 2 and 7 show, whereas the boolean true is no integer and reads
    // as no.
    const Case cases[] = {
        {R"({"type":"session_rate","base":30,"drop":1,"pull":0})", 30, true, false, false},
        {R"({"type":"session_rate","base":24,"drop":2,"pull":7})", 24, true, true, false},
        {R"({"type":"session_rate","base":25})", 25, false, false, false},
        {R"({"type":"session_rate","drop":1})", std::nullopt, true, false, false},
        {R"({"type":"session_rate","base":29.97})", std::nullopt, false, false, false},
        {R"({"type":"session_rate","base":0})", 0, false, false, false},
        {R"({"type":"session_rate","base":-5})", 0, false, false, true},
        {R"({"type":"session_rate","base":-25})", 0, false, false, true},
        {R"({"type":"session_rate","base":-9223372036854775808})", 0, false, false, true},
        {R"({"type":"session_rate","base":120})", 120, false, false, false},
        {R"({"type":"session_rate","base":121})", 0, false, false, true},
        {R"({"type":"session_rate","base":18446744073709551615})", std::nullopt, false, false,
         false},
        {R"({"type":"session_rate","base":30.0,"drop":true})", 30, false, false, false},
    };
    for (const Case& c : cases) {
        const auto rate = readAs<SessionRateMessage>(c.line);
        ASSERT_TRUE(rate) << c.line;
        EXPECT_EQ(rate->base, c.base) << c.line;
        EXPECT_EQ(rate->drop, c.drop) << c.line;
        EXPECT_EQ(rate->pullDown, c.pullDown) << c.line;
        EXPECT_EQ(rate->baseOutOfRange, c.outOfRange) << c.line;
    }
}

// The exact string "unknown" sets a flag of its own and leaves pullDown false. Other strings, with
// the capitalised spelling among them, and null read as a plain no. A false pullDown therefore
// means a denial or a missing value only while pullDownUnknown is false too.
TEST(PluginMessage, SessionRateTellsAPullDownTheHostNeverReportsFromOneItDenies) {
    struct Case {
        const char* line;
        bool pullDown;
        bool unknown;
    };
    const Case cases[] = {
        {R"({"type":"session_rate","base":24,"drop":0,"pull":0})", false, false},
        {R"({"type":"session_rate","base":24,"drop":0,"pull":1})", true, false},
        {R"({"type":"session_rate","base":24,"drop":0,"pull":"unknown"})", false, true},
        {R"({"type":"session_rate","base":30,"drop":1,"pull":"unknown"})", false, true},
        {R"({"type":"session_rate","base":24,"pull":"Unknown"})", false, false},
        {R"({"type":"session_rate","base":24,"pull":"yes"})", false, false},
        {R"({"type":"session_rate","base":24,"pull":null})", false, false},
        {R"({"type":"session_rate","base":24})", false, false},
    };
    for (const Case& c : cases) {
        const auto rate = readAs<SessionRateMessage>(c.line);
        ASSERT_TRUE(rate) << c.line;
        EXPECT_EQ(rate->pullDown, c.pullDown) << c.line;
        EXPECT_EQ(rate->pullDownUnknown, c.unknown) << c.line;
    }
}

TEST(PluginMessage, OtherTypesAreRecognisedOrLeftUnhandled) {
    EXPECT_TRUE(readAs<ShowUiMessage>(R"({"type":"show_ui"})"));
    EXPECT_TRUE(readAs<LearnOfflineMessage>(R"({"type":"learn_offline","startSeconds":1.0})"));
    EXPECT_TRUE(readAs<WaveformClearedMessage>(R"({"type":"waveform_cleared"})"));
    EXPECT_TRUE(readAs<LearnCancelMessage>(R"({"type":"learn_cancel"})"));
    EXPECT_EQ(readAs<PluginStateMessage>(R"({"type":"state","state":"ready"})")->state, "ready");
    // A state that is no string is absent, but the message keeps its type.
    EXPECT_EQ(readAs<PluginStateMessage>(R"({"type":"state","state":1})")->state, std::nullopt);
    // Types without a reader come back with their name instead of being dropped, so a newer
    // plug-in's message can be told from garbage. The cache type is among them because
    // parseCacheMessage handles those lines.
    for (const char* type : {"plugin_stop_trace", "lite_settings", "cache", "future_thing"}) {
        const std::string line = std::string(R"({ "type":")") + type + R"(","rate":100})";
        EXPECT_EQ(readAs<UnhandledMessage>(line)->type, type);
    }
}

// This parser looks for fixed pieces of text rather than reading JSON, and the table records its
// habits as the rule. A blank after the colon of rate or samples hides the key, and either one
// missing refuses the line. The start and the band may be missing and read as 0 and 1.
TEST(CacheMessage, HandParserFollowsTheCompactForm) {
    struct Case {
        const char* name;
        std::string line;
        // For a row that is not kept, the values after this one are fillers and are not compared.
        bool kept;
        std::vector<float> samples;
        double rate;
        double start;
        int64_t band;
    };
    // Bad values do not all weigh the same: a rate of 1-2 refuses the line, a start of x becomes
    // 0, and a bad sample is skipped. Skipping shortens the list, so [0.5, 0.25] gives one sample
    // because of the blank. The band is cut to its integer part but not held to 1 or 2, as -3
    // shows; 2147483648 is one more than 32 signed bits hold and is refused. The 400 nines exceed
    // the largest double.
    const Case cases[] = {
        {"plug-in form",
         R"({"type":"cache","rate":100.0000,"start":12.5000,"band":2,"samples":[0.5000,0.2500,1.0000]})",
         true, {0.5f, 0.25f, 1.0f}, 100.0, 12.5, 2},
        {"defaults", R"({"type":"cache","rate":100,"samples":[0.5]})", true, {0.5f}, 100.0, 0.0, 1},
        {"empty list", R"({"type":"cache","rate":100,"samples":[]})", true, {}, 100.0, 0.0, 1},
        {"blank after rate colon", R"({"type":"cache","rate": 100,"samples":[0.5]})", false, {}, 0,
         0, 0},
        {"no rate", R"({"type":"cache","samples":[0.5]})", false, {}, 0, 0, 0},
        {"rate not a number", R"({"type":"cache","rate":1-2,"samples":[0.5]})", false, {}, 0, 0, 0},
        {"no samples key", R"({"type":"cache","rate":100,"samples": [0.5]})", false, {}, 0, 0, 0},
        {"list not closed", R"({"type":"cache","rate":100,"samples":[0.5,0.25)", false, {}, 0, 0,
         0},
        {"band run ends at e", R"({"type":"cache","rate":100,"band":2e0,"samples":[0.5]})", true,
         {0.5f}, 100.0, 0.0, 2},
        {"band truncated", R"({"type":"cache","rate":100,"band":2.9,"samples":[]})", true, {},
         100.0, 0.0, 2},
        {"band beyond 32 bits", R"({"type":"cache","rate":100,"band":2147483648,"samples":[]})",
         false, {}, 0, 0, 0},
        {"negative band kept", R"({"type":"cache","rate":100,"band":-3,"samples":[]})", true, {},
         100.0, 0.0, -3},
        {"start unconvertible is 0", R"({"type":"cache","rate":100,"start":x,"samples":[]})", true,
         {}, 100.0, 0.0, 1},
        {"empty pieces dropped", R"({"type":"cache","rate":100,"samples":[0.5,,0.25]})", true,
         {0.5f, 0.25f}, 100.0, 0.0, 1},
        {"piece with a blank skipped", R"({"type":"cache","rate":100,"samples":[0.5, 0.25]})", true,
         {0.5f}, 100.0, 0.0, 1},
        {"unconvertible piece skipped", R"({"type":"cache","rate":100,"samples":[a,0.5,null]})",
         true, {0.5f}, 100.0, 0.0, 1},
        {"rate zero", R"({"type":"cache","rate":0,"samples":[]})", false, {}, 0, 0, 0},
        {"rate negative", R"({"type":"cache","rate":-100,"samples":[]})", false, {}, 0, 0, 0},
        {"rate at bound", R"({"type":"cache","rate":1000,"samples":[]})", true, {}, 1000.0, 0.0, 1},
        {"rate above bound", R"({"type":"cache","rate":1000.5,"samples":[]})", false, {}, 0, 0, 0},
        {"start at bound", R"({"type":"cache","rate":100,"start":-172800,"samples":[]})", true, {},
         100.0, -172800.0, 1},
        {"start above bound", R"({"type":"cache","rate":100,"start":172800.5,"samples":[]})",
         false, {}, 0, 0, 0},
        {"infinite rate", R"({"type":"cache","rate":)" + std::string(400, '9') + R"(,"samples":[]})",
         false, {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto segment = parseCacheMessage(c.line);
        // Stops the test on a mismatch, so the loop goes on with a segment exactly when the row
        // expects one.
        ASSERT_EQ(segment.has_value(), c.kept) << c.name;
        if (!segment) continue;
        EXPECT_EQ(segment->samples, c.samples) << c.name;
        EXPECT_EQ(segment->rate, c.rate) << c.name;
        EXPECT_EQ(segment->startSeconds, c.start) << c.name;
        EXPECT_EQ(segment->band, c.band) << c.name;
    }
}

TEST(CacheMessage, RefusesMoreThanThreeMillionSamples) {
    // Builds a line with the given number of zeros. Two characters per sample and two for the
    // ending cover it: three samples add "0,0,0" and "]}", 7 characters against 8 reserved.
    auto lineWith = [](size_t count) {
        std::string line = R"({"type":"cache","rate":100,"samples":[)";
        line.reserve(line.size() + count * 2 + 2);
        for (size_t i = 0; i < count; ++i) line += i ? ",0" : "0";
        return line + "]}";
    };
    const auto atLimit = parseCacheMessage(lineWith(CacheSegment::kMaxSamples));
    ASSERT_TRUE(atLimit);
    EXPECT_EQ(atLimit->samples.size(), CacheSegment::kMaxSamples);
    // One sample beyond the limit refuses the whole line, unlike the reel list, which is cut at
    // its limit and kept.
    EXPECT_FALSE(parseCacheMessage(lineWith(CacheSegment::kMaxSamples + 1)));
}

}  // namespace
}  // namespace qv
