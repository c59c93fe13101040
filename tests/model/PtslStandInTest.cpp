// The stand-in scripting client run through the model's runner, from where the application
// finds it in the build tree, against simulated sessions: each operation's output, the bounces
// and every fault the session file can switch on.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/model/PtslClient.h"
#include "app/model/WaveformViewModel.h"
#include "tests/model/QtTestApp.h"
#include "tests/support/TempHome.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using Kind = WaveformViewModel::PtslExecutable::Kind;

// Carries the session file's path to the client through the environment. While it is unset, the
// tests expect the client to answer as though Pro Tools were not running.
constexpr char kSessionVariable[] = "QUORVELLE_PTSL_SESSION";
constexpr int kRunLimitMs = 120000;  // generous: the machine may be busy

// Malformed JSON yields an empty object instead of an error, so a typing slip in a literal shows
// up as a comparison with {}.
QJsonObject parse(const char* json) { return QJsonDocument::fromJson(json).object(); }

// Builds a fresh object on each call, so a test can alter its copy freely. The tones have
// different levels, 0.25 on the bus and 0.5 on the Music track, which lets a peak measurement tell
// which source was rendered.
QJsonObject baseSession() {
    return parse(R"({
        "name": "Reel 1 v3",
        "sampleRate": 48000, "bitDepth": 16, "channels": 2,
        "timeline": {"selection": {"startSeconds": 10.0, "endSeconds": 20.5}},
        "tracks": [
            {"name": "Quorvelle 1", "type": "TType_Aux", "input": "Dialog Bus"},
            {"name": "Quorvelle 2", "type": "TType_Aux", "input": "--FX"},
            {"name": "Music", "type": "TType_Audio",
             "audio": [{"kind": "tone", "frequencyHz": 220, "level": 0.5}]}
        ],
        "buses": [
            {"name": "Dialog Bus", "audio": [{"kind": "tone", "frequencyHz": 440, "level": 0.25}]},
            {"name": "--FX", "audio": [{"kind": "noise", "level": 0.5}]}
        ],
        "bounce": {"speed": 0, "chunkSeconds": 0.05}
    })");
}

// A finished (or abandoned) client run.
struct ClientRun {
    // These defaults also describe a client that never started: run() then returns an untouched
    // ClientRun, and a test's check of finished stops it there.
    bool finished = false;
    QProcess::ExitStatus status = QProcess::NormalExit;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    qint64 elapsedMs = 0;

    // Splitting "a\nb\n" gives "a", "b" and an empty tail, and only that tail is dropped; blank
    // lines elsewhere stay. Empty output gives an empty vector, on which back() must not be
    // called.
    std::vector<QByteArray> lines() const {
        std::vector<QByteArray> result;
        for (const QByteArray& line : out.split('\n')) result.push_back(line);
        if (!result.empty() && result.back().isEmpty()) result.pop_back();
        return result;
    }
    // Parses the whole output as one document, so an answer surrounded by other lines comes back
    // as an empty object. Tests that expect such lines parse lines().back() instead.
    QJsonObject answer() const { return QJsonDocument::fromJson(out).object(); }
    // Tells a real {} from a failed parse, which answer() cannot do, since both give an empty
    // object there. The error value 0 is Qt's NoError.
    bool isJsonObject() const {
        QJsonParseError error{};
        return QJsonDocument::fromJson(out, &error).isObject() && error.error == 0;
    }
};

// The header fields of a canonical PCM WAV file as the stand-in writes it.
struct WavFile {
    // The whole file, header included. The accessors below use fixed offsets into it, which hold
    // only for a 44-byte header.
    std::string bytes;
    // Copies the bytes because the offset need not be aligned, and takes them in host order, which
    // matches WAV on a little-endian machine. The four bytes must lie inside the file; isWave()
    // establishes that for the header offsets.
    uint32_t u32(size_t at) const {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    uint16_t u16(size_t at) const {
        uint16_t v = 0;
        std::memcpy(&v, bytes.data() + at, 2);
        return v;
    }
    // Finding "data" at offset 36 means a 16-byte format chunk with nothing between it and the
    // audio, which is what fixes the samples at byte 44. The size test comes first because
    // compare() throws when its position is past the end.
    bool isWave() const {
        return bytes.size() >= 44 && bytes.compare(0, 4, "RIFF") == 0 &&
               bytes.compare(8, 4, "WAVE") == 0 && bytes.compare(12, 4, "fmt ") == 0 &&
               bytes.compare(36, 4, "data") == 0;
    }
    uint16_t channels() const { return u16(22); }
    uint32_t sampleRate() const { return u32(24); }
    uint16_t bits() const { return u16(34); }
    // The size the header claims, as opposed to audioBytes(), which counts what is really in the
    // file. They agree after a complete bounce; after a crash or stall the tests expect 0 here
    // with audio present.
    uint32_t dataSize() const { return u32(40); }
    // The subtraction is unsigned, so a file shorter than its header would give a huge number
    // rather than a negative one.
    size_t audioBytes() const { return bytes.size() - 44; }
    uint16_t blockAlign() const { return u16(32); }
    // The largest sample magnitude as a fraction of full scale (signed little-endian PCM).
    double peak() const {
        const size_t width = bits() / 8;
        // Keeps the copy below within its four-byte buffer. The result of -1 lies outside the
        // range of real peaks, so a comparison with an expected level fails.
        if (width < 2 || width > 4) return -1;
        int64_t peak = 0;
        // Walks sample by sample without regard to channels, so the loudest channel decides the
        // result. Trailing bytes that do not fill a sample are ignored.
        for (size_t at = 44; at + width <= bytes.size(); at += width) {
            uint32_t raw = 0;
            std::memcpy(&raw, bytes.data() + at, width);
            // Moves the sample's sign bit to bit 31 so that shifting back extends it. For 24 bits
            // the shift is 8: 0xFFFFFF becomes 0xFFFFFF00, which is -256 as a signed number, and
            // shifting right by 8 gives -1.
            const int shift = static_cast<int>(32 - 8 * width);
            const int64_t value = static_cast<int32_t>(raw << shift) >> shift;
            // The value is held in 64 bits because the magnitude of the lowest 32-bit sample does
            // not fit in a signed 32-bit integer.
            peak = std::max(peak, value < 0 ? -value : value);
        }
        // Divides by the largest positive sample, 32767 for 16 bits, so a sample of -32768 comes
        // out slightly above 1.
        return static_cast<double>(peak) / static_cast<double>((int64_t{1} << (8 * width - 1)) - 1);
    }
};

// A file that cannot be opened gives empty bytes rather than an error, and isWave() is then false.
WavFile readWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return WavFile{std::string(std::istreambuf_iterator<char>(in), {})};
}

// Gives each test its own temporary folder, session and client search path. A test edits session,
// writes it with useSession() or useFault(), then launches the client with run(), or with start()
// when it must act while the client is still running.
class PtslStandInTest : public ::testing::Test {
protected:
    // Must stay ahead of the two paths below: members are initialised in declaration order, and
    // both initialisers call work.path().
    test::TempHome work;
    std::string sessionPath = work.path() + "/session.json";
    std::string wavPath = work.path() + "/bounce.wav";
    // Lives in memory only. A change reaches the client once useSession() has written it out, so
    // edits made after that call have no effect on the next run.
    QJsonObject session = baseSession();
    std::vector<pid_t> helpers;  // processes a fault left behind, killed at the end

    // Also drops a session variable inherited from the surrounding environment, so every test
    // starts without a session until it asks for one.
    void SetUp() override {
        test::ensureQtApplication();
        // Limits the lookup to the build output. The second folder is a path under the temporary
        // home that nothing here creates, so a client installed on the machine is not picked up
        // from it.
        ptsl::setSearchFolders(ptsl::SearchFolders{QV_APP_OUTPUT_DIR, work.path() + "/none"});
        ::unsetenv(kSessionVariable);
    }
    // Runs even when a fatal assertion has cut the test short, so leftover helpers are still
    // killed. The environment and the search folders belong to the whole process and would
    // otherwise carry over into later tests.
    void TearDown() override {
        for (pid_t pid : helpers) ::kill(pid, SIGKILL);
        ::unsetenv(kSessionVariable);
        ptsl::setSearchFolders(std::nullopt);
    }

    // Writes the session file and points the client at it.
    void useSession() {
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement, before a client can read it.
        std::ofstream(sessionPath) << QJsonDocument(session).toJson().toStdString();
        ::setenv(kSessionVariable, sessionPath.c_str(), 1);
    }
    // Replaces the whole fault entry, so no key of an earlier fault survives, and writes the file
    // at once. Other session changes have to be made before this call.
    void useFault(const char* json) {
        session["fault"] = parse(json);
        useSession();
    }

    // Returns null after recording a failure, because the fatal ASSERT macros cannot be used in a
    // function that returns a value; callers must check the pointer. The caller owns the process,
    // and destroying a QProcess kills a client that is still running.
    std::unique_ptr<QProcess> start(const std::vector<std::string>& args) {
        auto client = WaveformViewModel::findPtslScript(ptsl::kClientName);
        if (!client || client->kind != Kind::script) {
            ADD_FAILURE() << "the stand-in is not beside the application in the build tree";
            return nullptr;
        }
        auto process = std::make_unique<QProcess>();
        WaveformViewModel::configurePtslProcess(*process, *client, args);
        process->start();
        if (!process->waitForStarted(kRunLimitMs)) {
            ADD_FAILURE() << "the client did not start: " << process->errorString().toStdString();
            return nullptr;
        }
        return process;
    }

    // Reading drains the process's buffers, so output a test has already taken is not in the
    // result, and a second call would find nothing. The elapsed time counts from wherever the
    // caller started its timer.
    static ClientRun collect(QProcess& process, bool finished, const QElapsedTimer& elapsed) {
        ClientRun run;
        run.finished = finished;
        run.elapsedMs = elapsed.elapsed();
        run.status = process.exitStatus();
        run.exitCode = process.exitCode();
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        return run;
    }

    // Waits for the client and leaves no process behind. On a timeout the output is collected
    // before the kill, so what a hanging client had printed is still there for the failure
    // message.
    ClientRun run(const std::vector<std::string>& args, int limitMs = kRunLimitMs) {
        QElapsedTimer elapsed;
        elapsed.start();
        auto process = start(args);
        if (!process) return ClientRun{};
        bool finished = process->waitForFinished(limitMs);
        ClientRun result = collect(*process, finished, elapsed);
        if (!finished) {
            process->kill();
            // Waiting without a limit is acceptable here because SIGKILL cannot be caught or
            // ignored.
            process->waitForFinished(-1);
        }
        return result;
    }
};

TEST_F(PtslStandInTest, HelpDescribesTheOperations) {
    // Runs with no session file, so help has to work without Pro Tools.
    ClientRun help = run(ptsl::kHelpArguments);
    ASSERT_TRUE(help.finished);
    EXPECT_EQ(help.status, QProcess::NormalExit);
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"usage: ptsl_learn", "--session-open", "--list-tracks",
                               "--check-selection", "--bounce-track", "--source"})
        EXPECT_TRUE(help.out.contains(option)) << option;
}

TEST_F(PtslStandInTest, SessionOpenAnswersWhetherProToolsHasASession) {
    struct Case {
        const char* name;
        // Runs inside the loop, after the session and the variable have been reset, so each case
        // states only how it differs from a plain session or from none.
        std::function<void()> arrange;
        const char* expected;  // the answer without "error"
    } cases[] = {
        {"no Pro Tools", [] {}, R"({"reachable": false, "open": false})"},
        {"a session", [&] { useSession(); },
         R"({"reachable": true, "open": true, "name": "Reel 1 v3"})"},
        {"Pro Tools without a session",
         [&] {
             session["open"] = false;
             useSession();
         },
         R"({"reachable": true, "open": false})"},
        {"scripting service unreachable", [&] { useFault(R"({"mode": "unreachable"})"); },
         R"({"reachable": false, "open": false})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous case. Without this the "open": false of the third case would still
        // be set when the unreachable case runs.
        session = baseSession();
        ::unsetenv(kSessionVariable);
        c.arrange();
        ClientRun probe = run(ptsl::kSessionOpenArguments);
        ASSERT_TRUE(probe.finished);
        EXPECT_EQ(probe.exitCode, 0);
        ASSERT_EQ(probe.lines().size(), 1u) << probe.out.toStdString();
        QJsonObject answer = probe.answer();
        // The wording of the error is left open: it only has to be present, and is then removed so
        // the rest can be compared exactly. In a reachable answer it is not removed, so a stray
        // "error" key fails the comparison.
        if (!answer.value("reachable").toBool()) {
            EXPECT_FALSE(answer.value("error").toString().isEmpty());
            answer.remove("error");
        }
        EXPECT_EQ(answer, parse(c.expected)) << probe.out.toStdString();
    }
}

TEST_F(PtslStandInTest, QueriesAnswerOneJsonObjectFromTheSession) {
    useSession();
    struct Case {
        std::vector<std::string> args;
        const char* expected;
    } cases[] = {
        {ptsl::kListTracksArguments, R"({"type": "tracks", "list": [
            {"name": "Quorvelle 1", "type": "TType_Aux"},
            {"name": "Quorvelle 2", "type": "TType_Aux"},
            {"name": "Music", "type": "TType_Audio"}]})"},
        {ptsl::kListSourcesArguments, R"({"type": "sources", "list": ["Dialog Bus", "--FX"]})"},
        {ptsl::kCheckSelectionArguments,
         R"({"hasSelection": true, "startSeconds": 10.0, "endSeconds": 20.5})"},
    };
    // Whole objects are compared, so extra fields fail too: the track list must leave out the
    // "input" and "audio" entries that the session file holds.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        ClientRun query = run(c.args);
        ASSERT_TRUE(query.finished);
        EXPECT_EQ(query.exitCode, 0);
        EXPECT_TRUE(query.isJsonObject()) << query.out.toStdString();
        EXPECT_EQ(query.answer(), parse(c.expected));
    }

    // A session without a timeline has no selection, yet the answer must still carry both times,
    // as zeros, so a reader finds the same keys either way.
    session.remove("timeline");
    useSession();
    EXPECT_EQ(run(ptsl::kCheckSelectionArguments).answer(),
              parse(R"({"hasSelection": false, "startSeconds": 0.0, "endSeconds": 0.0})"));
}

TEST_F(PtslStandInTest, QueriesWithoutASessionPrintNothingOnStandardOutput) {
    // The order matters: the first pass relies on the variable being unset by SetUp(), and the
    // second sets it for the rest of the test.
    for (bool proToolsRuns : {false, true}) {
        SCOPED_TRACE(proToolsRuns ? "Pro Tools without a session" : "no Pro Tools");
        if (proToolsRuns) {
            session["open"] = false;
            useSession();
        }
        for (const auto& args : {ptsl::kListTracksArguments, ptsl::kListSourcesArguments,
                                 ptsl::kCheckSelectionArguments}) {
            ClientRun query = run(args);
            ASSERT_TRUE(query.finished);
            EXPECT_EQ(query.exitCode, 1);
            // A failed query puts its reason on standard error, so standard output never holds
            // something that could be taken for an answer. Failed bounces differ and print the
            // reason on standard output.
            EXPECT_TRUE(query.out.isEmpty()) << query.out.toStdString();
            EXPECT_TRUE(query.err.startsWith("\u2717 ")) << query.err.toStdString();
        }
    }
}

TEST_F(PtslStandInTest, ATrackBounceGrowsItsWavFileWithProgressAndEnds) {
    // Replaces the base session's speed of 0 so that the loop below can catch the file while it is
    // still growing.
    session["bounce"] = parse(R"({"speed": 1.0, "chunkSeconds": 0.05})");
    useSession();
    constexpr uint32_t kAudioBytes = 48000 * 2 * 2;  // one second, 16-bit stereo
    QElapsedTimer elapsed;
    elapsed.start();
    auto process = start(ptsl::trackBounceArguments(wavPath, "Quorvelle 1", 2.0, 3.0));
    ASSERT_TRUE(process);

    // Each progress line is printed after the audio before it was written to the file.
    std::vector<int> percents;
    std::vector<uintmax_t> sizesAtProgress;
    std::vector<QByteArray> lines;
    QByteArray pending;
    // Output arrives in arbitrary pieces, so an unfinished line waits in pending until its line
    // feed comes. The file is measured as soon as a progress line is taken out, before the next
    // one is looked at.
    auto takeLines = [&] {
        pending += process->readAllStandardOutput();
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
            QByteArray line = pending.left(end);
            lines.push_back(line);
            QJsonObject object = QJsonDocument::fromJson(line).object();
            if (object.value("type") != "bounce_progress") continue;
            percents.push_back(object.value("pct").toInt(-1));
            std::error_code error;
            sizesAtProgress.push_back(fs::file_size(wavPath, error));
        }
    };
    // Each wait is at most 50 ms, so the overall limit is checked regularly even if the client
    // goes silent.
    while (process->state() != QProcess::NotRunning && elapsed.elapsed() < kRunLimitMs) {
        process->waitForReadyRead(50);
        takeLines();
    }
    ASSERT_EQ(process->state(), QProcess::NotRunning);
    // Picks up output that arrived between the last read in the loop and the client's exit; the
    // closing line may be among it.
    takeLines();
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process->exitCode(), 0);

    ASSERT_GE(percents.size(), 3u);
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents.back(), 100);
    bool sawPartialFile = false;
    for (size_t i = 0; i < percents.size(); ++i) {
        SCOPED_TRACE(percents[i]);
        if (i > 0) {
            EXPECT_GT(percents[i], percents[i - 1]);
        }
        // Only a lower bound holds, since the client may have written more by the time the line is
        // read. At 50 percent the file must have at least 44 + 192000 * 50 / 100 = 96044 bytes.
        EXPECT_GE(sizesAtProgress[i], 44u + uint64_t{kAudioBytes} * percents[i] / 100);
        sawPartialFile |= sizesAtProgress[i] < 44u + kAudioBytes;
    }
    EXPECT_TRUE(sawPartialFile) << "the file never grew while the bounce ran";
    ASSERT_FALSE(lines.empty());
    // Positions are counted from the start of the timeline, not of the bounce: 2.0 s * 48000 =
    // 96000 and 3.0 s * 48000 = 144000.
    EXPECT_EQ(QJsonDocument::fromJson(lines.back()).object(),
              parse(R"({"type": "learn_offline_end", "startSamples": 96000,
                        "endSamples": 144000})"));

    WavFile wav = readWav(wavPath);
    ASSERT_TRUE(wav.isWave());
    EXPECT_EQ(wav.channels(), 2);
    EXPECT_EQ(wav.sampleRate(), 48000u);
    EXPECT_EQ(wav.bits(), 16);
    EXPECT_EQ(wav.dataSize(), kAudioBytes);
    // The RIFF size leaves out its own eight leading bytes: a file of 192044 bytes states 192036.
    EXPECT_EQ(wav.u32(4), wav.bytes.size() - 8);
    EXPECT_EQ(wav.audioBytes(), kAudioBytes);
    // The track plays its input bus: a tone at a quarter of full scale.
    EXPECT_NEAR(wav.peak(), 0.25, 0.002);
}

TEST_F(PtslStandInTest, AMixExportWritesOneFilePerSourceNamedAfterIt) {
    useSession();
    ClientRun mix = run(ptsl::mixExportArguments(wavPath, 1.0, 1.5, {"Dialog Bus", "--FX"}));
    ASSERT_TRUE(mix.finished);
    EXPECT_EQ(mix.exitCode, 0) << mix.out.toStdString() << mix.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(mix.lines().back()).object().value("type"),
              "learn_offline_end");
    for (const char* bus : {"Dialog Bus", "--FX"}) {
        SCOPED_TRACE(bus);
        std::string found;
        // Only requires that the name contains the bus name and ends in .wav, so the test does not
        // depend on how the rest of the name is formed.
        for (const auto& entry : fs::directory_iterator(work.path()))
            if (entry.path().filename().string().find(bus) != std::string::npos &&
                entry.path().extension() == ".wav")
                found = entry.path().string();
        ASSERT_FALSE(found.empty());
        WavFile wav = readWav(found);
        ASSERT_TRUE(wav.isWave());
        // Half a second at 48000 Hz is 24000 frames of 4 bytes each, 96000 bytes in all.
        EXPECT_EQ(wav.dataSize(), 24000u * 4);
        // Merely rules out silence, because one of the two sources is noise and has no exact peak
        // to compare with.
        EXPECT_GT(wav.peak(), 0.05);
    }
    EXPECT_FALSE(fs::exists(wavPath)) << "a mix export writes only the per-source files";

    // The separate form would read a bus named "--FX" as an option.
    ClientRun separate = run(
        {"--wav", wavPath, "--start-seconds", "1.0", "--end-seconds", "1.5", "--source", "--FX"});
    ASSERT_TRUE(separate.finished);
    // Status 2 marks a command line that could not be read, unlike status 1 for an operation that
    // was tried and failed.
    EXPECT_EQ(separate.exitCode, 2);
    EXPECT_TRUE(separate.err.contains("expected one argument")) << separate.err.toStdString();
}

TEST_F(PtslStandInTest, BouncesWriteTheSessionsSampleFormat) {
    struct Case {
        int bits;
        int channels;
    } cases[] = {{16, 1}, {24, 2}, {32, 2}};
    // The session needs no reset between cases, because each one overwrites all three format
    // fields. The 24-bit case is the one that exercises sign extension from three bytes in peak().
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.channels) + " ch");
        session["sampleRate"] = 44100;
        session["bitDepth"] = c.bits;
        session["channels"] = c.channels;
        useSession();
        ClientRun bounce = run(ptsl::trackBounceArguments(wavPath, "Music", 1.0, 1.2));
        ASSERT_TRUE(bounce.finished);
        EXPECT_EQ(bounce.exitCode, 0);
        WavFile wav = readWav(wavPath);
        ASSERT_TRUE(wav.isWave());
        EXPECT_EQ(wav.sampleRate(), 44100u);
        EXPECT_EQ(wav.bits(), c.bits);
        EXPECT_EQ(wav.channels(), c.channels);
        EXPECT_EQ(wav.blockAlign(), c.bits / 8 * c.channels);
        // 0.2 s at 44100 Hz is 8820 frames. With 24-bit stereo a frame takes 24 / 8 * 2 = 6 bytes,
        // which makes 52920 bytes.
        EXPECT_EQ(wav.dataSize(), 8820u * wav.blockAlign());
        EXPECT_EQ(wav.audioBytes(), wav.dataSize());
        EXPECT_NEAR(wav.peak(), 0.5, 0.002);  // the track's tone at half of full scale
    }
}

TEST_F(PtslStandInTest, AFailedBounceEndsWithAReasonLineAndStatusOne) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string track;
        const char* reasonPart;
    } cases[] = {
        {"no Pro Tools", [] {}, "Quorvelle 1", "Pro Tools is not running"},
        {"unknown track", [&] { useSession(); }, "Nowhere", "\"Nowhere\""},
        {"no session",
         [&] {
             session["open"] = false;
             useSession();
         },
         "Quorvelle 1", "No session is open"},
        {"unreachable", [&] { useFault(R"({"mode": "unreachable"})"); }, "Quorvelle 1",
         "did not answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session = baseSession();
        ::unsetenv(kSessionVariable);
        c.arrange();
        ClientRun bounce = run(ptsl::trackBounceArguments(wavPath, c.track, 0.0, 1.0));
        ASSERT_TRUE(bounce.finished);
        EXPECT_EQ(bounce.status, QProcess::NormalExit);
        EXPECT_EQ(bounce.exitCode, 1);
        ASSERT_FALSE(bounce.lines().empty());
        // The reason has to be the last line of standard output, because that is where a reader
        // looks for it once the status is 1.
        const QByteArray last = bounce.lines().back();
        EXPECT_TRUE(last.startsWith("\u2717 ")) << last.toStdString();
        EXPECT_TRUE(last.contains(c.reasonPart)) << last.toStdString();
        // The cases share one path, so a file created by an earlier case would fail the later ones
        // as well.
        EXPECT_FALSE(fs::exists(wavPath));
    }
}

TEST_F(PtslStandInTest, ASessionFormatThatIsNoNumberFailsTheBounceWithItsReasonLine) {
    struct Case {
        const char* key;
        // Holds any JSON type, since the cases turn on it: booleans and text in place of numbers,
        // 1e-320, which is above zero yet useless as a rate, and 1e300, which no 32-bit header
        // field can hold.
        QJsonValue value;
        const char* reasonPart;
    } cases[] = {
        {"sampleRate", 0, "sample rate is not usable: 0."},
        {"sampleRate", false, "sample rate is not usable: false."},
        {"sampleRate", 1e-320, "sample rate is not usable"},
        {"sampleRate", -1, "sample rate is not usable: -1."},
        {"sampleRate", 1e300, "sample rate is not usable"},
        {"sampleRate", "48000", "sample rate is not usable"},
        {"channels", true, "channel count is not usable: true."},
        {"channels", 1e300, "channel count is not usable"},
        {"bitDepth", 0.5, "bit depth is not usable: 0.5."},
    };
    for (const Case& c : cases) {
        // A JSON document has an array or an object at its top, so the value is wrapped to be
        // printed; the trace then reads, for example, sampleRate [0].
        SCOPED_TRACE(std::string(c.key) + " " +
                     QJsonDocument(QJsonArray{c.value}).toJson(QJsonDocument::Compact).toStdString());
        session = baseSession();
        session[c.key] = c.value;
        useSession();
        ClientRun bounce = run(ptsl::trackBounceArguments(wavPath, "Music", 1.0, 1.2));
        ASSERT_TRUE(bounce.finished);
        EXPECT_EQ(bounce.status, QProcess::NormalExit);
        EXPECT_EQ(bounce.exitCode, 1);
        // A single line means the format was rejected before any progress was reported.
        ASSERT_EQ(bounce.lines().size(), 1u) << bounce.out.toStdString();
        const QByteArray line = bounce.lines().front();
        EXPECT_TRUE(line.startsWith("\u2717 ")) << line.toStdString();
        EXPECT_TRUE(line.contains(c.reasonPart)) << line.toStdString();
        // A Python traceback would mean that the bad value escaped as an unhandled exception
        // instead of being turned into a reason.
        EXPECT_FALSE(bounce.err.contains("Traceback")) << bounce.err.toStdString();
        EXPECT_FALSE(fs::exists(wavPath));
    }
}

TEST_F(PtslStandInTest, GarbageFaultGivesNoJsonAnswerAndNoReadableProgress) {
    useFault(R"({"mode": "garbage"})");
    for (const auto& args : {ptsl::kSessionOpenArguments, ptsl::kListTracksArguments}) {
        SCOPED_TRACE(args.front());
        ClientRun query = run(args);
        ASSERT_TRUE(query.finished);
        // The status is 0 although the answer is unreadable, so a caller that looked at the status
        // alone would be misled.
        EXPECT_EQ(query.exitCode, 0);
        EXPECT_FALSE(query.out.isEmpty());
        EXPECT_FALSE(query.isJsonObject());
    }
    ClientRun bounce = run(ptsl::trackBounceArguments(wavPath, "Music", 0.0, 0.5));
    ASSERT_TRUE(bounce.finished);
    EXPECT_EQ(bounce.exitCode, 0);
    bool sawInvalidText = false;
    for (const QByteArray& line : bounce.lines()) {
        EXPECT_FALSE(QJsonDocument::fromJson(line).isObject()) << line.toStdString();
        // Decoding puts the replacement character where bytes are not valid UTF-8, which is how
        // broken text is detected here.
        sawInvalidText |= QString::fromUtf8(line).contains(QChar::ReplacementCharacter);
    }
    EXPECT_TRUE(sawInvalidText);
    // Only the output is spoilt: the file still holds the full 0.5 s, 24000 frames of 4 bytes.
    EXPECT_EQ(readWav(wavPath).dataSize(), 24000u * 4);
}

TEST_F(PtslStandInTest, SlowFaultAnswersLateOrIsStoppedByItsCaller) {
    useFault(R"({"mode": "slow", "delaySeconds": 2.0})");
    QElapsedTimer elapsed;
    elapsed.start();
    auto late = start(ptsl::kSessionOpenArguments);
    ASSERT_TRUE(late);
    EXPECT_FALSE(late->waitForFinished(500));
    ASSERT_TRUE(late->waitForFinished(kRunLimitMs));
    // The timer started before the client did, so the two-second delay is contained in this
    // measurement and a slow machine can only lengthen it.
    EXPECT_GE(elapsed.elapsed(), 2000);
    EXPECT_EQ(collect(*late, true, elapsed).answer().value("open"), true);

    // What the session probe does past its deadline.
    auto stopped = start(ptsl::kSessionOpenArguments);
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(stopped->waitForFinished(500));
    stopped->terminate();
    ASSERT_TRUE(stopped->waitForFinished(kRunLimitMs));
    ClientRun stoppedRun = collect(*stopped, true, elapsed);
    // Qt reports a process ended by a signal as a crash, so this shows that SIGTERM stopped the
    // client before it could exit by itself.
    EXPECT_EQ(stoppedRun.status, QProcess::CrashExit);
    EXPECT_TRUE(stoppedRun.out.isEmpty());
}

TEST_F(PtslStandInTest, HugeFaultBuriesTheAnswerUnderMegabytesOfLines) {
    useFault(R"({"mode": "huge", "sizeBytes": 4194304})");
    ClientRun probe = run(ptsl::kSessionOpenArguments);
    ASSERT_TRUE(probe.finished);
    EXPECT_EQ(probe.exitCode, 0);
    EXPECT_GE(probe.out.size(), 4194304);
    EXPECT_FALSE(probe.isJsonObject());
    // The answer is intact but comes last, so it can be found only by reading past everything
    // before it.
    EXPECT_EQ(QJsonDocument::fromJson(probe.lines().back()).object().value("open"), true);
}

TEST_F(PtslStandInTest, CrashFaultCutsTheBounceOffWithoutAReason) {
    useFault(R"({"mode": "crash", "crashAtPercent": 40})");
    ClientRun bounce = run(ptsl::trackBounceArguments(wavPath, "Music", 0.0, 1.0));
    ASSERT_TRUE(bounce.finished);
    EXPECT_EQ(bounce.status, QProcess::CrashExit);
    int lastPercent = -1;
    for (const QByteArray& line : bounce.lines()) {
        // Trimmed first, because a reason line may be indented.
        EXPECT_FALSE(line.trimmed().startsWith("\u2717")) << line.toStdString();
        QJsonObject object = QJsonDocument::fromJson(line).object();
        EXPECT_NE(object.value("type"), "learn_offline_end");
        if (object.value("type") == "bounce_progress") lastPercent = object.value("pct").toInt();
    }
    // The crash must come after 40 percent has been reported and before the end. If no progress
    // had been printed, the initial -1 would fail here.
    EXPECT_GE(lastPercent, 40);
    EXPECT_LT(lastPercent, 100);
    WavFile wav = readWav(wavPath);
    ASSERT_TRUE(wav.isWave());
    EXPECT_EQ(wav.dataSize(), 0u) << "the sizes of a cut-off bounce are never written";
    EXPECT_GT(wav.audioBytes(), 0u);
    EXPECT_LT(wav.audioBytes(), 48000u * 4);
}

TEST_F(PtslStandInTest, GrandchildFaultKeepsStandardOutputOpenAfterTheClientExits) {
    useFault(R"({"mode": "grandchild", "holdSeconds": 90})");
    // The limit is shorter than the 90 seconds for which the helper holds the pipe, so waiting for
    // the pipe to close instead of for the client's exit would show up as a timeout.
    ClientRun probe = run(ptsl::kSessionOpenArguments, 60000);
    const QByteArray marker = "helper process ";
    const qsizetype at = probe.err.indexOf(marker);
    // Checked ahead of everything else, so that the helper is registered for killing before a
    // later assertion can end the test.
    ASSERT_GE(at, 0) << probe.err.toStdString();
    const pid_t helper = std::atoi(probe.err.constData() + at + marker.size());
    // With kill(), zero or a negative number addresses a whole process group, so such a value must
    // not get into helpers.
    ASSERT_GT(helper, 0);
    helpers.push_back(helper);

    // The client's exit is seen long before the helper lets go of the pipe.
    ASSERT_TRUE(probe.finished);
    EXPECT_EQ(probe.exitCode, 0);
    EXPECT_EQ(probe.answer().value("open"), true) << probe.out.toStdString();
    // Signal 0 delivers nothing and only checks that the process exists.
    EXPECT_EQ(::kill(helper, 0), 0) << "the helper is gone";
    std::error_code error;
    // On Linux this link reads like pipe:[12345] when standard output is a pipe. If it cannot be
    // read, the text is empty and the prefix check fails.
    const std::string out =
        fs::read_symlink("/proc/" + std::to_string(helper) + "/fd/1", error).string();
    EXPECT_EQ(out.rfind("pipe:", 0), 0u) << out;
}

TEST_F(PtslStandInTest, IgnoreTermFaultOutlivesSigtermUntilKilled) {
    // Set before useFault(), which writes the file. The bounce has to outlast the 1500 ms wait
    // below, or its normal end would look like an answer to SIGTERM.
    session["bounce"] = parse(R"({"speed": 0.1, "chunkSeconds": 0.05})");
    useFault(R"({"mode": "ignoreTerm"})");
    auto bounce = start(ptsl::trackBounceArguments(wavPath, "Music", 0.0, 2.0));
    ASSERT_TRUE(bounce);
    // The first progress line comes after the client has set SIGTERM aside.
    ASSERT_TRUE(bounce->waitForReadyRead(kRunLimitMs));
    bounce->terminate();
    EXPECT_FALSE(bounce->waitForFinished(1500)) << "SIGTERM ended it";
    bounce->kill();
    ASSERT_TRUE(bounce->waitForFinished(kRunLimitMs));
    EXPECT_EQ(bounce->exitStatus(), QProcess::CrashExit);
}

TEST_F(PtslStandInTest, EndlessFaultStallsTheBounceWithoutAnEnd) {
    useFault(R"({"mode": "endless", "stallAtPercent": 30})");
    QElapsedTimer elapsed;
    elapsed.start();
    auto bounce = start(ptsl::trackBounceArguments(wavPath, "Music", 0.0, 1.0));
    ASSERT_TRUE(bounce);
    QByteArray out;
    int lastPercent = -1;
    while (lastPercent < 30 && elapsed.elapsed() < kRunLimitMs) {
        bounce->waitForReadyRead(100);
        out += bounce->readAllStandardOutput();
        // Goes through all output so far each time, so a line split between two reads is parsed
        // correctly once its rest has arrived.
        for (const QByteArray& line : out.split('\n')) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            if (object.value("type") == "bounce_progress")
                lastPercent = std::max(lastPercent, object.value("pct").toInt());
        }
    }
    // Equality matters: the loop also ends on a higher percentage, which would mean the bounce ran
    // past its stall point.
    EXPECT_EQ(lastPercent, 30);
    EXPECT_FALSE(bounce->waitForFinished(1500)) << "the bounce ended";
    out += bounce->readAllStandardOutput();
    EXPECT_FALSE(out.contains("learn_offline_end"));
    const WavFile wav = readWav(wavPath);
    EXPECT_EQ(wav.dataSize(), 0u);
    // 30 percent of the 192000 bytes of a one-second bounce is 57600.
    EXPECT_GE(wav.audioBytes(), 48000u * 4 * 30 / 100);
    EXPECT_LT(wav.audioBytes(), 48000u * 4);
    // Compared again after 300 ms to tell a bounce that has stopped writing from one that is
    // merely slow.
    const auto size = wav.audioBytes();
    QElapsedTimer pause;
    pause.start();
    while (pause.elapsed() < 300) QCoreApplication::processEvents();
    EXPECT_EQ(readWav(wavPath).audioBytes(), size) << "still writing";
    // Unlike the client in the ignoreTerm case, this one must still yield to SIGTERM.
    bounce->terminate();
    ASSERT_TRUE(bounce->waitForFinished(kRunLimitMs));
    EXPECT_EQ(bounce->exitStatus(), QProcess::CrashExit);
}

TEST_F(PtslStandInTest, FailFaultPrintsTheChosenLinesAndStatus) {
    struct Case {
        const char* name;
        const char* fault;
        std::vector<std::string> args;
        int exitCode;
        QByteArray out;
        QByteArray err;
    } cases[] = {
        {"two reasons on standard output",
         R"({"mode": "fail", "lines": ["\u2717 First reason", "  \u2717 Second reason  "]})",
         ptsl::trackBounceArguments(wavPath, "Music", 0.0, 1.0), 1,
         "\u2717 First reason\n  \u2717 Second reason  \n", ""},
        {"on standard error with another status",
         R"({"mode": "fail", "stream": "stderr", "exitCode": 3,
             "lines": ["Traceback", "\u2717 Pro Tools refused", "tail"]})",
         ptsl::kListTracksArguments, 3, "", "Traceback\n\u2717 Pro Tools refused\ntail\n"},
        {"status 0 with a reason",
         R"({"mode": "fail", "exitCode": 0, "lines": ["\u2717 Done, badly"]})",
         ptsl::trackBounceArguments(wavPath, "Music", 0.0, 1.0), 0, "\u2717 Done, badly\n", ""},
        {"quote, backslash, control characters and no final line feed",
         R"({"mode": "fail", "finalNewline": false,
             "lines": ["\u2717 Say \"hi\" \\ then\u001b[0m", "last words"]})",
         ptsl::trackBounceArguments(wavPath, "Music", 0.0, 1.0), 1,
         "\u2717 Say \"hi\" \\ then\x1b[0m\nlast words", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useFault(c.fault);
        // The local variable hides the method of the same name from its own initialiser on, hence
        // the explicit this.
        ClientRun run = this->run(c.args);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.status, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_FALSE(fs::exists(wavPath)) << "the operation was not done";
    }
}

TEST_F(PtslStandInTest, StderrFloodBuriesStandardErrorButTheBounceEnds) {
    useFault(R"({"mode": "stderrFlood", "sizeBytes": 3145728})");
    ClientRun bounce = run(ptsl::trackBounceArguments(wavPath, "Music", 0.0, 0.5));
    ASSERT_TRUE(bounce.finished);
    EXPECT_EQ(bounce.exitCode, 0);
    // While waiting, QProcess buffers both output channels, so the client does not block on a full
    // error pipe before it can finish the bounce.
    EXPECT_GE(bounce.err.size(), 3145728);
    EXPECT_EQ(QJsonDocument::fromJson(bounce.lines().back()).object().value("type"),
              "learn_offline_end");
    EXPECT_EQ(readWav(wavPath).dataSize(), 24000u * 4);
}

}  // namespace
}  // namespace qv
