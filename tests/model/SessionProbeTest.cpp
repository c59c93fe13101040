// The session probe: window titles through the simulated accessibility layer, the scripting
// client's answer, and the session query run against the stand-in client with its faults.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/model/BoundedProcess.h"
#include "app/model/ProToolsSessionProbe.h"
#include "app/model/PtslClient.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/VirtualClock.h"
#include "platform/accessibility/SimulatedAccessibility.h"
#include "tests/support/TempHome.h"
#include "tests/model/QtTestApp.h"

namespace qv {
namespace {

using Sighting = ProToolsSessionProbe::Sighting;
using Titles = std::vector<std::optional<std::string>>;
using End = ProcessOutcome::End;
using namespace std::chrono_literals;

const std::string kProTools(ax::kProToolsBundleIdentifier);

TEST(SessionProbeSightTest, WindowTitlesGiveTheVerdict) {
    struct Case {
        const char* name;
        std::function<void(ax::SimulatedAccessibility&)> describe;
        Sighting expected;
    };
    // Returns a function that keeps its own copy of the titles, because the cases are called after
    // this call is over. The 20 given to launch is what setWindows uses to find the application.
    auto proToolsWith = [](Titles titles) {
        return [titles](ax::SimulatedAccessibility& ax) {
            ax.launch(kProTools, 20);
            ax.setWindows(20, titles);
        };
    };
    // A title counts when it starts with "Edit: " or "Mix: ", and the first such window decides,
    // so "Mix: B" before "Edit: A" gives B. What follows the prefix is the name as it stands, with
    // its spaces or even empty. The prefix is exact: "Edit:A" lacks the space and "edit: A" the
    // capital. An empty window list is an answer, noSession, whereas a list that cannot be read
    // gives unavailable.
    const std::vector<Case> cases{
        {"edit window", proToolsWith({"Edit: Reel 1"}), Sighting::session("Reel 1")},
        {"mix window", proToolsWith({"Mix: Reel 2"}), Sighting::session("Reel 2")},
        {"first matching window in order", proToolsWith({"Mix: B", "Edit: A"}),
         Sighting::session("B")},
        {"untitled windows skipped", proToolsWith({std::nullopt, "Memory Locations", "Edit: A"}),
         Sighting::session("A")},
        {"nothing trimmed", proToolsWith({"Edit:  Reel 1 "}), Sighting::session(" Reel 1 ")},
        {"prefix only", proToolsWith({"Edit: "}), Sighting::session("")},
        {"no window", proToolsWith({}), Sighting::noSession()},
        {"no session window", proToolsWith({"Edit:A", "edit: A", "Mix A", "Dashboard"}),
         Sighting::noSession()},
        {"untrusted", [proToolsWith](ax::SimulatedAccessibility& ax) {
             // Set up like a case that succeeds, so the missing trust alone makes the difference.
             proToolsWith({"Edit: A"})(ax);
             ax.setTrusted(false);
         },
         Sighting::unavailable()},
        {"not running",
         [](ax::SimulatedAccessibility& ax) {
             ax.launch("com.example.Other", 10);
             ax.setWindows(10, {"Edit: A"});
         },
         Sighting::unavailable()},
        {"window list unreadable",
         [](ax::SimulatedAccessibility& ax) {
             ax.setAttributeError(ax.launch(kProTools, 20), std::string(ax::kWindowsAttribute),
                                  ax::ReadError::cannotComplete);
         },
         Sighting::unavailable()},
        {"window list not a list",
         [](ax::SimulatedAccessibility& ax) {
             ax.setAttribute(ax.launch(kProTools, 20), std::string(ax::kWindowsAttribute),
                             std::string("Edit: A"));
         },
         Sighting::unavailable()},
        {"no window list", [](ax::SimulatedAccessibility& ax) { ax.launch(kProTools, 20); },
         Sighting::unavailable()},
    };
    for (const Case& c : cases) {
        ax::SimulatedAccessibility ax;
        c.describe(ax);
        EXPECT_EQ(ProToolsSessionProbe::sight(ax), c.expected) << c.name;
    }
}

TEST(SessionProbeAnswerTest, OnlyAReachableAnswerWithABooleanOpenIsAVerdict) {
    struct Case {
        const char* output;
        Sighting expected;
    };
    // The name in the answer is not used: the first case has "Reel 1" and still gives an empty
    // name. Both fields have to be JSON booleans, so "true" and 1 are refused, and an open session
    // from an unreachable service is no verdict. The output must be one object; a newline after it
    // is accepted, a second object or an array around it is not.
    const std::vector<Case> cases{
        {R"({"reachable":true,"open":true,"name":"Reel 1"})", Sighting::session("")},
        {"{\"reachable\": true, \"open\": true}\n", Sighting::session("")},
        {R"({"reachable":true,"open":false})", Sighting::noSession()},
        {R"({"reachable":false,"open":false,"error":"not running"})", Sighting::unavailable()},
        {R"({"reachable":false,"open":true})", Sighting::unavailable()},
        {R"({"reachable":true})", Sighting::unavailable()},
        {R"({"reachable":true,"open":"true"})", Sighting::unavailable()},
        {R"({"reachable":true,"open":1})", Sighting::unavailable()},
        {R"({"reachable":"true","open":true})", Sighting::unavailable()},
        {R"([{"reachable":true,"open":true}])", Sighting::unavailable()},
        {"{\"reachable\":true,\"open\":true}\n{\"reachable\":true,\"open\":true}\n",
         Sighting::unavailable()},
        {"{\"reachable\": tru\n", Sighting::unavailable()},
        {"\xff\xfe not text", Sighting::unavailable()},
        {"", Sighting::unavailable()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProToolsSessionProbe::parseSessionOpenAnswer(c.output), c.expected) << c.output;
    }
    EXPECT_EQ(sightingText(Sighting::session("")), "session(\"\")");
    EXPECT_EQ(sightingText(Sighting::noSession()), "noSession");
    EXPECT_EQ(sightingText(Sighting::unavailable()), "unavailable");
}

// ---- Processes ------------------------------------------------------------------------------

ProcessCommand shell(const std::string& script) {
    // The list is the environment handed to the shell; a test that needs another variable appends
    // it.
    return ProcessCommand{"/bin/sh", {"-c", script}, {"PATH=/usr/bin:/bin"}};
}

// Gone, or a zombie nobody reaped yet.
bool processGone(pid_t pid) {
    // The stat line reads like "42 (sh) Z 1", with the state two places after the closing
    // parenthesis: parenthesis at index 6, state at 8. The search goes from the end because a
    // program name can itself hold parentheses. No text means that the process no longer exists.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    if (text.empty()) return true;
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// Polls for up to about 5 s, 500 turns of 10 ms, as a killed process disappears a little after the
// signal. An empty list counts as gone.
bool allGone(const std::vector<pid_t>& pids) {
    for (int i = 0; i < 500; ++i) {
        bool gone = true;
        for (pid_t pid : pids) gone = gone && processGone(pid);
        if (gone) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(BoundedProcessTest, OutputExitAndEnvironment) {
    // The variable is not in the environment of the command, so it prints as nothing; the exit
    // code 3 comes through unchanged.
    ProcessOutcome run = runBoundedProcess(shell("printf '%s' \"$QV_PROBE\"; exit 3"),
                                           ProcessLimits{});
    EXPECT_EQ(run.end, End::exited);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.output, "");

    ProcessCommand withVariable = shell("printf '%s' \"$QV_PROBE\"");
    withVariable.environment.push_back("QV_PROBE=seen");
    run = runBoundedProcess(withVariable, ProcessLimits{});
    EXPECT_EQ(run.end, End::exited);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "seen");
}

TEST(BoundedProcessTest, ProgramsThatCannotStart) {
    // A missing file, a bare name and an empty one. "sh" fails because the program is not looked
    // up in PATH, so callers have to give its path.
    for (const char* program : {"/nonexistent/ptsl_learn", "sh", ""}) {
        ProcessOutcome run = runBoundedProcess(ProcessCommand{program, {}, {}}, ProcessLimits{});
        EXPECT_EQ(run.end, End::failedToStart) << program;
        EXPECT_FALSE(run.failure.empty()) << program;
    }
}

TEST(BoundedProcessTest, StandardErrorIsDiscardedWithoutBlockingTheProcess) {
    // 4,000,000 bytes are far more than a pipe holds by default; left unread in one, they would
    // block head before "done" is printed.
    ProcessOutcome run =
        runBoundedProcess(shell("head -c 4000000 /dev/zero >&2; echo done"), ProcessLimits{});
    EXPECT_EQ(run.end, End::exited);
    EXPECT_EQ(run.output, "done\n");
}

TEST(BoundedProcessTest, OutputUpToTheLimitIsKeptOneByteMoreEndsTheProcess) {
    ProcessLimits limits;
    limits.outputLimitBytes = 100000;
    ProcessOutcome exact = runBoundedProcess(shell("head -c 100000 /dev/zero"), limits);
    EXPECT_EQ(exact.end, End::exited);
    EXPECT_EQ(exact.output.size(), 100000u);

    // A writer that would go on for a long time is stopped at the limit, long before its end.
    limits.deadlineNs = 300 * kNsPerSecond;
    // exec keeps the process number, so the number printed first is that of the running cat. The
    // output is cut to exactly 100000 bytes, and atoi reads its first line up to the newline.
    ProcessOutcome over = runBoundedProcess(shell("echo $$; exec cat /dev/zero"), limits);
    EXPECT_EQ(over.end, End::outputTooLarge);
    EXPECT_EQ(over.output.size(), 100000u);
    const pid_t shellPid = std::atoi(over.output.c_str());
    ASSERT_GT(shellPid, 0);
    EXPECT_TRUE(allGone({shellPid}));
}

TEST(BoundedProcessTest, PastTheDeadlineTheWholeGroupIsKilled) {
    ProcessLimits limits;
    limits.deadlineNs = 500 * kNsPerMs;
    // The shell's helper keeps standard output open too; both belong to the group.
    ProcessOutcome run = runBoundedProcess(shell("sleep 60 & echo $$ $!; wait"), limits);
    EXPECT_EQ(run.end, End::timedOut);
    std::istringstream pids(run.output);
    pid_t shellPid = 0;
    pid_t helperPid = 0;
    pids >> shellPid >> helperPid;
    ASSERT_GT(shellPid, 0) << run.output;
    ASSERT_GT(helperPid, 0) << run.output;
    EXPECT_TRUE(allGone({shellPid, helperPid}));
}

// ---- The stand-in client --------------------------------------------------------------------

class SessionQueryTest : public ::testing::Test {
protected:
    // Declared first, as the two paths below are built from it.
    test::TempHome work;
    std::string sessionPath = work.path() + "/session.json";
    std::string pidPath = work.path() + "/pids.txt";

    void SetUp() override {
        test::ensureQtApplication();
        // The second folder does not exist, so the client can only come from the build's output
        // folder.
        ptsl::setSearchFolders(ptsl::SearchFolders{QV_APP_OUTPUT_DIR, work.path() + "/none"});
        ::unsetenv("QUORVELLE_PTSL_SESSION");
    }
    void TearDown() override {
        ::unsetenv("QUORVELLE_PTSL_SESSION");
        // The search folders outlast the test object, so the override is taken back here.
        ptsl::setSearchFolders(std::nullopt);
    }

    // A session file for the client (`open` and the fault object, recording its processes).
    void useSession(bool open, const char* fault = nullptr) {
        QJsonObject session{{"name", "Reel 1 v3"}, {"open", open}};
        if (fault) {
            QJsonObject faultObject = QJsonDocument::fromJson(fault).object();
            // Has the client record its processes in pidPath; without a fault no file is named and
            // recordedPids stays empty.
            faultObject["pidFile"] = QString::fromStdString(pidPath);
            session["fault"] = faultObject;
        }
        std::ofstream(sessionPath) << QJsonDocument(session).toJson().toStdString();
        ::setenv("QUORVELLE_PTSL_SESSION", sessionPath.c_str(), 1);
    }

    // Ends the helpers of the grandchild fault, which hold on for minutes (the client's own
    // pid comes first in the file and has been reaped).
    void killLiveHelpers() {
        std::vector<pid_t> pids = recordedPids();
        for (size_t i = 1; i < pids.size(); ++i) {
            if (!processGone(pids[i])) ::kill(pids[i], SIGKILL);
        }
    }

    std::vector<pid_t> recordedPids() const {
        std::ifstream in(pidPath);
        std::vector<pid_t> pids;
        for (pid_t pid = 0; in >> pid;) pids.push_back(pid);
        return pids;
    }

    // Without a client the test fails here and goes on with an empty command, which cannot start,
    // instead of reading an empty optional.
    ProcessCommand command() {
        std::optional<ProcessCommand> found = ProToolsSessionProbe::sessionQueryCommand();
        if (!found) {
            ADD_FAILURE() << "the stand-in is not beside the application in the build tree";
            return {};
        }
        return *found;
    }
};

TEST_F(SessionQueryTest, TheClientsAnswersAndFaultsGiveTheVerdict) {
    struct Case {
        const char* name;
        std::optional<bool> open;  // nothing: Pro Tools not running
        const char* fault;
        Sighting expected;
    };
    const std::vector<Case> cases{
        {"session open", true, nullptr, Sighting::session("")},
        {"no session", false, nullptr, Sighting::noSession()},
        {"Pro Tools not running", std::nullopt, nullptr, Sighting::unavailable()},
        {"scripting service silent", true, R"({"mode":"unreachable"})", Sighting::unavailable()},
        {"garbage", true, R"({"mode":"garbage"})", Sighting::unavailable()},
        {"dies before answering", true, R"({"mode":"crash"})", Sighting::unavailable()},
    };
    for (const Case& c : cases) {
        ::unsetenv("QUORVELLE_PTSL_SESSION");
        // With no value the variable stays unset, which is how the client is told that Pro Tools
        // is not running. Otherwise open and fault are written to the session file anew.
        if (c.open) useSession(*c.open, c.fault);
        EXPECT_EQ(ProToolsSessionProbe::querySession(command()), c.expected) << c.name;
    }
}

TEST_F(SessionQueryTest, ASlowClientIsKilledWithItsHelpersAtTheDeadline) {
    // Client and helper would both hold on for 120 s, far beyond the 3 s deadline, so their end
    // can only come from the kill.
    useSession(true, R"({"mode":"slow","delaySeconds":120,"helperSeconds":120})");
    ProcessLimits limits;
    limits.deadlineNs = 3 * kNsPerSecond;
    ProcessOutcome run = runBoundedProcess(command(), limits);
    EXPECT_EQ(run.end, End::timedOut);
    EXPECT_TRUE(allGone(recordedPids()));
}

TEST_F(SessionQueryTest, AHugeAnswerIsCutAtTheLimitAndTheClientKilled) {
    // 8388608 bytes are 8 MiB, more than the default output limit, which is left unchanged here
    // and checked by its own value below.
    useSession(true, R"({"mode":"huge","sizeBytes":8388608})");
    ProcessLimits limits;
    limits.deadlineNs = 300 * kNsPerSecond;
    ProcessOutcome run = runBoundedProcess(command(), limits);
    EXPECT_EQ(run.end, End::outputTooLarge);
    EXPECT_EQ(run.output.size(), limits.outputLimitBytes);
    EXPECT_TRUE(allGone(recordedPids()));
    // The same fault seen as a verdict: an answer cut short gives unavailable.
    EXPECT_EQ(ProToolsSessionProbe::querySession(command(), limits), Sighting::unavailable());
}

TEST_F(SessionQueryTest, AHelperHoldingTheOutputOpenDoesNotDelayTheAnswer) {
    useSession(true, R"({"mode":"grandchild","holdSeconds":300})");
    ProcessLimits limits;
    // Must stay below the helper's 300 s, or the check for End::exited below would prove nothing.
    limits.deadlineNs = 120 * kNsPerSecond;
    ProcessOutcome run = runBoundedProcess(command(), limits);
    // Waiting for the end of the pipe would have run into the deadline.
    EXPECT_EQ(run.end, End::exited);
    EXPECT_EQ(ProToolsSessionProbe::parseSessionOpenAnswer(run.output), Sighting::session(""));
    // The client's number comes first and the helper's second. The helper is not killed when the
    // client exits normally, in contrast to the time-out above, so the test has to end it itself.
    ASSERT_EQ(recordedPids().size(), 2u);
    EXPECT_FALSE(processGone(recordedPids()[1])) << "the helper outlives the client's group";
    killLiveHelpers();
}

TEST_F(SessionQueryTest, SightViaPtslPostsExactlyOneVerdictToTheMainThread) {
    // The query's thread is detached: its executor outlives the test, as the application's does.
    static VirtualClock clock;
    static ManualExecutor main(clock);
    auto runUntil = [&](const std::vector<Sighting>& verdicts) {
        // Gives up after about 120 s, 12000 turns of 10 ms. The verdict is added inside runDue, on
        // this thread, so the list needs no lock.
        for (int i = 0; i < 12000 && verdicts.empty(); ++i) {
            clock.runDue();
            if (verdicts.empty()) std::this_thread::sleep_for(10ms);
        }
    };

    useSession(true, R"({"mode":"grandchild","holdSeconds":300})");
    std::vector<Sighting> verdicts;
    ProToolsSessionProbe::sightViaPTSL(main, [&](Sighting s) { verdicts.push_back(s); });
    runUntil(verdicts);
    EXPECT_EQ(verdicts, std::vector<Sighting>{Sighting::session("")});
    killLiveHelpers();

    // No client: unavailable, still through the main thread.
    ptsl::setSearchFolders(ptsl::SearchFolders{work.path() + "/none", work.path() + "/none"});
    EXPECT_FALSE(ProToolsSessionProbe::sessionQueryCommand());
    verdicts.clear();
    ProToolsSessionProbe::sightViaPTSL(main, [&](Sighting s) { verdicts.push_back(s); });
    // Nothing has run the executor since the call, so an answer here would have come inline.
    EXPECT_TRUE(verdicts.empty()) << "never answered inline";
    runUntil(verdicts);
    EXPECT_EQ(verdicts, std::vector<Sighting>{Sighting::unavailable()});
}

}  // namespace
}  // namespace qv
