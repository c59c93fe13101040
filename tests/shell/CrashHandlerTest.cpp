/*
 * Lets a separate probe executable crash in several ways and checks what remains: the signal that
 * ended it and one report file. The crash needs a process of its own, since it ends the one it
 * happens in; the signal comes from waitpid and the report from the crash folder, which is emptied
 * before each case. The report's name and the refusal of a folder are tested without a crash, by
 * calling CrashHandler in the test's own process.
 */
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell/CrashHandler.h"
#include "engine/base/Paths.h"
#include "tests/support/TextFile.h"

// POSIX leaves this declaration to the program. It has to stand outside namespace qv, where it
// would name a different variable.
extern char** environ;

namespace qv {
namespace {

namespace fs = std::filesystem;


// Runs the crash probe; answers the signal that ended it (0 when it exited).
int runCrashProbe(const std::string& how) {
    // Sanitizer builds install handlers of their own: the probe's must answer.
    std::vector<std::string> variables;
    // An inherited ASAN_OPTIONS is left out, so that the child gets the variable once, with the
    // value set below. 13 is the length of the name with its equals sign.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) variables.emplace_back(*e);
    variables.emplace_back(
        "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
        "handle_abort=0:detect_leaks=0");
    // These pointers lead into the strings of variables, which must therefore not grow or change
    // until the child has been spawned.
    std::vector<char*> envp;
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    const char* argv[] = {QV_CRASH_PROBE, how.c_str(), nullptr};
    pid_t child = 0;
    // posix_spawn answers an error number instead of setting errno. The -1 given for a failed
    // start equals no signal, so the caller's comparison fails.
    if (posix_spawn(&child, QV_CRASH_PROBE, nullptr, nullptr, const_cast<char**>(argv),
                    envp.data()) != 0)
        return -1;
    int status = 0;
    waitpid(child, &status, 0);
    // A probe that survives and exits, with whatever status, gives 0 and so fails a test that
    // expects a signal.
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

std::vector<fs::path> reports(const fs::path& folder) {
    std::vector<fs::path> found;
    // A directory_iterator over a missing folder throws; here that simply means no reports.
    if (!fs::exists(folder)) return found;
    for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path());
    return found;
}

TEST(CrashHandler, ReportNameIsTheLocalTimeAndProcess) {
    struct Case {
        int64_t epoch;
        int64_t offset;
        pid_t pid;
        const char* name;
    };
    // The offset is in seconds and is added to the epoch: 1797201665 is 22:41:05 UTC on 13
    // December 2026, and 3600 more make the 234105 of the name.
    const Case cases[] = {
        {0, 0, 1, "QuorvellePro-1970-01-01-000000-1.ips"},
        {1797201665, 3600, 4242, "QuorvellePro-2026-12-13-234105-4242.ips"},
        // A negative offset reaching back over a year's end and a leap day.
        {1704067199, -5 * 3600, 7, "QuorvellePro-2023-12-31-185959-7.ips"},
        {1709164800, 0, 99999, "QuorvellePro-2024-02-29-000000-99999.ips"},
    };
    for (const Case& c : cases) {
        char name[CrashHandler::kNameCapacity];
        const size_t length = CrashHandler::reportName(c.epoch, c.offset, c.pid, name);
        // Building the string from the returned length makes a wrong length fail as well as a
        // wrong text.
        EXPECT_EQ(std::string(name, length), c.name);
    }
}

TEST(CrashHandler, EachCrashWritesOneReadableReportAndEndsWithItsSignal) {
    struct Case {
        const char* how;
        int signal;
        const char* name;
    };
    const Case cases[] = {
        {"segv", SIGSEGV, "SIGSEGV"},  {"bus", SIGBUS, "SIGBUS"},
        {"ill", SIGILL, "SIGILL"},     {"fpe", SIGFPE, "SIGFPE"},
        {"abort", SIGABRT, "SIGABRT"}, {"overflow", SIGSEGV, "SIGSEGV"},
        {"threads", SIGSEGV, "SIGSEGV"},
    };
    const fs::path folder = *paths::crashReportsDir();
    const std::regex pattern(R"(QuorvellePro-\d{4}-\d{2}-\d{2}-\d{6}-\d+\.ips)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        fs::remove_all(folder);
        EXPECT_EQ(runCrashProbe(c.how), c.signal);
        const auto found = reports(folder);
        // Ends the test here when no report was written, since found[0] is read next.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_TRUE(std::regex_match(found[0].filename().string(), pattern)) << found[0];
        EXPECT_EQ(fs::status(found[0]).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        const std::string report = test::readFile(found[0]);
        EXPECT_EQ(report.rfind("Quorvelle Pro crash report\nVersion: 9.8.7\nSystem: Linux ", 0), 0u)
            << report;
        // The line breaks on both sides make this a whole line, for SIGSEGV "Signal: 11
        // (SIGSEGV)".
        EXPECT_NE(report.find("\nSignal: " + std::to_string(c.signal) + " (" + c.name + ")\n"),
                  std::string::npos)
            << report;
        EXPECT_NE(report.find("\nFault address: 0x"), std::string::npos);
        // The backtrace names the probe's frames; the mappings list its code.
        const auto backtrace = report.find("\nBacktrace:\n");
        const auto maps = report.find("\nExecutable mappings (/proc/self/maps):\n");
        ASSERT_NE(backtrace, std::string::npos) << report;
        ASSERT_NE(maps, std::string::npos) << report;
        // The search is confined to the text between the two headings, because the mappings also
        // contain the probe's name and would satisfy it without a backtrace.
        EXPECT_NE(report.substr(backtrace, maps - backtrace).find("qv_crash_probe"),
                  std::string::npos)
            << report;
        EXPECT_NE(report.find(" r-xp ", maps), std::string::npos) << report;
        EXPECT_NE(report.find("qv_crash_probe", maps), std::string::npos) << report;
    }
}

TEST(CrashHandler, FolderThatCannotBeMadePrivateInstallsNothing) {
    const fs::path home = std::getenv("HOME");
    const fs::path target = home / "not-ours";
    fs::create_directories(target);
    fs::create_directory_symlink(target, home / "linked-reports");
    EXPECT_FALSE(CrashHandler::install((home / "linked-reports").string(), "1", "x"));
}

}  // namespace
}  // namespace qv
