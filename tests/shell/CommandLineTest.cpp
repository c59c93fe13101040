// The executable's command line, run as processes without any display: the help and the version
// print and end the program at once, an unknown option is an error with status 2, and none of
// them leaves a lock, a socket, a log or a crash folder behind.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TempHome.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

struct ProcessRun {
    int status = -1;
    bool exitedNormally = false;
    std::string out;
    std::string err;
};

// Runs the application in a home of its own, with no display and no platform chosen (so a
// program that went on to open its window would fail to start the display).
ProcessRun runApp(const QStringList& arguments, const std::string& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_DATA_HOME",
                             "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), QString::fromStdString(home));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(home + "/run"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QV_APP_EXECUTABLE), arguments);
    ProcessRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.exitedNormally = process.exitStatus() == QProcess::NormalExit;
    run.status = process.exitCode();
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

std::vector<std::string> entriesUnder(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        found.push_back(entry.path().string());
    return found;
}

struct CommandLineCase {
    const char* name;
    QStringList arguments;
    int status;
    const char* inOut;  // expected in standard output ("" for none)
    const char* inErr;  // expected in standard error ("" for none)
};

class CommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, EndsAtOnceWithoutDisplayAndTouchesNothing) {
    const CommandLineCase& c = GetParam();
    test::TempHome home;
    const ProcessRun run = runApp(c.arguments, home.path());
    ASSERT_TRUE(run.exitedNormally) << run.err;
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.out.find(c.inOut), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.inErr), std::string::npos) << run.err;
    if (c.status != 0) {
        EXPECT_EQ(run.out, "");
    }
    // No single-instance lock, socket, log, settings or crash folder.
    EXPECT_EQ(entriesUnder(home.path()), std::vector<std::string>{});
}

const CommandLineCase kCases[] = {
    {"Help", {"--help"}, 0, "Usage: quorvelle-pro [options]", ""},
    {"HelpShort", {"-h"}, 0, "--version", ""},
    {"HelpWithQtsOptions", {"--help-all"}, 0, "Qt's options, passed on to Qt: -platform <value>", ""},
    {"QtsOwnOptionsPassOn", {"-platform", "offscreen", "--version"}, 0, "Quorvelle Pro ", ""},
    {"Version", {"--version"}, 0, "Quorvelle Pro " QV_PROJECT_VERSION "\n", ""},
    {"VersionShort", {"-v"}, 0, "Quorvelle Pro " QV_PROJECT_VERSION "\n", ""},
    {"UnknownOption", {"--frobnicate"}, 2, "", "Unknown option 'frobnicate'"},
    {"UnknownOptionAfterHelp", {"--help", "--frobnicate"}, 2, "", "Unknown option"},
    {"StrayArgument", {"movie.mov"}, 2, "", "unexpected argument 'movie.mov'"},
};

INSTANTIATE_TEST_SUITE_P(Executable, CommandLineTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv
