#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "plugin/core/AppLauncher.h"

namespace quorvelle {
namespace {

constexpr const char* kProbeVariable = "QV_LAUNCH_PROBE_REPORT";
constexpr const char* kHostVariable = "QV_LAUNCH_PROBE_HOST";

std::string linkTarget(const std::string& path) {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

// When this test binary is started by the launcher test, it reports what it was given and
// ends before any test runs.
[[maybe_unused]] const bool kLaunchProbe = [] {
    const char* report = std::getenv(kProbeVariable);
    if (report == nullptr) return false;
    std::ostringstream out;
    out << "session-leader " << (::getsid(0) == ::getpid() ? 1 : 0) << '\n';
    const char* host = std::getenv(kHostVariable);
    out << "child-of-host " << (host != nullptr && std::atoi(host) == ::getppid() ? 1 : 0) << '\n';
    for (int fd = 0; fd < 3; ++fd) {
        out << "fd" << fd << ' ' << linkTarget("/proc/self/fd/" + std::to_string(fd)) << '\n';
    }
    int others = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(dir)) {
            const int fd = std::atoi(entry->d_name);
            if (entry->d_name[0] != '.' && fd > 2 && fd != ::dirfd(dir)) ++others;
        }
        ::closedir(dir);
    }
    out << "others " << others << '\n';
    std::ofstream(report) << out.str();
    std::_Exit(0);
}();

TEST(AppLauncher, StartsDetachedWithNullStreamsAndNoInheritedDescriptors) {
    // A descriptor the host leaves inheritable must not reach the application.
    const int leaked = ::open("/dev/zero", O_RDONLY);
    ASSERT_GT(leaked, 2);
    const std::string report = std::string(std::getenv("HOME")) + "/launch-report.txt";
    ::setenv(kProbeVariable, report.c_str(), 1);
    ::setenv(kHostVariable, std::to_string(::getpid()).c_str(), 1);
    std::string error;
    const bool started = applauncher::spawnDetached(linkTarget("/proc/self/exe"), &error);
    ::unsetenv(kProbeVariable);
    ::unsetenv(kHostVariable);
    ::close(leaked);
    ASSERT_TRUE(started) << error;

    // The starter was waited for: the host has no child left to wait for.
    int status = 0;
    errno = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    // The application writes its report in one piece; wait for its last line.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string text;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(report);
        std::stringstream content;
        content << in.rdbuf();
        text = content.str();
        if (text.find("\nothers ") != std::string::npos && text.back() == '\n') break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Never the host's child, so it can never stay the host's zombie.
    EXPECT_EQ(text,
              "session-leader 1\nchild-of-host 0\nfd0 /dev/null\nfd1 /dev/null\n"
              "fd2 /dev/null\nothers 0\n");
}

// The host's message thread never waits for a start: it runs and fails on a thread of its own.
TEST(AppLauncher, StartsInTheBackgroundAndReportsFailureThere) {
    std::promise<std::pair<std::thread::id, std::string>> failed;
    auto reported = failed.get_future();
    applauncher::startInBackground("/nonexistent/quorvelle-pro", [&](const std::string& error) {
        failed.set_value({std::this_thread::get_id(), error});
    });
    ASSERT_EQ(reported.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto [thread, error] = reported.get();
    EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_NE(error.find("/nonexistent/quorvelle-pro"), std::string::npos) << error;
}

TEST(AppLauncher, OnlyAnAbsoluteExistingProgram) {
    std::string error;
    EXPECT_FALSE(applauncher::spawnDetached("quorvelle-pro", &error));
    EXPECT_NE(error.find("not an absolute path"), std::string::npos) << error;
    EXPECT_FALSE(applauncher::spawnDetached("/nonexistent/quorvelle-pro", &error));
    EXPECT_NE(error.find("/nonexistent/quorvelle-pro"), std::string::npos) << error;
}

TEST(AppLauncher, InstalledPathUnlessATestOverridesIt) {
    const std::string installed = applauncher::applicationPath();
    EXPECT_EQ(installed.front(), '/');
    EXPECT_NE(installed.find("/bin/quorvelle-pro"), std::string::npos);
    applauncher::overridePathForTests([] { return std::string("/tmp/stand-in"); });
    EXPECT_EQ(applauncher::applicationPath(), "/tmp/stand-in");
    applauncher::overridePathForTests({});
    EXPECT_EQ(applauncher::applicationPath(), installed);
}

}  // namespace
}  // namespace quorvelle
