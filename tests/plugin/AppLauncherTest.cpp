#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "plugin/core/AppLauncher.h"
#include "tests/support/TempHome.h"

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

// Where the plug-in looks for the application, over a scratch tree: the application installed at
// another prefix than the build's ("other"), the build's own prefix ("compiled"), a folder on
// PATH ("onpath"), and the socket folder where the running application notes its program.
struct SearchCase {
    const char* name;
    const char* note;        // the note's text ("{other}" is the other prefix's program); null: none
    mode_t noteMode;         // the note's mode
    bool noteIsLink;         // the note is a symbolic link to a file holding that text
    mode_t folderMode;       // the socket folder's mode
    bool compiledInstalled;  // the program exists at the build's prefix
    const char* path;        // PATH ("{onpath}" is a folder holding the program); null: unset
    const char* expected;    // "other", "compiled", "onpath" or "" for nothing found
};

class ApplicationSearch : public testing::TestWithParam<SearchCase> {
protected:
    static void makeProgram(const std::filesystem::path& file, mode_t mode = 0755) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "#!/bin/sh\n";
        ::chmod(file.c_str(), mode);
    }
    static std::string replaced(std::string text, const std::string& key,
                                const std::string& value) {
        for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
        return text;
    }

    qv::test::TempHome scratch_;
};

TEST_P(ApplicationSearch, LooksAtTheNoteThenTheBuildsPrefixThenPath) {
    const SearchCase& c = GetParam();
    namespace fs = std::filesystem;
    const fs::path root = scratch_.path();
    const fs::path other = root / "home/.local/bin/quorvelle-pro";
    const fs::path compiled = root / "usr/local/bin/quorvelle-pro";
    const fs::path onPath = root / "onpath/quorvelle-pro";
    const fs::path folder = root / "home/.local/share/Quorvelle";
    makeProgram(other);
    makeProgram(onPath);
    makeProgram(root / "notexec/quorvelle-pro", 0644);
    if (c.compiledInstalled) makeProgram(compiled);
    fs::create_directories(folder);
    ::chmod(folder.c_str(), c.folderMode);
    if (c.note != nullptr) {
        const fs::path note = folder / "quorvelle-pro.path";
        const fs::path target = c.noteIsLink ? root / "elsewhere.path" : note;
        std::ofstream(target) << replaced(replaced(c.note, "{other}", other.string()), "{root}",
                                          root.string());
        ::chmod(target.c_str(), c.noteMode);
        if (c.noteIsLink) fs::create_symlink(target, note);
    }

    applauncher::SearchPlaces places{folder.string(), compiled.string(), std::nullopt};
    if (c.path != nullptr) places.path = replaced(c.path, "{onpath}", onPath.parent_path().string());
    // A relative folder of PATH names the host's working folder, which holds the program here.
    const fs::path previous = fs::current_path();
    fs::current_path(onPath.parent_path());
    const auto found = applauncher::findApplication(places);
    fs::current_path(previous);

    const std::string expected = std::string(c.expected) == "other"      ? other.string()
                                 : std::string(c.expected) == "compiled" ? compiled.string()
                                 : std::string(c.expected) == "onpath"   ? onPath.string()
                                                                         : std::string();
    EXPECT_EQ(found.value_or(""), expected);
}

const SearchCase kSearchCases[] = {
    // The running application's note wins, wherever the program is.
    {"NoteAtAnotherPrefix", "{other}\n", 0600, false, 0700, false, nullptr, "other"},
    {"NoteBeforeTheBuildsPrefix", "{other}\n", 0600, false, 0700, true, "{onpath}", "other"},
    {"NoteWithoutNewline", "{other}", 0600, false, 0700, false, nullptr, "other"},
    // Without a usable note: the build's prefix, then PATH.
    {"NoNoteBuildsPrefix", nullptr, 0600, false, 0700, true, "{onpath}", "compiled"},
    {"NoNoteOnPath", nullptr, 0600, false, 0700, false, "/nonexistent:{onpath}/", "onpath"},
    {"NoteOfAMissingProgram", "{root}/gone/quorvelle-pro\n", 0600, false, 0700, false,
     "{onpath}", "onpath"},
    {"NoteOfAFileThatDoesNotRun", "{root}/notexec/quorvelle-pro\n", 0600, false, 0700, true,
     nullptr, "compiled"},
    // A note that someone else could have written is not followed.
    {"NoteWritableByOthers", "{other}\n", 0622, false, 0700, true, nullptr, "compiled"},
    {"NoteInAFolderWritableByOthers", "{other}\n", 0600, false, 0777, true, nullptr, "compiled"},
    {"NoteThroughALink", "{other}\n", 0600, true, 0700, true, nullptr, "compiled"},
    {"NoteOfARelativePath", "quorvelle-pro\n", 0600, false, 0700, true, nullptr, "compiled"},
    {"NoteOfTwoLines", "{other}\n/bin/sh\n", 0600, false, 0700, true, nullptr, "compiled"},
    // PATH's relative folders (the host's working folder) are not searched.
    {"RelativePathFolders", nullptr, 0600, false, 0700, false, ":.:onpath", ""},
    {"NothingAnywhere", nullptr, 0600, false, 0700, false, nullptr, ""},
};

INSTANTIATE_TEST_SUITE_P(AppLauncher, ApplicationSearch, testing::ValuesIn(kSearchCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvelle
