// The real executable, started as a user starts it (offscreen, in this test's temporary home).
// The traced build prints each launch step as "step <name>".

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/model/QtTestApp.h"
#include "tests/shell/LoopbackService.h"
#include "tests/support/Fixtures.h"
#include "tests/support/SilentClipboardOwner.h"
#include "tests/support/TestPeer.h"
#include "tests/support/TextFile.h"

namespace qv {
namespace {

// A log's text without the lines of the console's live preview (they name the view "[console]"),
// which it writes whenever its drawable changes while logging is on.
std::string withoutConsolePreviewLines(const std::string& text) {
    std::string kept;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        if (line.find("[console]") == std::string::npos) kept += line;
        start = end;
    }
    return kept;
}

namespace fs = std::filesystem;

// How long a launch step or the end after a signal may take: a second or two alone, but under
// the sanitizers beside seven other test processes the application has taken over 20 s to end.
constexpr int kAppPatienceMs = 60000;

std::string home() { return std::getenv("HOME"); }
std::string runtimeDir() { return home() + "/run"; }
std::string socketFile() { return home() + "/.local/share/Quorvelle/pro_ipc.sock"; }
std::string activationSocket() {
    return runtimeDir() + "/quorvelle-pro/quorvelle-pro-activate.sock";
}
std::string logsDir() { return home() + "/.local/state/Quorvelle Pro/logs"; }


// Waits until the file holds `count` copies of `text`.
bool waitForText(const std::string& path, const std::string& text, int count = 1) {
    for (int i = 0; i < 400; ++i) {
        const std::string content = test::readFile(path);
        int found = 0;
        for (size_t at = content.find(text); at != std::string::npos;
             at = content.find(text, at + 1))
            ++found;
        if (found >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void enableLogging() {
    fs::create_directories(home() + "/.config/Quorvelle");
    std::ofstream(home() + "/.config/Quorvelle/Quorvelle Pro.json")
        << "{\"diagnosticLoggingEnabled\": true}\n";
}

// The server binds its socket on a queue of its own, shortly after the launch has started it.
bool socketAppears(int timeoutMs = kAppPatienceMs) {
    return test::spinUntil([] { return fs::exists(socketFile()); }, timeoutMs);
}

// One connection to the plug-in socket gets the welcome line.
bool welcomed() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketFile().c_str());
    bool served = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        timeval limit{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char buffer[256] = {};
        const ssize_t n = ::recv(fd, buffer, sizeof buffer - 1, 0);
        served = n > 0 && std::strstr(buffer, "\"welcome\"") != nullptr;
    }
    ::close(fd);
    return served;
}

// Whether a process serves the plug-in socket (the file is bound a moment before it listens).
bool socketServes() { return test::spinUntil(welcomed, 5000); }

// One run of the application with its standard output read line by line.
class App {
public:
    explicit App(const char* program, QStringList arguments = {},
                 const QString& platform = QStringLiteral("offscreen")) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", platform);
        // Off the X display the tests may run on: a hundred launches in a row would otherwise
        // each open a connection to it for their windows' drawing.
        if (platform == QStringLiteral("offscreen")) {
            env.remove("DISPLAY");
            env.remove("WAYLAND_DISPLAY");
        }
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtimeDir()));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(QString::fromUtf8(program), arguments);
    }
    ~App() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    QProcess& process() { return process_; }
    pid_t pid() const { return pid_t(process_.processId()); }

    const std::vector<std::string>& lines() {
        output_ += process_.readAllStandardOutput().toStdString();
        size_t end;
        while ((end = output_.find('\n')) != std::string::npos) {
            lines_.push_back(output_.substr(0, end));
            output_.erase(0, end + 1);
        }
        return lines_;
    }
    bool hasLine(const std::string& line) {
        for (const auto& l : lines())
            if (l == line) return true;
        return false;
    }
    bool waitForLine(const std::string& line, int timeoutMs = kAppPatienceMs) {
        return test::spinUntil([&] { return hasLine(line); }, timeoutMs);
    }
    // Steps in the order printed.
    std::vector<std::string> steps() {
        std::vector<std::string> steps;
        for (const auto& l : lines())
            if (l.starts_with("step ")) steps.push_back(l.substr(5));
        return steps;
    }
    bool finished(int timeoutMs = kAppPatienceMs) {
        return test::spinUntil([&] { return process_.state() == QProcess::NotRunning; }, timeoutMs);
    }
    bool exitedCleanly() const {
        return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }

private:
    QProcess process_;
    std::string output_;
    std::vector<std::string> lines_;
};

class ExecutableTest : public testing::Test {
protected:
    void SetUp() override {
        test::ensureQtApplication();
        fs::create_directories(runtimeDir());
        chmod(runtimeDir().c_str(), 0700);
    }
};

TEST_F(ExecutableTest, OneVersionRequestPerLaunchAndNoneWithTheDefaultAddress) {
    test::LoopbackService service;
    service.answerVersion(R"({"version":"0.0.1","url":"https://example.com/"})");
    fs::create_directories(home() + "/.config/Quorvelle");
    std::ofstream(home() + "/.config/Quorvelle/Quorvelle Pro.json")
        << "{\"serviceBaseURL\": \"" << service.base().toStdString() << "\"}\n";
    {
        App app(QV_TRACED_EXECUTABLE);
        ASSERT_TRUE(test::spinUntil([&] { return !service.requests().empty(); }, 30000));
        test::spinUntil([] { return false; }, 1500);
        ASSERT_EQ(service.requests().size(), 1u);
        EXPECT_EQ(service.requests()[0].path, "/api/version-pro.json");
        EXPECT_TRUE(service.requests()[0].rawQuery.startsWith(
            "app_version=" QV_PROJECT_VERSION "&os_version="));
    }
    // The build's default asks nothing and says so once in the journal.
    fs::remove(home() + "/.config/Quorvelle/Quorvelle Pro.json");
    App app(QV_TRACED_EXECUTABLE);
    std::string errors;
    const std::string line = "UpdateChecker: no service configured, no version check";
    EXPECT_TRUE(test::spinUntil(
        [&] {
            errors += app.process().readAllStandardError().toStdString();
            return errors.find(line) != std::string::npos;
        },
        30000))
        << errors;
    EXPECT_EQ(service.requests().size(), 1u);
}

TEST_F(ExecutableTest, LaunchStepsRunInOrderAndTheLogsStartAfresh) {
    enableLogging();
    fs::create_directories(logsDir());
    std::ofstream(logsDir() + "/diagnostic_pro.log") << "earlier run\n";
    std::ofstream(logsDir() + "/sync_debug_pro.log") << "earlier run\n";

    // Work folders of earlier learns: one left two hours ago, one from ten minutes ago.
    const std::string cache = home() + "/.cache/Quorvelle Pro";
    const std::string leftover = cache + "/quorvelle_learn_0B1C2D3E-4F50-4162-8374-8596A7B8C9D0";
    const std::string recent = cache + "/quorvelle_learn_1A2B3C4D-5E6F-4A7B-8C9D-0E1F2A3B4C5D";
    for (const auto& folder : {leftover, recent}) fs::create_directories(folder);
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(leftover, now - std::chrono::hours(2));
    fs::last_write_time(recent, now - std::chrono::minutes(10));

    App app(QV_TRACED_EXECUTABLE);
    ASSERT_TRUE(app.waitForLine("step activate"));
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::exists(recent));
    const std::vector<std::string> expected = {"ignore SIGPIPE",
                                               "single instance",
                                               "termination signals",
                                               "shared",
                                               "model",
                                               "warm-up",
                                               "log reset",
                                               "leftover sweep",
                                               "session header",
                                               "socket server",
                                               "learning overlay",
                                               "windows",
                                               "model subscriptions",
                                               "crash-report scans",
                                               "version check",
                                               "activate"};
    EXPECT_EQ(app.steps(), expected);
    EXPECT_TRUE(socketAppears());
    EXPECT_TRUE(socketServes());

    // The pop-out subscription's first value, on the event loop's first turns after the launch:
    // the one line of the synchronisation log but for those of the console's live preview,
    // which comes up with the window, and the console's comings back: on the display the tests
    // share, another test's window can take the keyboard and give it back.
    const std::string popoutLine = "video window isVideoPoppedOut=false\n";
    const auto syncLog = [&] {
        std::istringstream lines(
            withoutConsolePreviewLines(test::readFile(logsDir() + "/sync_debug_pro.log")));
        std::string kept;
        for (std::string line; std::getline(lines, line);)
            if (!line.ends_with("] console window REOPENED/front (isPlaying=false)"))
                kept += line + '\n';
        return kept;
    };
    for (int i = 0; i < 200 && !syncLog().ends_with(popoutLine); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string sync = syncLog();
    EXPECT_TRUE(sync.ends_with(popoutLine)) << sync;
    // Without a MIDI sequencer (as in containers) the missing port is said once, after the
    // reset, so that it survives it.
    const bool sequencer = fs::exists("/dev/snd/seq");
    const std::string midiLine = "] MIDI: no port \"Quorvelle Pro\" (";
    EXPECT_EQ(sync.find(midiLine) != std::string::npos, !sequencer) << sync;
    // What the scheduler granted the threads, whatever it was.
    EXPECT_NE(sync.find("] scheduling: nice "), std::string::npos) << sync;
    EXPECT_EQ(std::count(sync.begin(), sync.end(), '\n'), sequencer ? 2 : 3) << sync;
    const std::string diagnostic = test::readFile(logsDir() + "/diagnostic_pro.log");
    EXPECT_EQ(std::count(diagnostic.begin(), diagnostic.end(), '\n'), 1) << diagnostic;
    EXPECT_NE(diagnostic.find("[+     0ms | Δ     0ms] lancement de l'application | "),
              std::string::npos)
        << diagnostic;
    const std::string scrub = test::readFile(logsDir() + "/scrub_diag_pro.log");
    EXPECT_NE(scrub.find(" ──── SESSION Quorvelle Pro " QV_PROJECT_VERSION " | "),
              std::string::npos)
        << scrub;
    EXPECT_NE(scrub.find(" | Pro Tools non détecté ────\n"), std::string::npos) << scrub;
    EXPECT_NE(scrub.find(" BOUNCE : 1 dossier(s) résiduel(s) supprimé(s) au démarrage\n"),
              std::string::npos)
        << scrub;

    ::kill(app.pid(), SIGTERM);
    ASSERT_TRUE(app.finished());
    EXPECT_TRUE(app.exitedCleanly());
    EXPECT_EQ(app.steps().back(), "terminate");
}

TEST_F(ExecutableTest, WithLoggingOffTheLaunchCreatesNoLog) {
    App app(QV_TRACED_EXECUTABLE);
    ASSERT_TRUE(app.waitForLine("step activate"));
    EXPECT_FALSE(fs::exists(logsDir()));
    ::kill(app.pid(), SIGTERM);
    ASSERT_TRUE(app.finished());
}

TEST_F(ExecutableTest, TerminationSignalsRemoveTheSockets) {
    for (int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signalNumber));
        App app(QV_TRACED_EXECUTABLE);
        ASSERT_TRUE(app.waitForLine("step activate"));
        ASSERT_TRUE(socketAppears());
        ASSERT_TRUE(fs::exists(activationSocket()));
        ::kill(app.pid(), signalNumber);
        ASSERT_TRUE(app.finished());
        EXPECT_TRUE(app.exitedCleanly());
        EXPECT_EQ(app.steps().back(), "terminate");
        EXPECT_FALSE(fs::exists(socketFile()));
        EXPECT_FALSE(fs::exists(activationSocket()));
    }
}

TEST_F(ExecutableTest, TheRunningCopyNotesItsProgramBesideTheSocketForThePlugin) {
    const std::string note = home() + "/.local/share/Quorvelle/quorvelle-pro.path";
    fs::remove(note);
    App app(QV_TRACED_EXECUTABLE);
    ASSERT_TRUE(app.waitForLine("step activate"));
    EXPECT_EQ(test::readFile(note), fs::canonical(QV_TRACED_EXECUTABLE).string() + "\n");
    struct stat st {};
    ASSERT_EQ(::stat(note.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::kill(app.pid(), SIGTERM);
    ASSERT_TRUE(app.finished());
}

TEST_F(ExecutableTest, ASecondLaunchTouchesNothingAndActivatesTheFirst) {
    enableLogging();
    App first(QV_TRACED_EXECUTABLE);
    ASSERT_TRUE(first.waitForLine("step activate"));
    ASSERT_TRUE(socketAppears());
    // The lines of the launch's first turns of the event loop: the pop-out subscription's, and
    // the console it brings forward.
    const std::string shown = "SHOW UI : console remontée (visible=true, réduite=false)\n";
    ASSERT_TRUE(waitForText(logsDir() + "/sync_debug_pro.log", "video window isVideoPoppedOut="));
    ASSERT_TRUE(waitForText(logsDir() + "/scrub_diag_pro.log", shown));

    // What the running copy has made since: its logs, and the work folder of a bounce that has
    // been running for two hours (a leftover sweep would take it for an old one).
    const std::vector<std::string> logs = {logsDir() + "/diagnostic_pro.log",
                                           logsDir() + "/sync_debug_pro.log",
                                           logsDir() + "/scrub_diag_pro.log"};
    for (const auto& log : logs) std::ofstream(log, std::ios::app) << "running copy's line\n";
    std::vector<std::string> before;
    for (const auto& log : logs) before.push_back(test::readFile(log));
    const std::string bounce =
        home() + "/.cache/Quorvelle Pro/quorvelle_learn_6F1C2D0E-3B4A-4C5D-8E9F-0A1B2C3D4E5F";
    fs::create_directories(bounce);
    std::ofstream(bounce + "/bounce.wav") << "RIFF";
    const auto twoHoursAgo = fs::file_time_type::clock::now() - std::chrono::hours(2);
    fs::last_write_time(bounce, twoHoursAgo);

    App second(QV_TRACED_EXECUTABLE);
    ASSERT_TRUE(second.finished());
    EXPECT_TRUE(second.exitedCleanly());
    EXPECT_EQ(second.steps(), (std::vector<std::string>{"ignore SIGPIPE", "hand over"}));
    EXPECT_TRUE(first.waitForLine("step activation request"));

    // The running copy brings its console forward, with its line; nothing else is written but
    // the lines of its console preview, which may go on. The console may become the active
    // window again (the first launch's Getting Started window may have had the focus), which
    // the synchronisation log notes as a coming back.
    EXPECT_TRUE(waitForText(logs[2], shown, 2));
    EXPECT_EQ(withoutConsolePreviewLines(test::readFile(logs[0])), withoutConsolePreviewLines(before[0]));
    const std::string syncBefore = withoutConsolePreviewLines(before[1]);
    const std::string sync = withoutConsolePreviewLines(test::readFile(logs[1]));
    ASSERT_TRUE(sync.starts_with(syncBefore)) << sync;
    std::istringstream added(sync.substr(syncBefore.size()));
    for (std::string line; std::getline(added, line);)
        EXPECT_TRUE(line.ends_with("] console window REOPENED/front (isPlaying=false)")) << line;
    const std::string scrubBefore = withoutConsolePreviewLines(before[2]);
    const std::string scrub = withoutConsolePreviewLines(test::readFile(logs[2]));
    ASSERT_TRUE(scrub.starts_with(scrubBefore)) << scrub;
    EXPECT_TRUE(scrub.substr(scrubBefore.size()).ends_with(" " + shown)) << scrub;
    EXPECT_EQ(std::count(scrub.begin() + scrubBefore.size(), scrub.end(), '\n'), 1) << scrub;
    EXPECT_TRUE(fs::exists(bounce + "/bounce.wav"));
    EXPECT_EQ(fs::last_write_time(bounce), twoHoursAgo);
    EXPECT_TRUE(socketServes());
    EXPECT_EQ(first.process().state(), QProcess::Running);

    ::kill(first.pid(), SIGTERM);
    ASSERT_TRUE(first.finished());
}

TEST_F(ExecutableTest, FiftyDoubleLaunchesLeaveOneSurvivorServingTheSocket) {
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto a = std::make_unique<App>(QV_APP_EXECUTABLE);
        auto b = std::make_unique<App>(QV_APP_EXECUTABLE);
        auto running = [](App& app) { return app.process().state() != QProcess::NotRunning; };
        ASSERT_TRUE(
            test::spinUntil([&] { return !running(*a) || !running(*b); }, kAppPatienceMs));
        App& loser = running(*a) ? *b : *a;
        App& survivor = running(*a) ? *a : *b;
        EXPECT_TRUE(loser.exitedCleanly());
        ASSERT_TRUE(socketAppears());
        EXPECT_TRUE(socketServes());
        EXPECT_TRUE(running(survivor));
        ::kill(survivor.pid(), SIGTERM);
        // The signal is taken once the launch has built the windows and started the console's
        // preview, which the socket comes before: on a loaded machine that may take a while.
        ASSERT_TRUE(survivor.finished());
        EXPECT_TRUE(survivor.exitedCleanly());
        EXPECT_FALSE(fs::exists(socketFile()));
    }
}

// The process of process group `group` that runs `executable`; 0 when there is none.
pid_t processOf(const std::string& executable, pid_t group) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        std::error_code error;
        if (fs::read_symlink(entry.path() / "exe", error) == fs::path(executable) &&
            ::getpgid(pid) == group)
            return pid;
    }
    return 0;
}

// Started on X11 where no display can be opened (none set, or one that does not answer), or on a
// display platform that Qt cannot start: one line that says so, status 1, and no crash report
// for the next launch to offer.
TEST_F(ExecutableTest, WithoutADisplayTheLaunchStopsWithOneLineAndNoCrashReport) {
    const std::string reports = home() + "/.local/state/Quorvelle Pro/crash-reports";
    const auto reportCount = [&] {
        std::error_code error;
        int count = 0;
        for (const auto& entry : fs::directory_iterator(reports, error))
            if (entry.path().extension() == ".ips") ++count;
        return count;
    };
    const int before = reportCount();
    struct Case {
        const char* what;
        const char* platform;
        const char* display;  // nullptr: unset
        const char* line;
    };
    const Case cases[] = {
        {"DISPLAY unset", "xcb", nullptr,
         "Quorvelle Pro: cannot open the X display (DISPLAY is unset); start it within a desktop "
         "session, or with scripts/run on a virtual one."},
        {"a display nobody serves", "xcb", ":4077",
         "Quorvelle Pro: cannot open the X display \":4077\"; start it within a desktop "
         "session, or with scripts/run on a virtual one."},
        // An empty choice is no choice: X11, as without the variable.
        {"QT_QPA_PLATFORM empty, DISPLAY unset", "", nullptr,
         "Quorvelle Pro: cannot open the X display (DISPLAY is unset); start it within a desktop "
         "session, or with scripts/run on a virtual one."},
        {"a platform without a plug-in", "wayland", ":4077",
         "Quorvelle Pro: cannot start on the display platform \"wayland\" (QT_QPA_PLATFORM): Qt "
         "has no working plug-in for it here; unset QT_QPA_PLATFORM to start on X11."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", c.platform);
        env.remove("WAYLAND_DISPLAY");
        env.remove("DISPLAY");
        if (c.display) env.insert("DISPLAY", c.display);
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtimeDir()));
        app.setProcessEnvironment(env);
        app.start(QV_APP_EXECUTABLE, {});
        ASSERT_TRUE(app.waitForFinished(kAppPatienceMs));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 1);
        EXPECT_EQ(app.readAllStandardError().toStdString(), std::string(c.line) + "\n");
        EXPECT_EQ(reportCount(), before);
    }
}

TEST_F(ExecutableTest, RunScriptWithoutADisplaySaysSoAndStartsOnAVirtualOne) {
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtimeDir()));
    env.insert("QV_BUILD_DIR", QV_BUILD_DIR);
    env.insert("QV_RUN_PREBUILT", "1");
    run.setProcessEnvironment(env);
    // A process group of its own, so the virtual display and the application end together.
    run.setChildProcessModifier([] { ::setpgid(0, 0); });
    run.start(QV_SOURCE_DIR "/scripts/run", {});
    ASSERT_TRUE(run.waitForStarted());
    ASSERT_TRUE(test::spinUntil([&] { return run.canReadLine(); }, 60000));
    EXPECT_EQ(run.readLine().toStdString(),
              "No display (DISPLAY and WAYLAND_DISPLAY are unset): starting Quorvelle Pro on a "
              "virtual display with xvfb-run.\n");
    // A virtual display and a sanitizer build on a loaded machine take their time.
    EXPECT_TRUE(socketAppears(120000));
    EXPECT_TRUE(socketServes());
    // The application ends first (the virtual display's end would cut it off), then xvfb-run.
    const pid_t app = processOf(QV_APP_EXECUTABLE, pid_t(run.processId()));
    ASSERT_GT(app, 0);
    ::kill(app, SIGTERM);
    // The signal is taken once the launch has built the windows, which on a loaded machine's
    // virtual display may take a while.
    EXPECT_TRUE(test::spinUntil([&] { return run.state() == QProcess::NotRunning; }, 60000));
    EXPECT_FALSE(fs::exists(socketFile()));
    if (run.state() != QProcess::NotRunning) ::kill(-pid_t(run.processId()), SIGKILL);
}

// The running application, as its plug-ins meet it: serving the socket, logging on. Offscreen
// by default; QV_RUNNING_APP_PLATFORM=xcb runs it on the display (scripts/with-display, the ctest
// entry RunningAppLinkOnTheDisplay), where its windows draw their first frames with the machine's
// OpenGL while the first plug-ins connect.
class RunningAppLinkTest : public ExecutableTest {
protected:
    void SetUp() override {
        ExecutableTest::SetUp();
        enableLogging();
        app_ = std::make_unique<App>(QV_APP_EXECUTABLE, QStringList{}, platform());
        // No probe connection: the server takes the first connection it records for the master,
        // and a probe whose close it has not yet read would hold that place when the first
        // plug-in speaks (its cache line ignored). The first plug-in's welcome shows it serves.
        ASSERT_TRUE(socketAppears());
    }
    void TearDown() override {
        if (!app_) return;
        ::kill(app_->pid(), SIGTERM);
        app_->finished();
    }

    // A connected plug-in that has had its welcome and said which track it is on (the first one
    // waits while the socket is bound but not yet listening).
    std::unique_ptr<test::TestPeer> plugIn(const std::string& track) {
        auto plugin = test::TestPeer::connectTo(socketFile(), std::chrono::seconds(5));
        if (!plugin) return plugin;
        EXPECT_TRUE(plugin->lineWhere(
            [](const std::string& text) { return text.starts_with(R"({"type":"welcome")"); }));
        EXPECT_TRUE(plugin->sendLine(R"({"type":"hello","track":")" + track + R"("})"));
        return plugin;
    }

    std::string scrubLog() { return test::readFile(logsDir() + "/scrub_diag_pro.log"); }

    // Why a plug-in's write failed: whether the application ended (and how, with the end of its
    // error output), else the link's lines of its synchronisation log (a cut connection says
    // why there).
    std::string whyTheLinkEnded() {
        if (app_->finished(500)) {
            QProcess& process = app_->process();
            const bool crashed = process.exitStatus() == QProcess::CrashExit;
            return std::string("the application ended (") + (crashed ? "crashed" : "exited") +
                   ", code " + std::to_string(process.exitCode()) +
                   "); its error output ends:\n" +
                   process.readAllStandardError().right(4000).toStdString();
        }
        std::istringstream log(test::readFile(logsDir() + "/sync_debug_pro.log"));
        std::string linkLines;
        for (std::string line; std::getline(log, line);)
            if (line.find("IPC") != std::string::npos) linkLines += line + '\n';
        return "the application runs; its link's log lines:\n" + linkLines;
    }

    virtual QString platform() const {
        const char* platform = std::getenv("QV_RUNNING_APP_PLATFORM");
        return QString::fromUtf8(platform ? platform : "offscreen");
    }

    std::unique_ptr<App> app_;
};

TEST_F(RunningAppLinkTest, ASegmentTheMasterSentOnConnectingIsStoredInAPlugInThatComesLater) {
    auto master = plugIn("Dialogue");
    ASSERT_TRUE(master);
    ASSERT_TRUE(master->sendLine(R"({"type":"cache","rate":100.0000,"start":2.5000,"band":1,)"
                                 R"("samples":[0.1000,0.2500,0.5000,0.7500,0.9000]})"));
    // The application has taken the segment in before the second plug-in comes.
    ASSERT_TRUE(waitForText(logsDir() + "/scrub_diag_pro.log", "CACHE WAVEFORM reçu"))
        << scrubLog();
    auto later = plugIn("Music");
    ASSERT_TRUE(later);
    const auto stored = later->lineWhere(
        [](const std::string& text) { return text.starts_with(R"({"type":"store_waveform")"); },
        std::chrono::seconds(10));
    ASSERT_TRUE(stored) << scrubLog();
    EXPECT_EQ(*stored, R"({"type":"store_waveform","band":1,"start":2.5,)"
                       R"("samples":[0.1000,0.2500,0.5000,0.7500,0.9000]})");
}

TEST_F(RunningAppLinkTest, ATimecodeBoxLineJustUnderTheSizeLimitIsAnswered) {
    auto plugin = plugIn("Dialogue");
    ASSERT_TRUE(plugin);
    // A line of the limit's size less a few bytes, line feed included: the padding is a member
    // that no reader knows.
    const size_t limit = 16 * 1024 * 1024;
    const std::string head =
        R"({"type":"tc_settings","on":true,"x":0.31,"y":0.8,"size":0.1,"bg":0.4,"pad":")";
    const std::string tail = R"("})";
    std::string line = head;
    line.append(limit - 64 - head.size() - tail.size(), 'p');
    line += tail;
    ASSERT_TRUE(plugin->sendLine(line));
    // The box's new place in the session's copy (earlier lines may carry the old one). The model
    // answers from the main thread, which may still be opening the console (seconds under the
    // address sanitizer on a loaded machine).
    const auto answer = plugin->lineWhere(
        [](const std::string& text) {
            return text.starts_with(R"({"type":"set_tc_settings")") &&
                   text.find(R"("x":0.31,)") != std::string::npos;
        },
        std::chrono::seconds(20));
    ASSERT_TRUE(answer) << "no answer within 20 s; connection "
                        << (plugin->stillOpen() ? "kept" : "closed") << "\n"
                        << withoutConsolePreviewLines(
                               test::readFile(logsDir() + "/sync_debug_pro.log"));
    EXPECT_EQ(*answer,
              R"({"type":"set_tc_settings","on":true,"x":0.31,"y":0.8,"size":0.1,"bg":0.4})");
}

// A placed reel on a stopped transport shows one picture: once it is drawn the console composes
// nothing more, whatever the plug-in repeats, until something the picture shows changes.
TEST_F(RunningAppLinkTest, AStoppedReelIsComposedAgainOnlyWhenWhatItShowsChanges) {
    const char* platform = std::getenv("QV_RUNNING_APP_PLATFORM");
    if (!platform || std::string(platform) != "xcb") {
        GTEST_SKIP() << "the preview draws on the display (RunningAppLinkOnTheDisplay)";
    }
    auto plugin = plugIn("Dialogue");
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin->sendLine(R"({"type":"session_rate","base":25,"drop":0,"pull":0})"));
    ASSERT_TRUE(plugin->sendLine(R"({"type":"restore_reels","reels":[{"path":")" +
                                 test::fixturePath("h264_720p_25.mp4") +
                                 R"(","startSeconds":0.0,"durationSeconds":2.0}]})"));
    double position = 1.0;
    const auto stoppedAt = [&] {
        return R"({"type":"pos","time":)" + std::to_string(position) +
               R"(,"playing":false,"editOrigin":0.0,"rate":1.0,"wind":-1,"looping":false})";
    };
    // The console's composition counts, one per 2 s summary, in order.
    const auto counts = [] {
        std::vector<int> result;
        std::istringstream log(test::readFile(logsDir() + "/sync_debug_pro.log"));
        const std::string mark = "COMPOSITION[console] ";
        const std::string field = "composees=";
        for (std::string line; std::getline(log, line);) {
            const size_t at = line.find(mark);
            const size_t value = line.find(field, at);
            if (at == std::string::npos || value == std::string::npos) continue;
            result.push_back(std::atoi(line.c_str() + value + field.size()));
        }
        return result;
    };
    // Repeats the stopped position 20 times a second until `done` holds for the summaries
    // written from `from` on (or 60 s pass).
    const auto repeatUntil = [&](size_t from, const std::function<bool(const std::vector<int>&)>&
                                                  done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            plugin->sendLine(stoppedAt());
            plugin->arrivedLines();
            const std::vector<int> all = counts();
            if (all.size() > from && done(std::vector<int>(all.begin() + long(from), all.end()))) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    // Settled: two summaries in a row without a composition (the second spans 2 s after the
    // last picture was drawn).
    const auto settled = [](const std::vector<int>& since) {
        for (size_t i = 1; i < since.size(); ++i) {
            if (since[i - 1] == 0 && since[i] == 0) return true;
        }
        return false;
    };
    ASSERT_TRUE(waitForText(logsDir() + "/scrub_diag_pro.log", "previewCompositor créé"))
        << "the reel was not placed\n" << scrubLog();
    ASSERT_TRUE(repeatUntil(0, settled)) << ::testing::PrintToString(counts());

    // The DAW rolls from the stop position for half a second and stops there.
    const auto rollHalfASecond = [&] {
        for (int i = 0; i <= 10; ++i) {
            plugin->sendLine(R"({"type":"pos","time":)" + std::to_string(position + i * 0.05) +
                             R"(,"playing":true,"editOrigin":0.0,"rate":1.0,"wind":-1,)"
                             R"("looping":false})");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        position += 0.5;
    };
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"band look",
         [&] {
             plugin->sendLine(
                 R"({"type":"band_settings","band":1,"label":"Dialogue","r":0.9,"g":0.2,)"
                 R"("b":0.1,"a":1.0,"height":0.3,"vpos":0.7,"gain":1.0,"source":"",)"
                 R"("expanded":true})");
         }},
        {"timecode box",
         [&] {
             plugin->sendLine(
                 R"({"type":"tc_settings","on":true,"x":0.5,"y":0.15,"size":0.1,"bg":0.4})");
         }},
        {"position", rollHalfASecond},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const size_t from = counts().size();
        change.apply();
        ASSERT_TRUE(repeatUntil(from, [](const std::vector<int>& since) {
            return std::any_of(since.begin(), since.end(), [](int n) { return n > 0; });
        })) << "nothing composed for the change: " << ::testing::PrintToString(counts());
        ASSERT_TRUE(repeatUntil(counts().size() - 1, settled))
            << ::testing::PrintToString(counts());
    }
}

// The running application on the display while another program takes the clipboard and never
// answers (it hangs, is busy, or quit before answering): a plug-in rolls and the main thread,
// through which every position passes, keeps answering, and the preview keeps drawing.
class RunningAppBesideASilentClipboardTest : public RunningAppLinkTest {
protected:
    void SetUp() override {
        // The owner holds the display's clipboard for seconds: a paste beside it would wait.
        if (!std::getenv("QV_DISPLAY_OF_ITS_OWN"))
            GTEST_SKIP() << "runs on a display of its own (the ctest entry "
                            "RunningAppBesideASilentClipboard)";
        RunningAppLinkTest::SetUp();
    }
    QString platform() const override { return QStringLiteral("xcb"); }
};

// One preview cadence line (one is written every 2 s of drawing): the "N.Ns" it spans and its
// longest wait between two pictures presented ("RETARDES=n (max N.Nms)").
struct CadenceLine {
    double span = 0;
    double longestGapMs = 0;
};

std::vector<CadenceLine> cadenceLines(const std::string& log) {
    std::vector<CadenceLine> found;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("CADENCE[");
        if (at == std::string::npos) continue;
        const size_t close = line.find("] ", at);
        if (close == std::string::npos) continue;
        CadenceLine cadence{std::atof(line.c_str() + close + 2)};
        const size_t late = line.find("RETARDES=", close);
        const size_t max = late == std::string::npos ? late : line.find("(max ", late);
        if (max != std::string::npos) cadence.longestGapMs = std::atof(line.c_str() + max + 5);
        found.push_back(cadence);
    }
    return found;
}

TEST_F(RunningAppBesideASilentClipboardTest, TheMainThreadKeepsAnsweringAndThePreviewDrawing) {
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    auto plugin = plugIn("Dialogue");
    ASSERT_TRUE(plugin);
    // The timecode on the preview: each frame's picture changes, so the preview draws on.
    auto tcSettings = [](int k) {
        return R"({"type":"tc_settings","on":true,"x":0.)" + std::to_string(200 + k) +
               R"(,"y":0.8,"size":0.1,"bg":0.4})";
    };
    ASSERT_TRUE(plugin->sendLine(tcSettings(0)));
    // The first answer once the console is open (seconds on a loaded machine).
    ASSERT_TRUE(plugin->lineWhere(
        [](const std::string& text) { return text.starts_with(R"({"type":"set_tc_settings")"); },
        std::chrono::seconds(30)));

    const std::string syncLog = logsDir() + "/sync_debug_pro.log";
    test::SilentClipboardOwner owner;
    const Clock::time_point start = Clock::now();
    // The roll's first seconds are not counted: on a loaded machine the windows' first frames
    // with the software renderer hold the main thread for seconds (the render loop waits for
    // its render thread). The count starts once the preview draws and the answers come steadily:
    // ten in a row each within 300 ms of the one before.
    const Clock::duration warmUpLimit = std::chrono::seconds(60);
    const Clock::duration counted = milliseconds(8000);
    std::optional<Clock::time_point> taken;
    Clock::time_point lastAnswer = start;
    Clock::duration longestGap{};
    Clock::duration gapEnd{};
    size_t logBefore = 0;
    int answers = 0;
    int steady = 0;
    // Rolls: a position every 20 ms, a timecode setting every 100 ms that the main thread
    // answers; after the warm-up the clipboard changes owner and the answers are timed.
    for (int k = 1; !taken || Clock::now() - *taken < counted; ++k) {
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        ASSERT_TRUE(plugin->sendLine(R"({"type":"pos","time":)" + std::to_string(10 + seconds) +
                                     R"(,"playing":true,"editOrigin":0.0,"rate":1.0})"))
            << whyTheLinkEnded();
        if (k % 5 == 0) {
            ASSERT_TRUE(plugin->sendLine(tcSettings(k / 5 % 700))) << whyTheLinkEnded();
        }
        for (const std::string& line : plugin->arrivedLines()) {
            if (!line.starts_with(R"({"type":"set_tc_settings")")) continue;
            const Clock::time_point now = Clock::now();
            steady = now - lastAnswer < milliseconds(300) ? steady + 1 : 0;
            if (taken) {
                if (now - lastAnswer > longestGap) gapEnd = now - *taken;
                longestGap = std::max(longestGap, now - lastAnswer);
                ++answers;
            }
            lastAnswer = now;
        }
        if (!taken && steady >= 10 &&
            test::readFile(syncLog).find("CADENCE[") != std::string::npos) {
            logBefore = test::readFile(syncLog).size();
            ASSERT_TRUE(owner.take()) << "no CLIPBOARD owner on the display";
            taken = lastAnswer = Clock::now();
        }
        ASSERT_TRUE(taken || Clock::now() - start < warmUpLimit)
            << "the preview did not draw or the main thread did not answer steadily within "
               "60 s of rolling";
        std::this_thread::sleep_for(milliseconds(20));
    }
    longestGap = std::max(longestGap, Clock::now() - lastAnswer);
    const auto gapMs = std::chrono::duration_cast<milliseconds>(longestGap).count();
    const std::string drawn = test::readFile(syncLog).substr(logBefore);
    EXPECT_GT(answers, 40);
    // Qt's X clipboard waits 5 s for an owner's answer; a loaded machine's longest pause of
    // the main thread stays under a second.
    EXPECT_LT(gapMs, 2000) << "the main thread answered nothing for " << gapMs << " ms";
    const std::vector<CadenceLine> cadences = cadenceLines(drawn);
    std::printf(
        "longest wait for the main thread's answer %lld ms, ending %lld ms after the "
        "clipboard changed owner; preview cadence lines (span, longest presentation gap)",
        static_cast<long long>(gapMs),
        static_cast<long long>(std::chrono::duration_cast<milliseconds>(gapEnd).count()));
    for (const CadenceLine& c : cadences) std::printf(" %.1f s %.0f ms,", c.span, c.longestGapMs);
    std::printf("\n");
    std::fflush(stdout);
    EXPECT_GE(cadences.size(), 2u) << drawn.substr(0, 4000);
    for (const CadenceLine& c : cadences)
        EXPECT_LT(c.span, 4.0) << "the preview's cadence line spans " << c.span << " s";
}

// The running application beside a peer that floods its socket with positions. Not part of the
// run on the display: it is about the main thread's and the memory's cost, not the windows.
class AppLinkFloodTest : public RunningAppLinkTest {};

// An instrumented build's application answers slower, keeps freed memory in the sanitizer's
// quarantine and can take seconds to end: there the flood's bounds are looser and its memory is
// not measured.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kInstrumented = true;
#else
constexpr bool kInstrumented = false;
#endif
constexpr auto kAnswerPatience = std::chrono::milliseconds(kInstrumented ? 5000 : 1000);
constexpr int kEndAfterTermMs = kInstrumented ? kAppPatienceMs : 2000;

// Resident memory of a process in kB, or -1.
long residentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    }
    return -1;
}

// One line of the flood: positions that play and stop now and then, and in the mixed half every
// other line is malformed in one of the ways a broken peer writes them.
std::string floodLine(long index, bool mixed) {
    static const char* const kMalformed[] = {
        "not json",
        R"({"type":"pos","time":"12","playing":true})",
        R"({"type":"pos","time":1e999,"playing":true})",
        R"({"type":"pos","time":3.5,"playing":"yes"})",
        R"({"type":"pos","time":3.5,"playing":true,"rate":1e300})",
        R"({"type":"pos","time":)",
        R"({"type":["pos"],"time":1})",
        "\xFF\xFE{\"type\":\"pos\"}",
        R"({"type":"state","state":false})",
        R"({"type":"no_such_type"})",
    };
    if (mixed && index % 2 == 1) return kMalformed[(index / 2) % std::size(kMalformed)];
    const double seconds = double(index) / 10000.0;
    // A stop of a tenth of a second every two seconds.
    const bool playing = index % 20000 >= 1000;
    char line[128];
    std::snprintf(line, sizeof line,
                  R"({"type":"pos","time":%.4f,"playing":%s,"editOrigin":0.0,"rate":1.0})",
                  100.0 + seconds, playing ? "true" : "false");
    return line;
}

TEST_F(AppLinkFloodTest, AnHonestPeerIsAnsweredThroughAFloodOfPositionsThatCostsNothingLasting) {
    using Clock = std::chrono::steady_clock;
    // The flooder speaks first: its positions are the master's, which reach the main thread.
    auto flooder = plugIn("Flood");
    ASSERT_TRUE(flooder);
    ASSERT_TRUE(flooder->sendLine(R"({"type":"pos","time":100.0,"playing":false})"));
    auto honest = plugIn("Honest");
    ASSERT_TRUE(honest);

    // A request of the honest peer: a new place for the timecode box, answered with the
    // session's copy from the main thread. Answers how long the answer took, or nothing.
    int requests = 0;
    const auto ask = [&](std::chrono::milliseconds patience) -> std::optional<double> {
        ++requests;
        const double x = 0.1 + 0.001 * (requests % 800);
        char line[128];
        std::snprintf(line, sizeof line,
                      R"({"type":"tc_settings","on":true,"x":%.3f,"y":0.8,"size":0.1,"bg":0.4})",
                      x);
        const auto sent = Clock::now();
        if (!honest->sendLine(line)) return std::nullopt;
        const auto answer = honest->lineWhere(
            [x](const std::string& text) {
                if (!text.starts_with(R"({"type":"set_tc_settings")")) return false;
                const size_t at = text.find(R"("x":)");
                return at != std::string::npos &&
                       std::abs(std::strtod(text.c_str() + at + 4, nullptr) - x) < 1e-9;
            },
            patience);
        if (!answer) return std::nullopt;
        return std::chrono::duration<double>(Clock::now() - sent).count();
    };

    // The main thread may still be opening the console at first.
    ASSERT_TRUE(ask(std::chrono::seconds(20)));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(ask(std::chrono::seconds(5)));
    // Where it was: after the flooder has played and stopped once at a plug-in's usual pace (the
    // first play sets up what every later one uses) and the launch's own growth has settled.
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(flooder->sendLine(std::string(R"({"type":"pos","time":)") +
                                      std::to_string(50.0 + i / 100.0) + R"(,"playing":)" +
                                      (i >= 50 && i < 250 ? "true" : "false") + "}"));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    long rssBefore = residentKb(app_->pid());
    for (int i = 0; i < 30; ++i) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        flooder->arrivedLines();
        const long now = residentKb(app_->pid());
        const bool settled = std::abs(now - rssBefore) < rssBefore / 200;
        rssBefore = now;
        if (settled) break;
    }
    ASSERT_GT(rssBefore, 0);

    // 10,000 lines a second for 10 s, in slices of a hundred every 10 ms; the second half mixed.
    // The flooder takes what the application writes to it, as a plug-in does.
    std::atomic<bool> flooding{true};
    std::atomic<long> sent{0};
    std::thread flood([&] {
        const auto start = Clock::now();
        for (long slice = 0; slice < 1000; ++slice) {
            std::string bytes;
            for (long i = slice * 100; i < slice * 100 + 100; ++i) {
                bytes += floodLine(i, slice >= 500);
                bytes += '\n';
            }
            if (!flooder->send(bytes)) break;
            sent += 100;
            flooder->arrivedLines();
            std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * (slice + 1)));
        }
        flooding = false;
    });
    double slowest = 0;
    int answered = 0;
    int unanswered = 0;
    while (flooding) {
        const auto latency = ask(kAnswerPatience);
        if (latency) {
            ++answered;
            slowest = std::max(slowest, *latency);
        } else {
            ++unanswered;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    flood.join();
    EXPECT_EQ(sent.load(), 100'000) << "the flooder could not write its lines";
    EXPECT_EQ(unanswered, 0) << answered << " answered in time, slowest " << slowest << " s";
    EXPECT_GE(answered, 20);
    EXPECT_TRUE(flooder->stillOpen()) << "a well-behaved fast peer is not cut";
    const auto after = ask(kAnswerPatience);
    EXPECT_TRUE(after) << "no answer in time after the flood";

    // What the flood took is given back within a few seconds.
    long rssAfter = residentKb(app_->pid());
    for (int i = 0; i < 100 && rssAfter > rssBefore * 11 / 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        rssAfter = residentKb(app_->pid());
    }
    if (!kInstrumented) {
        EXPECT_LE(rssAfter, rssBefore * 11 / 10)
            << "resident " << rssBefore << " kB before the flood";
    }

    const auto termAt = Clock::now();
    ::kill(app_->pid(), SIGTERM);
    EXPECT_TRUE(app_->finished(kEndAfterTermMs)) << "still running after SIGTERM";
    const double endSeconds = std::chrono::duration<double>(Clock::now() - termAt).count();
    std::printf(
        "flood: %d answers, slowest %.3f s; resident %ld -> %ld kB; ended %.3f s after "
        "SIGTERM\n",
        answered, slowest, rssBefore, rssAfter, endSeconds);
    if (app_->process().state() != QProcess::NotRunning) return;  // TearDown ends it
    app_.reset();
}

}  // namespace
}  // namespace qv
