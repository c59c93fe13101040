// Bounce runs against the stand-in scripting client: the messages the plug-ins receive and
// their order for every ending of a run, the outcome, and what is left on disk.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/learn/BounceWorkFolder.h"
#include "app/learn/ClientLines.h"
#include "app/link/PluginLines.h"
#include "app/model/PtslClient.h"
#include "app/model/SystemWording.h"
#include "app/model/WaveformDataStore.h"
#include "tests/learn/WavBytes.h"
#include "tests/model/FollowFixture.h"
#include "tests/model/QtTestApp.h"
#include "tests/support/TempHome.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using Outcome = WaveformViewModel::BounceOutcome;
using Kind = WaveformViewModel::BounceOutcome::Kind;

constexpr char kSessionVariable[] = "QUORVELLE_PTSL_SESSION";
constexpr char kStarted[] = R"({"type":"learn_started"})";
constexpr char kDone[] = R"({"type":"offline_done"})";
// In the build's (Linux) wording, where the learn is cancelled from the console.
constexpr char kDidNotFinish[] =
    "The bounce didn't finish. If you cancelled the learn, that's expected.";

// Text that is not valid JSON gives an empty object and no failure here, so a typing error in a
// test's fault text would quietly turn that fault off.
QJsonObject parse(const std::string& json) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
}

// The levels differ so that a test can tell from the samples which source a band received: 0.5 for
// Dialog, 0.25 for FX and 0.75 for FX 2. The name FX is also the start of FX 2, which puts the
// matching of bounce files to sources to the test.
const char* kSession = R"({
    "sampleRate": 48000, "bitDepth": 16, "channels": 2,
    "tracks": [
        {"name": "Dialog", "type": "TType_Aux",
         "audio": [{"kind": "tone", "frequencyHz": 220, "level": 0.5}]},
        {"name": "Muted", "type": "TType_Aux", "audio": [{"kind": "silence"}]}
    ],
    "buses": [
        {"name": "FX", "audio": [{"kind": "tone", "frequencyHz": 440, "level": 0.25}]},
        {"name": "FX 2", "audio": [{"kind": "tone", "frequencyHz": 330, "level": 0.75}]},
        {"name": "Quiet", "audio": [{"kind": "silence"}]}
    ],
    "bounce": {"speed": 0, "chunkSeconds": 0.05}
})";

// Awaits the run and stores its outcome through the pointer, so that a plain function can poll for
// the end. The target must outlive the run; callers drop the returned task and watch the optional
// instead.
QCoro::Task<void> keep(QCoro::Task<Outcome> task, std::optional<Outcome>* out) {
    *out = co_await std::move(task);
}

class BounceRuns : public FollowFixture {
protected:
    // Must stay the first of these members: the two paths below are initialised from work.path(),
    // and members are initialised in the order of their declaration.
    TempHome work;
    std::string workFolder = work.path() + "/bounces";
    std::string sessionPath = work.path() + "/session.json";
    QJsonObject session = parse(kSession);

    void SetUp() override {
        FollowFixture::SetUp();
        // The client is a real process whose output arrives through Qt's event loop, so an
        // application object must exist before any run.
        ensureQtApplication();
        auto settings = std::make_shared<InMemorySettings>();
        settings->set(kDiagnosticLoggingEnabledKey, true);
        settings->set(std::string(kBounceWorkDirectoryKey), workFolder);
        EngineSettings::install(settings);
        fs::create_directories(workFolder);
        // The second folder does not exist, so the client can only come from the build's output
        // folder.
        ptsl::setSearchFolders(ptsl::SearchFolders{QV_APP_OUTPUT_DIR, work.path() + "/none"});
        useSession();
        captureLines();
    }
    void TearDown() override {
        ::unsetenv(kSessionVariable);
        // The search folders and the environment variable belong to the whole process, so both are
        // put back or the next test would inherit them.
        ptsl::setSearchFolders(std::nullopt);
        FollowFixture::TearDown();
    }
    void useSession() {
        // The file is written and closed before the variable names it. A client reads the session
        // from its own environment and file, so changes to the session member count only after
        // this call and for clients started later.
        std::ofstream(sessionPath) << QJsonDocument(session).toJson().toStdString();
        ::setenv(kSessionVariable, sessionPath.c_str(), 1);
    }
    // Only the fault key is replaced; the tracks, buses and bounce settings stay. A fault also
    // stays for the following runs until another replaces it, which is why healthy cases in the
    // tables ask for the mode "none".
    void useFault(const std::string& json) {
        session["fault"] = parse(json);
        useSession();
    }

    // Spins the event loop and virtual time (`stepNs` a turn) until `done` or the bound.
    template <typename Done>
    bool spin(Done done, int64_t virtualLimitNs = 120 * kNsPerSecond,
              int64_t stepNs = 10 * kNsPerMs) {
        // Two times run side by side. The client needs real time, given by the event loop and the
        // short sleep, while the model's timers follow the virtual clock. With the defaults, 120
        // virtual seconds are at most 12,000 turns of 10 ms, each of them at least 2 ms of real
        // time.
        const int64_t until = clock.nowNs() + virtualLimitNs;
        while (!done() && clock.nowNs() < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            clock.advance(stepNs);
        }
        // Asked once more, so that a run which ends in the very last turn still counts as done.
        return done();
    }
    Outcome finish(QCoro::Task<Outcome> task) {
        std::optional<Outcome> outcome;
        keep(std::move(task), &outcome);
        // An EXPECT and not an ASSERT, because gtest's fatal assertions return without a value and
        // this method has to return one. The fallback outcome then keeps the caller from reading
        // an empty optional.
        EXPECT_TRUE(spin([&] { return outcome.has_value(); })) << "the run never ended";
        return outcome.value_or(Outcome{Kind::failed, "never ended"});
    }
    // The default range of 2.0 to 3.5 s is the 1.5 s of audio that the sample counts and the stall
    // message below rely on.
    Outcome bounce(const std::string& track, int band = 1, double start = 2.0, double end = 3.5) {
        return finish(WaveformViewModelTestAccess::runTrackBounce(*model, track, band, start, end));
    }
    Outcome exportMix(std::vector<WaveformViewModel::BandBus> pairs) {
        return finish(
            WaveformViewModelTestAccess::runExportMixPair(*model, std::move(pairs), 2.0, 3.5));
    }
    // The lines sent, the client's end lines shortened to their type.
    std::vector<std::string> messages() const {
        std::vector<std::string> found;
        // Sample arrays are too long to compare as text, so a stored waveform is cut down to its
        // band number. Lines of other types stay whole, which lets the tests compare error lines
        // and their reasons character by character.
        for (const std::string& line : sentLines) {
            if (line.starts_with(R"({"type":"learn_offline_end")"))
                found.push_back("learn_offline_end");
            else if (line.starts_with(R"({"type":"store_waveform")"))
                found.push_back("store_waveform " +
                                std::to_string(parse(line).value("band").toInt()));
            else
                found.push_back(line);
        }
        return found;
    }
    std::vector<std::string> leftovers() const {
        // Lists what is directly inside the work folder, so an empty result means that the run
        // removed its own folder and files. The work folder itself must still exist, as the
        // iterator throws without it.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(workFolder))
            names.push_back(entry.path().filename().string());
        return names;
    }
};

TEST_F(BounceRuns, AnInstalledTrackBounceCarriesTheSessionsSignal) {
    const Outcome outcome = bounce("Dialog", 2);
    EXPECT_EQ(outcome, Outcome{});
    EXPECT_EQ(messages(), (std::vector<std::string>{kStarted, "learn_offline_end", "store_waveform 2"}));
    // The client's end line passes unchanged.
    EXPECT_EQ(sentLines[1], R"({"type":"learn_offline_end","startSamples":96000,"endSamples":168000})");

    const QJsonObject stored = parse(sentLines[2]);
    EXPECT_EQ(stored.value("start").toDouble(), 2.0);
    // Checked on the raw text because parsing would lose the difference between 2.0 and 2, and the
    // order of the keys.
    EXPECT_TRUE(sentLines[2].starts_with(R"({"type":"store_waveform","band":2,"start":2.0,"samples":[)"));
    const auto samples = stored.value("samples").toArray();
    ASSERT_EQ(samples.size(), 150);  // 1.5 s at 100 values a second
    for (const auto& value : samples) EXPECT_NEAR(value.toDouble(), 0.5, 0.01);

    // Installed in band 2's store and mirror from 2 s.
    const auto& mirror = model->learnedSegmentsMirror();
    ASSERT_EQ(mirror.size(), 1u);
    EXPECT_EQ(mirror[0].band, 2);
    EXPECT_EQ(mirror[0].startSeconds, 2.0);
    EXPECT_TRUE(model->hasAnyLearn());
    EXPECT_TRUE(leftovers().empty());
    // The model lets go of the client when the run ends; as long as it holds one, a new run is
    // refused.
    EXPECT_FALSE(WaveformViewModelTestAccess::learnProcessSet(*model));
    const auto lines = scrubLines({"CACHE"});
    EXPECT_NE(std::find(lines.begin(), lines.end(), "BOUNCE « Dialog » → bande 2, 150 points"),
              lines.end());
}

TEST_F(BounceRuns, MixExportEndings) {
    // Each source's own file, never the other's: "FX" is also in "bounce_FX 2.wav".
    EXPECT_EQ(exportMix({{1, "FX 2"}, {2, "FX"}}), Outcome{});
    // Both buses come from a single client run, so there is one end line for the pair and then one
    // stored waveform for each band.
    EXPECT_EQ(messages(), (std::vector<std::string>{kStarted, "learn_offline_end",
                                                    "store_waveform 1", "store_waveform 2"}));
    for (const auto& segment : model->learnedSegmentsMirror())
        EXPECT_NEAR(*std::max_element(segment.samples.begin(), segment.samples.end()),
                    segment.band == 1 ? 0.75 : 0.25, 0.01)
            << "band " << segment.band;

    const std::string couldNotRead =
        "Quorvelle Pro couldn't read anything from the bounce of \"FX\", \"FX 2\". If those "
        "tracks are muted or inactive, that explains it; otherwise the bounce file may be "
        "unreadable or the work folder may have gone away. Help > Debug shows the folder in use.";
    const std::string unknown =
        "\u2717 No bus named \"Nowhere\" can be exported from this session.";
    // After learn_started, each of these endings gives the plug-ins a closing message: a stored
    // waveform if any source had sound, offline_done if nothing could be stored, or an error line
    // with the reason. The outcome can still be a failure when a waveform was stored, as with one
    // silent source out of two.
    struct Case {
        const char* name;
        std::vector<WaveformViewModel::BandBus> pairs;
        std::string fault;
        Outcome outcome;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"one silent source", {{1, "FX"}, {2, "Quiet"}}, R"({"mode":"none"})",
         Outcome{Kind::failed, silentLearnReason({"Quiet"})},
         {kStarted, "learn_offline_end", "store_waveform 1"}},
        {"all silent", {{2, "Quiet"}}, R"({"mode":"none"})",
         Outcome{Kind::failed, silentLearnReason({"Quiet"})},
         {kStarted, "learn_offline_end", kDone}},
        {"no file written", {{1, "FX"}, {2, "FX 2"}}, R"({"mode":"fail","exitCode":0})",
         Outcome{Kind::failed, couldNotRead}, {kStarted, kDone}},
        {"a source the client does not know", {{1, "FX"}, {2, "Nowhere"}}, R"({"mode":"none"})",
         Outcome{Kind::failed, unknown}, {kStarted, pluginlines::offlineError(unknown)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture and its model serve all the cases, so lines from the previous one would
        // otherwise be compared again.
        sentLines.clear();
        useFault(c.fault);
        EXPECT_EQ(exportMix(c.pairs), c.outcome);
        EXPECT_EQ(messages(), c.messages);
        EXPECT_TRUE(leftovers().empty());
    }
}

TEST_F(BounceRuns, ClientEndings) {
    const std::string couldNotRead =
        "Quorvelle Pro couldn't read anything from the bounce of \"Dialog\". If that track is "
        "muted or inactive, that explains it; otherwise the bounce file may be unreadable or the "
        "work folder may have gone away. Help > Debug shows the folder in use.";
    // Holds the characters that JSON must escape, a quote, a backslash, a carriage return and the
    // escape character, behind the cross that marks an error line.
    const std::string oddReason = "\u2717 say \"hi\" \\ to C:\\bounces\r with \x1b[31mred\x1b[0m";
    struct Case {
        const char* name;
        std::string track;
        std::string fault;
        Outcome outcome;
        std::vector<std::string> messages;
    };
    // When the client fails, its last line marked with a cross becomes the reason, trimmed of the
    // blanks around it, whether it came on standard output or standard error and with or without a
    // line feed. With exit code 0 such lines are ignored and the bounce file decides. The flood of
    // 4 MiB is far more than a pipe holds, so a client whose standard error was not drained would
    // block and the run would not end.
    const Case cases[] = {
        {"silent track", "Muted", R"({"mode":"none"})",
         Outcome{Kind::failed, silentLearnReason({"Muted"})},
         {kStarted, "learn_offline_end", kDone}},
        {"two error lines", "Dialog",
         R"({"mode":"fail","lines":["\u2717 first","  \u2717 second\t "],"exitCode":1})",
         Outcome{Kind::failed, "\u2717 second"}},
        {"no error line", "Dialog", R"({"mode":"fail","lines":["working..."],"exitCode":3})",
         Outcome{Kind::failed, kDidNotFinish}},
        {"error on standard error", "Dialog",
         R"({"mode":"fail","lines":["\u2717 a","\u2717 from stderr"],"stream":"stderr"})",
         Outcome{Kind::failed, "\u2717 from stderr"}},
        {"last words without a line feed", "Dialog",
         R"({"mode":"fail","lines":["\u2717 early","\u2717 last words"],"finalNewline":false})",
         Outcome{Kind::failed, "\u2717 last words"}},
        {"error lines but exit 0", "Dialog",
         R"({"mode":"fail","lines":["\u2717 ignored"],"exitCode":0})",
         Outcome{Kind::failed, couldNotRead}, {kStarted, kDone}},
        {"crash", "Dialog", R"({"mode":"crash","crashAtPercent":50})",
         Outcome{Kind::failed, kDidNotFinish}},
        {"a flood on standard error", "Dialog", R"({"mode":"stderrFlood","sizeBytes":4194304})",
         Outcome{}, {kStarted, "learn_offline_end", "store_waveform 1"}},
        // No Linux DAW has the scripting client: the learn and the plug-ins say so, not that
        // Pro Tools should be opened.
        {"no Pro Tools to read", "Dialog",
         R"({"mode":"fail","lines":["\u2717 Pro Tools is not running. Open Pro Tools and try again."],"exitCode":1})",
         Outcome{Kind::failed,
                 "\u2717 Learning reads the session through Pro Tools' scripting client, which no "
                 "Linux DAW has: on Linux, Learn runs only against the stand-in client and its "
                 "simulated session."}},
    };
    // Fixes the wording for the rest of the test, because the expected sentences are the Linux
    // ones.
    const SystemWording::Scope wording(WordingSystem::Linux);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sentLines.clear();
        useFault(c.fault);
        const Outcome outcome = bounce(c.track);
        EXPECT_EQ(outcome, c.outcome);
        std::vector<std::string> expected = c.messages;
        // Rows without messages rely on this rule, which keeps the reason from being written
        // twice. The silent track and the exit code 0 rows also fail but end with offline_done, so
        // they list their messages themselves.
        if (c.outcome.kind == Kind::failed && expected.empty()) {
            // The client failed: its reason reaches the plug-ins.
            expected = {kStarted, pluginlines::offlineError(c.outcome.reason)};
        }
        EXPECT_EQ(messages(), expected);
        EXPECT_TRUE(leftovers().empty());
    }

    // A reason with a quote, backslashes, a carriage return and escape characters is valid JSON
    // and reads back as it was.
    sentLines.clear();
    // Built from Qt objects and not from text, so that Qt does the escaping and the client
    // receives exactly the characters of oddReason.
    session["fault"] = QJsonObject{{"mode", "fail"},
                                   {"lines", QJsonArray{QString::fromStdString(oddReason)}}};
    useSession();
    EXPECT_EQ(bounce("Dialog"), (Outcome{Kind::failed, oddReason}));
    // Stops the test here if the error line is absent, since the next lines index sentLines[1].
    ASSERT_EQ(sentLines.size(), 2u);
    QJsonParseError error{};
    const auto json = QJsonDocument::fromJson(QByteArray::fromStdString(sentLines[1]), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << sentLines[1];
    EXPECT_EQ(json.object().value("reason").toString().toStdString(), oddReason);
    // A raw escape character is not allowed inside a JSON string, so it must go out in its
    // six-character form.
    EXPECT_NE(sentLines[1].find("\\u001b[31m"), std::string::npos);
    // This line was logged by the "two error lines" case of the loop above, and shows that the log
    // carries the trimmed reason too.
    const auto lines = scrubLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "BounceTrack « Dialog » en échec : \u2717 second"),
              lines.end());
}

TEST_F(BounceRuns, ABounceFileWithAHeaderNoBounceHasIsNamedAsTheError) {
    // A client that copies a prepared file to where it was asked to bounce.
    const std::string prepared = work.path() + "/prepared.wav";
    const std::string clientFolder = work.path() + "/compiled/" + ptsl::kClientName;
    fs::create_directories(clientFolder);
    const std::string client = clientFolder + "/" + ptsl::kClientName;
    // The script walks through its arguments, takes the one after --wav as the target and copies
    // the prepared file there. It prints nothing and ends with cat's exit code 0, so the outcome
    // depends on the file alone. The stream is closed at the end of the statement; a script still
    // open for writing could not be started.
    std::ofstream(client) << "#!/bin/sh\n"
                             "while [ $# -gt 0 ]; do [ \"$1\" = --wav ] && wav=$2; shift; done\n"
                             "cat '" << prepared << "' > \"$wav\"\n";
    fs::permissions(client, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // The first folder does not exist, so the search must arrive at the script, which lies in a
    // folder of its own name under the second.
    ptsl::setSearchFolders(ptsl::SearchFolders{work.path() + "/none", work.path() + "/compiled"});

    // The header announces the 9,600 bytes that follow, and the bytes are not zero, so neither a
    // short file nor silence can be the reason for a refusal.
    const auto file = [](const test::WavSpec& spec) {
        return test::wavHeader(spec, 9600) + std::string(9600, '\x10');
    };
    std::string noFmt = file({});
    // Offset 12 follows RIFF, the size and WAVE, so this renames the format chunk and leaves its
    // length intact for a reader that skips unknown chunks.
    noFmt.replace(12, 4, "xfmt");
    std::string noBits = file({});
    // Bits per sample sit at offset 34: 12 bytes of RIFF header, 8 of chunk name and size, then 14
    // into the format fields.
    noBits.replace(34, 2, std::string(2, '\0'));
    struct Case {
        std::string bytes;
        std::string problem;
    };
    // 65535 and 4294967295 are the largest values the 16-bit and 32-bit header fields can hold. A
    // cut at 30 bytes falls inside the format chunk, which ends at 36, while a cut at 12 leaves no
    // chunk at all; the two get different messages.
    const Case cases[] = {
        {file({.channels = 0}), "The file's header claims 0 channels at 48000 Hz."},
        {file({.sampleRate = 4294967295, .channels = 65535}),
         "The file's header claims 65535 channels at 4294967295 Hz."},
        {file({.sampleRate = 0, .channels = 2}), "The file's header claims 2 channels at 0 Hz."},
        {file({.channels = 65}), "The file's header claims 65 channels at 48000 Hz."},
        {file({.sampleRate = 1000000}), "The file's header claims 1 channel at 1000000 Hz."},
        {noFmt, "The file has no format (\"fmt \") chunk before its samples (\"data\")."},
        {noBits, "The file's header claims 0 bits per sample."},
        {file({}).substr(0, 30), "The file's header is cut short."},
        {file({}).substr(0, 12), "The file has no format (\"fmt \") chunk."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        std::ofstream(prepared, std::ios::binary | std::ios::trunc) << c.bytes;
        sentLines.clear();
        const std::string reason = "Quorvelle Pro can't use the bounce of \"Dialog\". " + c.problem;
        EXPECT_EQ(bounce("Dialog"), (Outcome{Kind::failed, reason}));
        EXPECT_EQ(messages(), (std::vector<std::string>{kStarted, pluginlines::offlineError(reason)}));
        EXPECT_TRUE(leftovers().empty());
    }
}

TEST_F(BounceRuns, TheClientsPercentagesAreBoundedBeforeTheyCount) {
    struct Case {
        const char* pct;
        double fraction;
    };
    // The percentage is held between 0 and 100 and cut to a whole number, so 42.7 counts as 0.42.
    // The bounds have to come first, because converting a double like 1e300 to an integer type is
    // undefined in C++.
    const Case cases[] = {
        {"1e300", 1.0}, {"250", 1.0}, {"42.7", 0.42}, {"-1e300", 0.0}, {"-3", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pct);
        WaveformViewModelTestAccess::setBatchLearn(
            *model, WaveformViewModel::BatchLearn{Uuid::random(), 0, 1});
        // The fraction does not go down during a learn, so without this the 1.0 of the first case
        // would still stand when 42.7 arrives.
        WaveformViewModelTestAccess::setLearnReelFraction(*model, std::nullopt);
        const std::string line = std::string(R"({"type":"bounce_progress","pct":)") + c.pct + "}";
        session["fault"] = QJsonObject{{"mode", "fail"},
                                       {"lines", QJsonArray{QString::fromStdString(line)}},
                                       {"exitCode", 1}};
        useSession();
        // The outcome is not looked at: the client exits with 1 after its one line, and only the
        // fraction it left behind matters.
        bounce("Dialog");
        ASSERT_TRUE(model->learnReelFraction().has_value());
        EXPECT_DOUBLE_EQ(*model->learnReelFraction(), c.fraction);
    }
}

TEST_F(BounceRuns, AClientThatStopsProgressingIsEndedAfterAMinute) {
    // The client writes its progress up to 30 % and the first part of its file, then waits for
    // ever.
    const std::string reason =
        "The bounce of 1.5 seconds made no progress for a minute, so Quorvelle Pro ended it. "
        "Check that your DAW is not waiting on a dialog, then learn again.";
    useFault(R"({"mode":"endless","stallAtPercent":30})");
    std::optional<Outcome> outcome;
    const int64_t startedAt = clock.nowNs();
    keep(WaveformViewModelTestAccess::runTrackBounce(*model, "Dialog", 1, 2.0, 3.5), &outcome);
    // Steps of 100 ms reach the virtual minute in about 600 turns, where the usual 10 ms would
    // need 6,000. The limit of 300 s leaves ample room beyond the minute.
    ASSERT_TRUE(spin([&] { return outcome.has_value(); }, 300 * kNsPerSecond, 100 * kNsPerMs))
        << "the run never ended";
    // Only the lower bound is checked: ending the client before a full minute without progress
    // would be too early.
    EXPECT_GE(clock.nowNs() - startedAt, 60 * kNsPerSecond);
    EXPECT_EQ(*outcome, (Outcome{Kind::failed, reason}));
    EXPECT_EQ(messages(), (std::vector<std::string>{kStarted, pluginlines::offlineError(reason)}));
    EXPECT_FALSE(WaveformViewModelTestAccess::learnProcessSet(*model));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(BounceRuns, CancelDuringTheBounceSendsNothingAndLeavesNoFolder) {
    // With 600 s to bounce at this speed the client is still writing when the cancel comes, so the
    // cancel meets a live process.
    session["bounce"] = QJsonObject{{"speed", 1.0}, {"chunkSeconds", 0.05}};
    for (const bool ignoresTerm : {false, true}) {
        SCOPED_TRACE(ignoresTerm ? "SIGTERM ignored" : "SIGTERM obeyed");
        sentLines.clear();
        if (ignoresTerm) session["fault"] = QJsonObject{{"mode", "ignoreTerm"}};
        useSession();
        std::optional<Outcome> outcome;
        keep(WaveformViewModelTestAccess::runTrackBounce(*model, "Dialog", 1, 0.0, 600.0), &outcome);
        // The client is under way once its file has audio in it.
        ASSERT_TRUE(spin([&] {
            for (const auto& entry : fs::recursive_directory_iterator(workFolder)) {
                // The client may remove or replace files between the listing and the check, so
                // errors are swallowed here and the next turn looks again. More than 44 bytes
                // means that there is audio behind the canonical header.
                std::error_code ignored;
                if (entry.is_regular_file(ignored) && entry.file_size(ignored) > 44) return true;
            }
            return false;
        }));
        EXPECT_TRUE(WaveformViewModelTestAccess::learnProcessSet(*model));

        // A second run while this client runs is refused without a word.
        EXPECT_EQ(bounce("Dialog"), (Outcome{Kind::failed, "A learn is already running"}));

        const int64_t cancelledAt = clock.nowNs();
        model->cancelLearnFromPlugin();
        // The model drops its process at once, before the client has really ended; the outcome
        // follows later.
        EXPECT_FALSE(WaveformViewModelTestAccess::learnProcessSet(*model));
        // Six virtual seconds have to be enough even for the client that ignores SIGTERM and must
        // be ended by force.
        ASSERT_TRUE(spin([&] { return outcome.has_value(); }, 6 * kNsPerSecond));
        EXPECT_LE(clock.nowNs() - cancelledAt, 6 * kNsPerSecond);
        EXPECT_EQ(*outcome, (Outcome{Kind::cancelled, ""}));
        EXPECT_EQ(messages(), std::vector<std::string>{kStarted});
        EXPECT_TRUE(leftovers().empty());
    }
}

TEST_F(BounceRuns, NoClientIsAMissingComponent) {
    // With both folders missing, the run fails before learn_started goes out, so the plug-ins have
    // nothing to close and receive no line.
    ptsl::setSearchFolders(ptsl::SearchFolders{work.path() + "/none", work.path() + "/none"});
    EXPECT_EQ(bounce("Dialog"),
              (Outcome{Kind::failed, "A component is missing on this computer. Run the Quorvelle "
                                     "Pro installer again."}));
    EXPECT_TRUE(sentLines.empty());
}

}  // namespace
}  // namespace qv::test
