// Finding the scripting client, the checks a client must pass before it is run, the choice of
// the interpreter and the process set-up.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/model/PtslClient.h"
#include "app/model/WaveformViewModel.h"
#include "tests/support/TempHome.h"
#include "tests/model/QtTestApp.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using Kind = WaveformViewModel::PtslExecutable::Kind;
using namespace std::chrono_literals;

// Serves as both user and group in the chown calls. It must differ from root, because those rows
// run only as root and root's own files are accepted.
constexpr uid_t kForeignUid = 65534;  // "nobody"

// Creates the parent folders as well, so rows may write into a folder that was just removed. The
// ASSERT leaves only this function: after a failure the caller carries on, with the test already
// marked as failed.
void writeFile(const std::string& path, const std::string& text, mode_t mode) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
    // The mode is set afterwards because the process's umask would strip bits from a newly created
    // file. With a umask of 022, for instance, a wanted 0664 would come out as 0644 and the
    // group-writable rows would test nothing.
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// The path must exist, since fs::canonical throws otherwise. Expected paths go through it because
// the temporary folder may itself be reached through a symbolic link.
std::string canonical(const std::string& path) { return fs::canonical(path).string(); }

// A temporary application folder and install root given to the runner as its search folders.
class PtslFindTest : public ::testing::Test {
protected:
    // The paths below are built from this member, so it must stay declared first.
    test::TempHome root;
    std::string appDir = root.path() + "/bin";
    std::string compiledRoot = root.path() + "/lib/quorvelle";
    std::string script = appDir + "/ptsl_learn.py";
    // The compiled client sits in a folder of its own name, whereas the script lies directly in
    // the application folder.
    std::string compiled = compiledRoot + "/ptsl_learn/ptsl_learn";

    void SetUp() override {
        fs::create_directories(appDir);
        fs::create_directories(compiledRoot);
        ptsl::setSearchFolders(ptsl::SearchFolders{appDir, compiledRoot});
    }
    // The search folders are process-wide. Without this reset later tests would go on searching a
    // temporary folder that has been deleted.
    void TearDown() override { ptsl::setSearchFolders(std::nullopt); }
};

TEST_F(PtslFindTest, ScriptBesideTheExecutableWinsOverTheCompiledClient) {
    struct Case {
        const char* name;
        bool script;
        bool compiled;
        std::optional<Kind> expected;
    } cases[] = {
        {"both", true, true, Kind::script},
        {"script only", true, false, Kind::script},
        {"compiled only", false, true, Kind::compiled},
        {"neither", false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one fixture, so the files of the previous row have to go first. Removing
        // a file that is not there is no error.
        fs::remove(script);
        fs::remove(compiled);
        // The script has no execute permission and must still be found: it is handed to an
        // interpreter, not run directly.
        if (c.script) writeFile(script, "print('hello')\n", 0644);
        if (c.compiled) writeFile(compiled, "#!/bin/sh\n", 0755);
        auto found = WaveformViewModel::findPtslScript("ptsl_learn");
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        // Reached without a client only in the row that expects none, as the ASSERT above stops on
        // a mismatch. The lines below may then dereference both optionals.
        if (!found) continue;
        EXPECT_EQ(found->kind, *c.expected);
        EXPECT_EQ(found->path, canonical(*c.expected == Kind::script ? script : compiled));
    }
}

// Permissions are judged on the file a link leads to, and the path returned is that file's, not
// the link's. Modes 0664 and 0646 each add a single write bit, for the group and for others, so
// the two bits are tested separately.
TEST_F(PtslFindTest, RunsOnlyRegularFilesOfRootOrTheUserThatOthersCannotWrite) {
    const bool canChown = ::geteuid() == 0;
    const std::string elsewhere = root.path() + "/elsewhere/ptsl_learn.py";
    const std::string foreign = root.path() + "/elsewhere/foreign.py";
    struct Case {
        const char* name;
        // Run when the row's turn comes, after the clean-up, and not while the table is built. An
        // ASSERT inside leaves only the lambda, not the test.
        std::function<void()> arrange;
        bool needsChown;
        // The file that should be run, or empty when nothing may be.
        std::string expectedPath;
    } cases[] = {
        {"owned by the user, read-only", [&] { writeFile(script, "", 0444); }, false, script},
        {"group-writable", [&] { writeFile(script, "", 0664); }, false, ""},
        {"writable by others", [&] { writeFile(script, "", 0646); }, false, ""},
        {"a folder", [&] { fs::create_directories(script); }, false, ""},
        {"a dangling symbolic link", [&] { fs::create_symlink(elsewhere, script); }, false, ""},
        {"a symbolic link to a file of the user",
         [&] {
             writeFile(elsewhere, "", 0644);
             fs::create_symlink(elsewhere, script);
         },
         false, elsewhere},
        {"a symbolic link to a group-writable file",
         [&] {
             writeFile(elsewhere, "", 0664);
             fs::create_symlink(elsewhere, script);
         },
         false, ""},
        {"a file of another user",
         [&] {
             writeFile(script, "", 0644);
             ASSERT_EQ(::chown(script.c_str(), kForeignUid, kForeignUid), 0);
         },
         true, ""},
        {"a symbolic link to a file of another user",
         [&] {
             writeFile(foreign, "", 0644);
             ASSERT_EQ(::chown(foreign.c_str(), kForeignUid, kForeignUid), 0);
             fs::create_symlink(foreign, script);
         },
         true, ""},
        {"a refused script leaves the compiled client",
         [&] {
             // A refused script does not end the search: the compiled client is still tried and
             // wins here, although an accepted script would have come first.
             writeFile(script, "", 0666);
             writeFile(compiled, "#!/bin/sh\n", 0755);
         },
         false, compiled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsChown && !canChown) continue;  // only root can make a file of another user
        // remove_all and not remove, since an earlier row may have left a folder here. If it is a
        // symbolic link, only the link goes, not its target.
        fs::remove_all(script);
        // The dangling link row depends on this: a target left over from another row would make
        // its link valid.
        fs::remove_all(root.path() + "/elsewhere");
        fs::remove(compiled);
        c.arrange();
        auto found = WaveformViewModel::findPtslScript("ptsl_learn");
        if (c.expectedPath.empty()) {
            // The streamed text is evaluated only when the expectation fails, that is when `found`
            // holds a value, so the dereference is sound.
            EXPECT_FALSE(found.has_value()) << found->path;
            // The check is asked directly as well, so that an empty search result cannot merely
            // mean that the search looked elsewhere.
            EXPECT_FALSE(ptsl::trustedClientPath(script).ok());
        } else {
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(found->path, canonical(c.expectedPath));
        }
    }
}

TEST(PtslFindDefaultsTest, LooksBesideTheRunningExecutableWhateverTheWorkingFolder) {
    ptsl::setSearchFolders(std::nullopt);
    // The test binary stands in for the application: a client placed beside it is found.
    const fs::path exe = fs::canonical("/proc/self/exe");
    // The process id keeps test runs side by side from sharing a file, and the name from matching
    // a real client.
    const std::string name = "ptsl_probe_" + std::to_string(::getpid());
    const std::string beside = (exe.parent_path() / (name + ".py")).string();
    writeFile(beside, "", 0644);
    const fs::path before = fs::current_path();
    // From here a search relative to the working folder would miss the file, so a hit proves that
    // the executable's own folder was used.
    fs::current_path("/");
    auto found = WaveformViewModel::findPtslScript(name);
    // The working folder is restored and the file removed before the first ASSERT, so a failure
    // leaves neither behind.
    fs::current_path(before);
    fs::remove(beside);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->kind, Kind::script);
    EXPECT_EQ(found->path, beside);
}

// Fake interpreters: shell scripts that answer the "import grpc_tools" probe.
class PtslInterpreterTest : public ::testing::Test {
protected:
    test::TempHome root;
    void SetUp() override { test::ensureQtApplication(); }
    // Writes an executable shell script with the given body and returns its path. The body's exit
    // status is what the probe sees: 0 means that the tools are there.
    std::string fake(const std::string& name, const std::string& body) {
        std::string path = root.path() + "/" + name;
        writeFile(path, "#!/bin/sh\n" + body, 0755);
        return path;
    }
};

TEST_F(PtslInterpreterTest, TakesTheFirstWithTheToolsElseTheFirstThatExists) {
    // Passes only when asked exactly what the runner asks.
    const std::string tools = fake(
        "tools", "[ \"$1\" = \"-c\" ] && [ \"$2\" = \"import grpc_tools\" ] && exit 0\nexit 3\n");
    const std::string noTools = fake("no-tools", "exit 1\n");
    const std::string noTools2 = fake("no-tools-2", "exit 1\n");
    const std::string missing = root.path() + "/missing";
    // In the third row `missing` drops out and neither of the others passes the probe, so the
    // choice falls back to `no-tools`, the earliest that exists. The last row has nothing to fall
    // back on and gives no interpreter.
    struct Case {
        const char* name;
        std::vector<std::string> candidates;
        std::optional<std::string> expected;
    } cases[] = {
        {"the first has the tools", {tools, noTools}, tools},
        {"a later one has the tools", {noTools, tools}, tools},
        {"none has them: the first that exists", {missing, noTools, noTools2}, noTools},
        {"none exists", {missing}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ptsl::choosePython3(c.candidates, ptsl::kGrpcProbeLimit), c.expected);
    }
}

TEST_F(PtslInterpreterTest, AProbeThatHangsIsKilledAtItsLimitAndPassedOver) {
    const std::string pidFile = root.path() + "/hang.pid";
    // exec replaces the shell with sleep under the same process id, so the id written to the file
    // is that of the process which hangs. Without exec, sleep would be a child with an id of its
    // own.
    const std::string hang = fake("hang", "echo $$ > '" + pidFile + "'\nexec sleep 60\n");
    const std::string tools = fake("tools", "exit 0\n");
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(ptsl::choosePython3({hang, tools}, 500ms), tools);
    // Generous for a slow machine, yet well below the 60 seconds that waiting for the sleep to end
    // would take.
    EXPECT_LT(elapsed.elapsed(), 20000);
    std::ifstream pidText(pidFile);
    pid_t pid = 0;
    // Stops the test if no id was written: signalling id 0 would address the test's own process
    // group.
    ASSERT_TRUE(pidText >> pid);
    // Signal 0 delivers nothing and only asks whether the process exists. A killed child that
    // nobody has reaped still exists, so ESRCH shows that the probe was also waited for.
    EXPECT_NE(::kill(pid, 0), 0) << "the hung probe is still running";
    EXPECT_EQ(errno, ESRCH);
}

TEST_F(PtslInterpreterTest, TheResolvedInterpreterIsChosenOnceFromTheFixedCandidates) {
    const auto first = WaveformViewModel::resolvedPython3();
    // Makes the choice anew with the same candidates and limit. On a machine without either
    // interpreter both sides are empty and still equal.
    EXPECT_EQ(first, ptsl::choosePython3(ptsl::pythonCandidates(), ptsl::kGrpcProbeLimit));
    EXPECT_EQ(WaveformViewModel::resolvedPython3(), first);
    // The order matters: when both have the tools, or both lack them, the one under /usr/local/bin
    // is taken.
    EXPECT_EQ(ptsl::pythonCandidates(),
              (std::vector<std::string>{"/usr/local/bin/python3", "/usr/bin/python3"}));
}

QStringList qList(std::initializer_list<const char*> items) {
    QStringList list;
    for (const char* item : items) list.append(QString::fromUtf8(item));
    return list;
}

TEST(PtslConfigureTest, SetsProgramArgumentsAndEnvironmentPerForm) {
    test::ensureQtApplication();
    ::setenv("PYTHONDONTWRITEBYTECODE", "0", 1);
    // Both rows pass the same path and interpreter, and only the form differs. A script becomes
    // the first argument of the interpreter; a compiled client is the program itself and the
    // interpreter is ignored.
    struct Case {
        const char* name;
        ptsl::ClientForm form;
        std::optional<std::string> interpreter;
        QString program;
        QStringList arguments;
    } cases[] = {
        {"script", ptsl::ClientForm::script, "/usr/bin/python3", "/usr/bin/python3",
         qList({"/opt/q/ptsl_learn.py", "--list", "--json"})},
        {"compiled", ptsl::ClientForm::compiled, "/usr/bin/python3", "/opt/q/ptsl_learn.py",
         qList({"--list", "--json"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess process;
        ptsl::configureProcess(process, c.form, "/opt/q/ptsl_learn.py", {"--list", "--json"},
                               c.interpreter);
        EXPECT_EQ(process.program(), c.program);
        EXPECT_EQ(process.arguments(), c.arguments);
        // The test's own environment says "0", so "1" shows that the value is set for the child
        // and not merely inherited.
        EXPECT_EQ(process.processEnvironment().value("PYTHONDONTWRITEBYTECODE"), "1");
        // Shows that the rest of the environment is passed on and not replaced by the one added
        // variable.
        EXPECT_EQ(process.processEnvironment().value("HOME"), qgetenv("HOME"));
    }
    ::unsetenv("PYTHONDONTWRITEBYTECODE");
}

TEST(PtslConfigureTest, AScriptWithoutInterpreterFailsToStartInsteadOfSearchingThePath) {
    test::ensureQtApplication();
    QProcess process;
    ptsl::configureProcess(process, ptsl::ClientForm::script, "/opt/q/ptsl_learn.py",
                           {"--session-open"}, std::nullopt);
    // Starting through env would look the interpreter up in PATH, outside the fixed candidates.
    EXPECT_FALSE(process.program().contains("env"));
    process.start();
    EXPECT_FALSE(process.waitForStarted(5000));
    EXPECT_EQ(process.error(), QProcess::FailedToStart);
}

TEST(PtslConfigureTest, TheModelRunsTheScriptWithTheResolvedInterpreter) {
    test::ensureQtApplication();
    QProcess process;
    WaveformViewModel::configurePtslProcess(process, {Kind::script, "/opt/q/ptsl_learn.py"},
                                            {"--check-selection"});
    // With no interpreter on the machine the expected program is an empty text, so the test holds
    // there too.
    EXPECT_EQ(process.program(),
              QString::fromStdString(WaveformViewModel::resolvedPython3().value_or("")));
    EXPECT_EQ(process.arguments(), qList({"/opt/q/ptsl_learn.py", "--check-selection"}));
}

// Whether process `pid` still runs (a zombie that nobody reaped has ended).
bool stillRuns(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    // The stat file disappears together with the process, so failing to read it means that the
    // process has ended.
    if (!std::getline(stat, text)) return false;
    // The state letter follows the command name, which stands in parentheses and may itself
    // contain one, hence the search from the end. In "123 (sleep) S 1" the last parenthesis is at
    // index 10 and the letter at index 12.
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// SIGKILL cannot be caught, so the parent gets no chance to stop its client. The client has to end
// without any help from it.
TEST(PtslConfigureTest, TheClientEndsWhenItsParentIsKilled) {
    test::ensureQtApplication();
    // A parent of our own, which starts a client as the application does; the client would
    // sleep for five minutes.
    QProcess parent;
    // The probe takes the client's program and arguments, starts it and prints its process id as a
    // line.
    parent.start(QStringLiteral(QV_CLIENT_PARENT_PROBE), {QStringLiteral("/bin/sleep"),
                                                          QStringLiteral("300")});
    ASSERT_TRUE(parent.waitForStarted(10000));
    QElapsedTimer waited;
    waited.start();
    while (!parent.canReadLine() && waited.elapsed() < 20000) parent.waitForReadyRead(100);
    // An empty or unreadable line converts to 0, which the next check rejects before the value is
    // used as a target for a signal.
    const pid_t client = pid_t(parent.readLine().trimmed().toLongLong());
    ASSERT_GT(client, 0);
    // Confirms that the client was alive before the parent is killed; otherwise one that had never
    // run would pass the test.
    ASSERT_TRUE(stillRuns(client));

    ::kill(pid_t(parent.processId()), SIGKILL);
    ASSERT_TRUE(parent.waitForFinished(10000));
    waited.restart();
    while (stillRuns(client) && waited.elapsed() < 10000) std::this_thread::sleep_for(10ms);
    // Recorded before the clean-up below, which would otherwise hide the result. A client that did
    // survive is killed so that it does not sleep on after the test.
    const bool orphanRuns = stillRuns(client);
    if (orphanRuns) ::kill(client, SIGKILL);
    EXPECT_FALSE(orphanRuns) << "the client ran on after its parent was killed";
}

// Names are joined to their option with an equals sign, so a source called "--help" arrives as a
// value and cannot be read as an option. Whole seconds keep a decimal, 12 becoming "12.0", and
// each source gets its own --source in the order given.
TEST(PtslArgumentsTest, BounceArgumentsKeepNamesAsSingleJoinedArguments) {
    EXPECT_EQ(ptsl::trackBounceArguments("/w/bounce.wav", "Dialog -- Main", 12, 20.5),
              (std::vector<std::string>{"--wav", "/w/bounce.wav", "--bounce-track=Dialog -- Main",
                                        "--start-seconds", "12.0", "--end-seconds", "20.5"}));
    EXPECT_EQ(ptsl::mixExportArguments("/w/bounce.wav", 0, 3600, {"Dialog Bus", "--help"}),
              (std::vector<std::string>{"--wav", "/w/bounce.wav", "--start-seconds", "0.0",
                                        "--end-seconds", "3600.0", "--source=Dialog Bus",
                                        "--source=--help"}));
}

}  // namespace
}  // namespace qv
