// The leftover sweep at launch: old work folders of earlier learns go, nothing else does.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/learn/BounceWorkFolder.h"
#include "app/learn/BouncedWaveformAnalyzer.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/Paths.h"
#include "tests/support/TempHome.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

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
