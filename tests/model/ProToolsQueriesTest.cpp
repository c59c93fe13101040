// The scripting client's short queries: the parsing rules of the three answers, where a timeline
// selection is learned, and the queries run against the stand-in client with its faults.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/model/ProToolsQueries.h"
#include "app/model/PtslClient.h"
#include "tests/model/QtTestApp.h"
#include "tests/support/TempHome.h"
#include "tests/model/TestReels.h"

namespace qv {
namespace {

using TimeSpan = ProToolsQueries::TimeSpan;
using Types = ProToolsQueries::TrackTypes;
using Sources = std::vector<std::string>;

// Strictness has two degrees here. An object entry whose name or type is absent or not a text is
// skipped and the rest is kept, but one entry that is no object at all (a text, a null) empties
// the whole result. The output must also be a single JSON object, so a log line in front of it is
// enough to lose the answer.
TEST(ProToolsQueriesParseTest, TrackTypes) {
    struct Case {
        const char* name;
        const char* output;
        // A refused answer and an honest empty list give the same empty value, so a caller cannot
        // tell them apart from the result alone.
        Types expected;
    };
    const std::vector<Case> cases{
        {"each track",
         R"({"type":"tracks","list":[{"name":"Dialog","type":"TType_Audio"},
                          {"name":"FX Bus","type":"TType_Aux"}]})",
         {{"Dialog", "TType_Audio"}, {"FX Bus", "TType_Aux"}}},
        {"later duplicate wins",
         R"({"type":"tracks","list":[{"name":"A","type":"TType_Audio"},
                                    {"name":"A","type":"TType_Aux"}]})",
         {{"A", "TType_Aux"}}},
        {"texts as they are",
         R"({"type":"tracks","list":[{"name":" A ","type":"audio "}]})",
         {{" A ", "audio "}}},
        {"object lacking type passed over",
         R"({"type":"tracks","list":[{"name":"A"},{"name":"B","type":"TType_Audio"}]})",
         {{"B", "TType_Audio"}}},
        {"object with a number name passed over",
         R"({"type":"tracks","list":[{"name":3,"type":"x"},{"name":"B","type":"y"}]})",
         {{"B", "y"}}},
        {"empty list", R"({"type":"tracks","list":[]})", {}},
        {"a text among objects", R"({"type":"tracks","list":[{"name":"A","type":"x"},"B"]})", {}},
        {"null among objects", R"({"type":"tracks","list":[{"name":"A","type":"x"},null]})", {}},
        {"wrong type", R"({"type":"sources","list":[{"name":"A","type":"x"}]})", {}},
        {"no type", R"({"list":[{"name":"A","type":"x"}]})", {}},
        {"list not an array", R"({"type":"tracks","list":{"name":"A","type":"x"}})", {}},
        {"top level array", R"([{"type":"tracks","list":[]}])", {}},
        {"log line before the object",
         "ptsl: connected\n{\"type\":\"tracks\",\"list\":[{\"name\":\"A\",\"type\":\"x\"}]}",
         {}},
        {"not JSON", "\xff\xfe garbage", {}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProToolsQueries::parseTrackTypes(c.output), c.expected) << c.name;
}

// Unlike the track list, no entry is skipped: one number or object among the texts empties the
// whole result. In the last case the first line would be a good answer on its own, but two objects
// in a row are not one JSON document.
TEST(ProToolsQueriesParseTest, MixSources) {
    struct Case {
        const char* name;
        const char* output;
        Sources expected;
    };
    const std::vector<Case> cases{
        {"order and duplicates kept",
         R"({"type":"sources","list":["Bus 2","Bus 1","Bus 2"]})",
         {"Bus 2", "Bus 1", "Bus 2"}},
        {"empty list", R"({"type":"sources","list":[]})", {}},
        {"a number among texts", R"({"type":"sources","list":["Bus 1",2]})", {}},
        {"an object among texts", R"({"type":"sources","list":["Bus 1",{"name":"Bus 2"}]})", {}},
        {"wrong type", R"({"type":"tracks","list":["Bus 1"]})", {}},
        {"list missing", R"({"type":"sources"})", {}},
        {"two objects", "{\"type\":\"sources\",\"list\":[\"A\"]}\n{\"type\":\"sources\"}", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProToolsQueries::parseMixSources(c.output), c.expected) << c.name;
}

// A selection counts only when hasSelection is the JSON value true (neither "true" nor 1), both
// times are numbers and the end lies strictly after the start. So 5 to 5 gives nothing, while a
// negative start such as -1.5 to 0 is accepted.
TEST(ProToolsQueriesParseTest, Selection) {
    struct Case {
        const char* output;
        std::optional<TimeSpan> expected;
    };
    const std::vector<Case> cases{
        {R"({"hasSelection":true,"startSeconds":9.995,"endSeconds":20})", TimeSpan{9.995, 20}},
        {R"({"hasSelection":true,"startSeconds":-1.5,"endSeconds":0})", TimeSpan{-1.5, 0}},
        {R"({"hasSelection":false,"startSeconds":1,"endSeconds":2})", std::nullopt},
        {R"({"hasSelection":true,"startSeconds":5,"endSeconds":5})", std::nullopt},
        {R"({"hasSelection":true,"startSeconds":6,"endSeconds":5})", std::nullopt},
        {R"({"hasSelection":"true","startSeconds":1,"endSeconds":2})", std::nullopt},
        {R"({"hasSelection":1,"startSeconds":1,"endSeconds":2})", std::nullopt},
        {R"({"hasSelection":true,"startSeconds":"1","endSeconds":2})", std::nullopt},
        {R"({"hasSelection":true,"startSeconds":1})", std::nullopt},
        {R"([{"hasSelection":true,"startSeconds":1,"endSeconds":2}])", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProToolsQueries::parseSelection(c.output), c.expected) << c.output;
}

TEST(ProToolsQueriesPlacementTest, TheFirstReelHoldingTheSelectionWithinTolerance) {
    const Reel first = test::makeReel(0, 10);
    // The second argument is a length, not an end time: this reel runs from 10 to 30, which is why
    // an end of 30.008 is clamped to 30 below.
    const Reel second = test::makeReel(10, 20);
    const Reel later = test::makeReel(10, 20);
    struct Case {
        const char* name;
        std::vector<Reel> reels;
        std::optional<TimeSpan> selection;
        std::optional<Reel> reel;
        // Compared only when a reel is both expected and found, so the {} in the refusal rows is
        // not checked.
        TimeSpan bounds;
        std::string refusal;
    };
    // The rows bracket the tolerance: 0.005 early and 0.008 late are accepted and clamped to the
    // reel, 0.02 early is refused. For 9.995 to 10.005 both reels qualify, as each is missed by
    // only 0.005. The first in list order wins, so the end is cut to 10 and the start stays at
    // 9.995.
    const std::vector<Case> cases{
        {"inside", {first, second}, TimeSpan{12, 18}, second, {12, 18}, ""},
        {"start within tolerance clamped", {later}, TimeSpan{9.995, 20}, later, {10, 20}, ""},
        {"both ends within tolerance clamped",
         {later},
         TimeSpan{9.995, 30.008},
         later,
         {10, 30},
         ""},
        {"the first of two reels that hold it",
         {first, second},
         TimeSpan{9.995, 10.005},
         first,
         {9.995, 10},
         ""},
        {"across two reels",
         {first, second},
         TimeSpan{5, 15},
         std::nullopt,
         {},
         acrossReelsRefusal()},
        {"past the tolerance", {later}, TimeSpan{9.98, 20}, std::nullopt, {}, acrossReelsRefusal()},
        {"no reel", {}, TimeSpan{5, 15}, std::nullopt, {}, kNoReelRefusal},
        {"no selection", {first}, std::nullopt, std::nullopt, {}, noSelectionRefusal()},
        {"no selection and no reel", {}, std::nullopt, std::nullopt, {}, noSelectionRefusal()},
        // Within the tolerance of a reel's end but wholly after it: clamping would give a span
        // that ends before it starts, so that reel does not hold it and the next one does.
        {"only in the tolerance after a reel",
         {first, second},
         TimeSpan{10.002, 10.008},
         second,
         {10.002, 10.008},
         ""},
        {"only in the tolerance after the last reel",
         {first},
         TimeSpan{10.002, 10.008},
         std::nullopt,
         {},
         acrossReelsRefusal()},
    };
    for (const Case& c : cases) {
        const ProToolsQueries::Placement placement =
            ProToolsQueries::placeSelection(c.reels, c.selection);
        // A mismatch is reported here. The block below then runs only when both sides hold a reel,
        // so neither empty optional is dereferenced.
        EXPECT_EQ(placement.reel.has_value(), c.reel.has_value()) << c.name;
        if (placement.reel && c.reel) {
            // Reels are told apart by id, because `second` and `later` are made with the same
            // times.
            EXPECT_EQ(placement.reel->id, c.reel->id) << c.name;
            EXPECT_DOUBLE_EQ(placement.bounds.start, c.bounds.start) << c.name;
            EXPECT_DOUBLE_EQ(placement.bounds.end, c.bounds.end) << c.name;
        }
        // Checked for successes too: a placement that found a reel must carry an empty refusal.
        EXPECT_EQ(placement.refusal, c.refusal) << c.name;
    }
}

// ---- Against the stand-in client ------------------------------------------------------------

class ProToolsQueriesStandInTest : public ::testing::Test {
protected:
    test::TempHome work;
    // Initialised from `work`, so it has to stay declared after it. The file itself does not exist
    // until useSession writes it.
    std::string sessionPath = work.path() + "/session.json";

    void SetUp() override {
        test::ensureQtApplication();
        // The second folder is never created, so only the client in the application's output
        // folder can be found and an installed compiled one cannot take its place.
        ptsl::setSearchFolders(ptsl::SearchFolders{QV_APP_OUTPUT_DIR, work.path() + "/none"});
    }
    // The variable and the search folders belong to the process, not to the fixture, and would
    // otherwise carry over into the next test. Unsetting a variable that a test never set does no
    // harm.
    void TearDown() override {
        ::unsetenv("QUORVELLE_PTSL_SESSION");
        ptsl::setSearchFolders(std::nullopt);
    }

    void useSession(const char* json) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before any client is started.
        std::ofstream(sessionPath) << json;
        ::setenv("QUORVELLE_PTSL_SESSION", sessionPath.c_str(), 1);
    }
    // Finds the client, runs it with the arguments and returns its output unparsed, so that a test
    // can either parse the text or check that it is empty.
    static std::string ask(const std::vector<std::string>& arguments,
                           const ProcessLimits& limits = ProToolsQueries::defaultLimits()) {
        const auto command = ProToolsQueries::command(arguments);
        // Without this check a client that was not found would also give an empty text, and the
        // tests that expect an empty result would pass without having run anything.
        EXPECT_TRUE(command.has_value());
        return command ? ProToolsQueries::answer(*command, limits) : std::string();
    }
};

TEST_F(ProToolsQueriesStandInTest, TheThreeQueriesReadTheSession) {
    // The session holds its buses as objects with a name, while the sources answer lists plain
    // texts. The comparison below therefore also covers the client's conversion.
    useSession(R"({"open":true,
        "tracks":[{"name":"Dialog","type":"TType_Audio"},{"name":"FX","type":"TType_Aux"}],
        "buses":[{"name":"Bus 1-2"},{"name":"Bus 3-4"}],
        "timeline":{"selection":{"startSeconds":12.5,"endSeconds":18}}})");
    EXPECT_EQ(ProToolsQueries::parseTrackTypes(ask(ptsl::kListTracksArguments)),
              (Types{{"Dialog", "TType_Audio"}, {"FX", "TType_Aux"}}));
    EXPECT_EQ(ProToolsQueries::parseMixSources(ask(ptsl::kListSourcesArguments)),
              (Sources{"Bus 1-2", "Bus 3-4"}));
    EXPECT_EQ(ProToolsQueries::parseSelection(ask(ptsl::kCheckSelectionArguments)),
              (TimeSpan{12.5, 18}));
}

// The first query must come before any useSession call, since it relies on the session variable
// being unset. The next two sessions do contain a bus, so an empty result there comes from the
// failure and not from having nothing to list.
TEST_F(ProToolsQueriesStandInTest, FailuresGiveTheEmptyResult) {
    // Pro Tools not running: the client answers with an error line, not the object.
    EXPECT_TRUE(ProToolsQueries::parseMixSources(ask(ptsl::kListSourcesArguments)).empty());
    // No session open.
    useSession(R"({"open":false,"buses":[{"name":"Bus 1-2"}]})");
    EXPECT_TRUE(ProToolsQueries::parseMixSources(ask(ptsl::kListSourcesArguments)).empty());
    // Garbage on standard output.
    useSession(R"({"open":true,"buses":[{"name":"Bus 1-2"}],"fault":"garbage"})");
    EXPECT_TRUE(ProToolsQueries::parseMixSources(ask(ptsl::kListSourcesArguments)).empty());
    // More than the output limit.
    useSession(R"({"open":true,"fault":{"mode":"huge","sizeBytes":200000}})");
    ProcessLimits small = ProToolsQueries::defaultLimits();
    // Half of the 200000 bytes the fault is set to, so the limit is certain to be passed.
    small.outputLimitBytes = 100000;
    // The raw text is compared, not a parsed one: output over the limit is dropped as a whole
    // instead of being cut to its first 100000 bytes.
    EXPECT_EQ(ask(ptsl::kListTracksArguments, small), "");
}

// The client prints a complete answer and then exits with status 3. The exit status does not
// discard the output; whether it counts is left to the parser.
TEST_F(ProToolsQueriesStandInTest, AnAnswerBeforeAFailureStatusStillCounts) {
    useSession(R"({"open":true,"fault":{"mode":"fail","exitCode":3,
        "lines":["{\"type\":\"sources\",\"list\":[\"Bus 1-2\"]}"]}})");
    EXPECT_EQ(ProToolsQueries::parseMixSources(ask(ptsl::kListSourcesArguments)),
              (Sources{"Bus 1-2"}));
}

TEST_F(ProToolsQueriesStandInTest, AHungClientIsCutOffAtTheLimit) {
    useSession(R"({"open":true,"fault":"endless"})");
    ProcessLimits shortLimit = ProToolsQueries::defaultLimits();
    // Only the deadline is lowered, from 15 seconds to 300 ms, to keep the test short. The output
    // limit stays at its default.
    shortLimit.deadlineNs = 300 * kNsPerMs;
    // The raw answer is empty after a cut-off, so no partial text ever reaches the parser.
    EXPECT_EQ(ask(ptsl::kCheckSelectionArguments, shortLimit), "");
}

TEST_F(ProToolsQueriesStandInTest, NoClientNoCommand) {
    // Replaces the folders from SetUp with one that does not exist, given for both places. Without
    // a client there is no command at all, so nothing is started.
    ptsl::setSearchFolders(ptsl::SearchFolders{work.path() + "/none", work.path() + "/none"});
    EXPECT_FALSE(ProToolsQueries::command(ptsl::kListTracksArguments).has_value());
}

TEST(ProToolsQueriesLimitsTest, FifteenSecondsAndSixteenMebibytes) {
    const ProcessLimits limits = ProToolsQueries::defaultLimits();
    EXPECT_EQ(limits.deadlineNs, 15 * kNsPerSecond);
    // 16777216 bytes. The braces make the product a size_t from the first factor on.
    EXPECT_EQ(limits.outputLimitBytes, size_t{16} * 1024 * 1024);
}

}  // namespace
}  // namespace qv
