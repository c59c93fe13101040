// The leftover sweep at launch: old work folders of earlier learns go, nothing else does.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/learn/BounceWorkFolder.h"
#include "app/learn/BouncedWaveformAnalyzer.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/Paths.h"
#include "tests/support/TempHome.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

extern "C" char** environ;

constexpr double kHour = 3600;
constexpr char kUuid[] = "5C3E9A0E-6B7D-4F0A-9C51-2D1B8E7F4A60";

class SweepTest : public ::testing::Test {
protected:
    std::shared_ptr<InMemorySettings> settings = std::make_shared<InMemorySettings>();
    std::string cache;
    test::TempHome elsewhere;

    void SetUp() override {
        EngineSettings::install(settings);
        cache = *paths::cacheDir();
        fs::remove_all(cache);
        ASSERT_TRUE(paths::ensurePrivateDir(cache));
    }
    void TearDown() override { EngineSettings::install(std::make_shared<InMemorySettings>()); }

    // Sets the modification time of `path` itself (a link's own time, not its target's).
    static void age(const std::string& path, double seconds) {
        timespec times[2]{};
        ::clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= static_cast<time_t>(seconds);
        times[1] = times[0];
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    }
    // A work folder with a bounce and a nested folder inside, last modified `seconds` ago.
    static std::string workFolder(const std::string& in, const std::string& name, double seconds) {
        const std::string path = in + "/" + name;
        fs::create_directories(path + "/nested");
        std::ofstream(path + "/bounce.wav") << "RIFF";
        std::ofstream(path + "/nested/file") << "x";
        age(path, seconds);
        return path;
    }
};

TEST_F(SweepTest, RemovesOnlyOldWorkFoldersOfThisUser) {
    const std::string prefix = std::string(kLearnWorkFolderPrefix) + kUuid;
    const std::string old = workFolder(cache, prefix, 2 * kHour);
    const std::string recent =
        workFolder(cache, std::string(kLearnWorkFolderPrefix) + "recent", 600);
    const std::string otherCase =
        workFolder(cache, std::string("Quorvelle_Learn_") + kUuid, 2 * kHour);
    const std::string unrelated = workFolder(cache, "bounce_old", 2 * kHour);
    const std::string hidden = workFolder(cache, std::string(".") + prefix, 2 * kHour);
    const std::string oldFile = cache + "/" + std::string(kLearnWorkFolderPrefix) + "file.wav";
    std::ofstream(oldFile) << "x";
    age(oldFile, 2 * kHour);

    // A planted link to a folder outside: neither followed nor removed.
    const std::string outside = workFolder(elsewhere.path(), "precious", 2 * kHour);
    const std::string link = cache + "/" + std::string(kLearnWorkFolderPrefix) + "link";
    fs::create_directory_symlink(outside, link);
    age(link, 2 * kHour);

    // Another user's folder.
    const std::string foreign =
        workFolder(cache, std::string(kLearnWorkFolderPrefix) + "foreign", 2 * kHour);
    const bool canChown = ::chown(foreign.c_str(), 65534, 65534) == 0;
    age(foreign, 2 * kHour);

    EXPECT_EQ(BouncedWaveformAnalyzer::sweepLeftovers(kHour), 2);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_FALSE(fs::exists(oldFile));
    for (const std::string& kept :
         {recent, otherCase, unrelated, hidden, outside + "/nested/file", outside + "/bounce.wav"})
        EXPECT_TRUE(fs::exists(kept)) << kept;
    EXPECT_TRUE(fs::is_symlink(link));
    if (canChown) {
        EXPECT_TRUE(fs::exists(foreign + "/nested/file"));
    } else {
        EXPECT_FALSE(fs::exists(foreign)) << "without chown the folder is ours and old";
    }
}

TEST_F(SweepTest, LinksInsideAnOldWorkFolderAreRemovedNotFollowed) {
    const std::string outside = workFolder(elsewhere.path(), "precious", 0);
    const std::string old = workFolder(cache, std::string(kLearnWorkFolderPrefix) + kUuid, 0);
    fs::create_directory_symlink(outside, old + "/nested/link-to-outside");
    fs::create_symlink(outside + "/bounce.wav", old + "/file-link");
    age(old, 2 * kHour);
    EXPECT_EQ(BouncedWaveformAnalyzer::sweepLeftovers(kHour), 1);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(outside + "/nested/file"));
    EXPECT_TRUE(fs::exists(outside + "/bounce.wav"));
}

TEST_F(SweepTest, SweepsTheChosenFolderTooAndTheSameFolderOnce) {
    const std::string name = std::string(kLearnWorkFolderPrefix) + kUuid;
    workFolder(cache, name, 2 * kHour);
    workFolder(elsewhere.path(), name, 2 * kHour);
    settings->set(kBounceWorkDirectoryKey, elsewhere.path());
    EXPECT_EQ(BouncedWaveformAnalyzer::sweepLeftovers(kHour), 2);

    // The cache folder named again, written differently: swept once.
    workFolder(cache, name, 2 * kHour);
    settings->set(kBounceWorkDirectoryKey, cache + "/./");
    EXPECT_EQ(BouncedWaveformAnalyzer::sweepLeftovers(kHour), 1);

    // A chosen folder that is missing: only the cache folder.
    workFolder(cache, name, 2 * kHour);
    settings->set(kBounceWorkDirectoryKey, elsewhere.path() + "/unmounted");
    EXPECT_EQ(BouncedWaveformAnalyzer::sweepLeftovers(kHour), 1);

    // No cache folder yet: nothing to do, and nothing created.
    fs::remove_all(cache);
    EXPECT_EQ(BouncedWaveformAnalyzer::sweepLeftovers(kHour), 0);
    EXPECT_FALSE(fs::exists(cache));
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// A process that sleeps for five minutes with "--wav <wav>" among its arguments, as a client
// bouncing to `wav`; a child of this process when `child`, else of nobody here. The system's
// interpreter itself, not a wrapper on PATH that may start it as a child of its own (the sweep
// would then rightly end this process's grandchild).
pid_t sleeper(const std::string& wav, bool child) {
    const char* python = "/usr/bin/python3";
    const char* sleep = "import time; time.sleep(300)";
    if (child) {
        pid_t pid = 0;
        const char* argv[] = {python, "-c", sleep, "--wav", wav.c_str(), nullptr};
        if (::posix_spawn(&pid, python, nullptr, nullptr, const_cast<char**>(argv), environ))
            return 0;
        return pid;
    }
    const std::string command = std::string(python) + " -c '" + sleep + "' --wav '" + wav +
                                "' </dev/null >/dev/null 2>&1 & echo $!";
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) return 0;
    char line[32] = {};
    const bool read = std::fgets(line, sizeof line, out) != nullptr;
    ::pclose(out);
    return read ? static_cast<pid_t>(std::atol(line)) : 0;
}

// Whether process `pid` runs and has its arguments in place (a zombie has ended).
bool runs(pid_t pid) {
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
    std::string text;
    return std::getline(cmdline, text) && text.find("--wav") != std::string::npos;
}

TEST_F(SweepTest, EndsOnlyClientsLeftBouncingIntoAWorkFolder) {
    const std::string work = cache + "/" + std::string(kLearnWorkFolderPrefix) + kUuid;
    struct Case {
        const char* name;
        std::string wav;
        bool child;
        bool ended;
    };
    const std::vector<Case> cases = {
        {"left by a crashed run", work + "/bounce.wav", false, true},
        {"the same, written the long way", cache + "/./x/../" +
             std::string(kLearnWorkFolderPrefix) + kUuid + "/bounce.wav", false, true},
        {"this process's own client", work + "/bounce.wav", true, false},
        {"a work folder of another folder",
         elsewhere.path() + "/" + std::string(kLearnWorkFolderPrefix) + kUuid + "/bounce.wav",
         false, false},
        {"not a work folder", cache + "/bounce_old/bounce.wav", false, false},
        {"a file deeper down", work + "/nested/bounce.wav", false, false},
    };
    std::vector<pid_t> pids;
    for (const Case& c : cases) {
        pids.push_back(sleeper(c.wav, c.child));
        ASSERT_GT(pids.back(), 0) << c.name;
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        for (int wait = 0; wait < 500 && !runs(pids[i]); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(runs(pids[i])) << cases[i].name;
    }

    EXPECT_EQ(BouncedWaveformAnalyzer::endLeftoverClients(), 2);
    for (size_t i = 0; i < cases.size(); ++i) {
        for (int wait = 0; wait < 500 && cases[i].ended && runs(pids[i]); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(!runs(pids[i]), cases[i].ended) << cases[i].name;
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        ::kill(pids[i], SIGKILL);
        if (cases[i].child) ::waitpid(pids[i], nullptr, 0);
    }
}

}  // namespace
}  // namespace qv
