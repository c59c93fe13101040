// The bounce work folder, its volume's free space, the disk-space refusal and the byte text.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/learn/BounceWorkFolder.h"
#include "app/learn/ByteCountText.h"
#include "engine/base/DiagnosticLogs.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/Paths.h"
#include "tests/support/TempHome.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Rounds half up, with no decimals for KB, up to one for MB and up to two from GB on; trailing
// zeros are dropped, so 5.00 GB reads "5 GB". Rounding may carry into the next unit: 999'500 bytes
// would be 1000 KB and become "1 MB", and 999'995'000'000 would be 1000.00 GB and become "1 TB".
// Negative counts read like 0.
TEST(ByteCountTextTest, DecimalUnitsAsFileSizesAreShown) {
    struct Case {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {-5, "Zero KB"},
        {0, "Zero KB"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"},
        {500'000'000, "500 MB"},
        {734'003'200, "734 MB"},
        {1'250'000, "1.3 MB"},
        {3'378'835'456, "3.38 GB"},
        {6'489'235'456, "6.49 GB"},
        {5'000'000'000, "5 GB"},
        {10'000'000'000, "10 GB"},
        {1'100'000'000, "1.1 GB"},
        {999'995'000'000, "1 TB"},
        {2'345'678'901'234'567, "2.35 PB"},
        {INT64_MAX, "9.22 EB"},
    };
    for (const Case& c : cases) EXPECT_EQ(byteCountText(c.bytes), c.text) << c.bytes;
}

// The figures follow seconds x bands x 864'000 bytes plus a headroom of 268'435'456, which is
// added once and not per band: two bands for an hour need 6'220'800'000 + 268'435'456 =
// 6'489'235'456. A result below 734'003'200 (700 MiB) is raised to it, as for 100 seconds, which
// come to 354'835'456. A product too large for the integer type has to stop at INT64_MAX, since
// wrapping round would make a huge need look small.
TEST(DiskSpaceRefusalTest, NeedsTheSpansBouncesWithHeadroomNeverBelow700MiB) {
    struct Case {
        const char* name;
        double seconds;
        int bands;
        int64_t needed;
    } cases[] = {
        {"no span: the floor", 0, 1, 734'003'200},
        {"negative seconds count as 0", -30, 2, 734'003'200},
        {"NaN counts as 0", std::nan(""), 1, 734'003'200},
        {"one band, an hour", 3600, 1, 3'110'400'000 + 268'435'456},
        {"0 bands count as one", 3600, 0, 3'110'400'000 + 268'435'456},
        {"two bands, an hour", 3600, 2, 6'489'235'456},
        {"a short span stays at the floor", 100, 1, 734'003'200},
        {"a span too long for 64 bits", 1e300, 2, INT64_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bounceBytesNeeded(c.seconds, c.bands), c.needed) << c.name;
}

// There are two wordings: without a span the text speaks of very low space, with a span it names
// the amount needed. The volume is passed in as a value, so these cases don't depend on the disk
// of the machine that runs them.
TEST(DiskSpaceRefusalTest, RefusesBelowTheNeedWithTheVolumeNamed) {
    const std::string veryLow500 =
        "Very low disk space on \"Media\" (500 MB free). Free up space, or point the Bounce Work "
        "Folder at a roomier disk in Settings, before running a Learn.";
    const std::string twoBands =
        "Not enough free space for the bounce: about 6.49 GB needed, 5 GB free on \"Media\". "
        "Free up space, or point the Bounce Work Folder at a roomier disk in Settings.";
    // The need of one band for an hour, 3'110'400'000 + 268'435'456. Free space equal to it is
    // accepted and one byte less is refused, although both amounts then print as 3.38 GB.
    const int64_t oneHourNeed = 3'378'835'456;
    struct Case {
        const char* name;
        int64_t free;
        double seconds;
        int bands;
        std::optional<std::string> refusal;
    } cases[] = {
        {"500 MB, no span", 500'000'000, 0, 1, veryLow500},
        {"5 GB, one band, an hour", 5'000'000'000, 3600, 1, std::nullopt},
        {"5 GB, two bands, an hour", 5'000'000'000, 3600, 2, twoBands},
        {"exactly the need", oneHourNeed, 3600, 1, std::nullopt},
        {"one byte short", oneHourNeed - 1, 3600, 1,
         "Not enough free space for the bounce: about 3.38 GB needed, 3.38 GB free on \"Media\". "
         "Free up space, or point the Bounce Work Folder at a roomier disk in Settings."},
        // A full volume refuses (only a volume that cannot be read never does).
        {"full volume, no span", 0, 0, 1,
         "Very low disk space on \"Media\" (Zero KB free). Free up space, or point the Bounce "
         "Work Folder at a roomier disk in Settings, before running a Learn."},
        {"full volume, a span", 0, 60, 1,
         "Not enough free space for the bounce: about 734 MB needed, Zero KB free on \"Media\". "
         "Free up space, or point the Bounce Work Folder at a roomier disk in Settings."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(diskSpaceRefusal(VolumeSpace{c.free, "Media"}, c.seconds, c.bands), c.refusal)
            << c.name;
    }
    EXPECT_EQ(freeSpaceLine(VolumeSpace{10'000'000'000, "Media"}), "10 GB free on Media");
    // "the disk" is the name used when no mount point supplies one; this line takes it without
    // quotes, unlike the refusals.
    EXPECT_EQ(freeSpaceLine(VolumeSpace{10'000'000'000, "the disk"}), "10 GB free on the disk");
}

// In mountinfo the fifth field is the mount point, and a space inside it is written as \040, which
// has to be decoded before paths are compared. For "/media/user/Media Two/x" both "/" and the
// decoded mount point hold the path, and the longer one wins. "/var/tmp" is held by "/" alone,
// which has no last component to show. The malformed line must be passed over without spoiling the
// rest.
TEST(VolumeNameTest, LastComponentOfTheLongestMountPointHoldingThePath) {
    const std::string mountInfo =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 8:17 / /media/user/Media rw,nosuid shared:20 - exfat /dev/sdb1 rw\n"
        "41 22 8:33 / /media/user/Media\\040Two rw shared:21 - ext4 /dev/sdc1 rw\n"
        "42 22 0:45 / /home rw shared:22 - ext4 /dev/sda2 rw\n"
        "garbage line\n";
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"/media/user/Media/bounces", "Media"},
        {"/media/user/Media", "Media"},
        {"/media/user/Media Two/x", "Media Two"},
        {"/media/user/MediaThree/x", "the disk"},  // a prefix of a name is not a mount point
        {"/home/user/.cache/Quorvelle Pro", "home"},
        {"/var/tmp", "the disk"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(volumeNameFromMountInfo(mountInfo, c.path), c.name) << c.path;
    EXPECT_EQ(volumeNameFromMountInfo("", "/anything"), "the disk");
}

class BounceWorkFolderTest : public ::testing::Test {
protected:
    std::shared_ptr<InMemorySettings> settings = std::make_shared<InMemorySettings>();
    test::TempHome chosenRoot;

    void SetUp() override {
        // The order counts: logging is on and the settings are installed before the folder is
        // resolved, and the log is cleared last, so that each test starts with a count of 0. The
        // resolving call is needed because the memory of a reported path outlives a single test.
        settings->set(kDiagnosticLoggingEnabledKey, true);
        EngineSettings::install(settings);
        bounceWorkDirectory();  // no choice: forgets any earlier report
        DiagnosticLog::clear();
    }
    void TearDown() override { EngineSettings::install(std::make_shared<InMemorySettings>()); }

    void choose(const std::string& path) { settings->set(kBounceWorkDirectoryKey, path); }
    // Counts the fallback reports of any path. A log that doesn't exist reads as no lines, so the
    // result is 0.
    static int fallbackLines() {
        std::ifstream in(DiagnosticLog::path());
        int count = 0;
        for (std::string line; std::getline(in, line);)
            count += line.find("BOUNCE : dossier choisi inutilisable (") != std::string::npos;
        return count;
    }
};

TEST_F(BounceWorkFolderTest, WithoutAChoiceBouncesGoToThePrivateCacheFolder) {
    const std::string cache = *paths::cacheDir();
    // Two ways of having no choice, an empty value and an absent key; nullptr stands for the
    // second. The casts give both elements one type, which the braced list needs.
    for (const char* setting : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
        if (setting) {
            choose(setting);
        } else {
            settings->remove(kBounceWorkDirectoryKey);
        }
        EXPECT_EQ(bounceWorkDirectory(), cache);
    }
    struct stat st {};
    // lstat() doesn't follow a link, so a link to a folder would fail the check below.
    ASSERT_EQ(::lstat(cache.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask leaves the permission bits alone: the owner has full access, the group and others
    // have none.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(fallbackLines(), 0) << "an empty setting is no choice";
}

TEST_F(BounceWorkFolderTest, AUsableChosenFolderIsUsedAsItIs) {
    choose(chosenRoot.path());
    // The path comes back exactly as it was set, not in a normalised form.
    EXPECT_EQ(bounceWorkDirectory(), chosenRoot.path());
    EXPECT_EQ(fallbackLines(), 0);
}

TEST_F(BounceWorkFolderTest, AnUnusableChoiceFallsBackAndIsLoggedOncePerPath) {
    // The parent folders don't exist either, as when a volume is not mounted.
    const std::string unmounted = chosenRoot.path() + "/Volumes/Gone";
    const std::string file = chosenRoot.path() + "/a-file";
    std::ofstream(file) << "not a folder";
    const std::string cache = *paths::cacheDir();

    choose(unmounted);
    EXPECT_EQ(bounceWorkDirectory(), cache);
    // The second call repeats the failure of the same path; it has to fall back again but add no
    // line to the log.
    EXPECT_EQ(bounceWorkDirectory(), cache);
    EXPECT_EQ(fallbackLines(), 1);
    std::ifstream in(DiagnosticLog::path());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("BOUNCE : dossier choisi inutilisable (" + unmounted +
                              "), repli sur le temporaire système. Volume démonté ?"),
              std::string::npos)
        << text.str();

    choose(file);  // another path: logged again; a file is no folder
    EXPECT_EQ(bounceWorkDirectory(), cache);
    EXPECT_EQ(fallbackLines(), 2);

    // Usable in between: the next failure of the same path is logged again.
    fs::create_directories(unmounted);
    choose(unmounted);
    EXPECT_EQ(bounceWorkDirectory(), unmounted);
    // Removes just the last folder, which is empty, so the chosen path stops existing while the
    // setting still names it.
    fs::remove(unmounted);
    EXPECT_EQ(bounceWorkDirectory(), cache);
    EXPECT_EQ(fallbackLines(), 3);

    // The choice removed, then made again: logged again.
    choose("");
    // Called for its side effect: resolving with no choice makes the code forget which path it
    // reported, so the same path counts as new below.
    bounceWorkDirectory();
    choose(unmounted);
    bounceWorkDirectory();
    EXPECT_EQ(fallbackLines(), 4);
}

TEST_F(BounceWorkFolderTest, AFolderWithoutWriteAccessIsUnusable) {
    // Permission bits don't stop root from writing, so the folder would count as usable and the
    // test would fail for no good reason.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
    const std::string readOnly = chosenRoot.path() + "/read-only";
    // Created first and restricted afterwards: 0500 allows listing and entering the folder but no
    // writing into it.
    fs::create_directories(readOnly);
    ::chmod(readOnly.c_str(), 0500);
    choose(readOnly);
    EXPECT_EQ(bounceWorkDirectory(), *paths::cacheDir());
    ::chmod(readOnly.c_str(), 0700);
}

TEST_F(BounceWorkFolderTest, ALinkInPlaceOfTheCacheFolderGivesNoFolder) {
    const std::string cache = *paths::cacheDir();
    fs::remove_all(cache);
    // The link points to a folder that would be usable if it were chosen. It's turned down all the
    // same, because the private cache folder has to be a real folder and not a link that leads
    // elsewhere.
    fs::create_directory_symlink(chosenRoot.path(), cache);
    EXPECT_EQ(bounceWorkDirectory(), std::nullopt);
    EXPECT_EQ(bounceVolumeFreeSpaceLine(), std::nullopt);
    // Without a folder there is no volume to measure, and an unknown amount of space doesn't
    // refuse a bounce, not even one of an hour.
    EXPECT_EQ(bounceDiskSpaceRefusal(3600, 1), std::nullopt);
    // Deletes the link and not its target, so that later tests don't find it in place of the cache
    // folder.
    fs::remove(cache);
}

TEST_F(BounceWorkFolderTest, TheFolderVolumeAnswersWithItsRealFigures) {
    choose(chosenRoot.path());
    const auto volume = volumeSpaceOf(chosenRoot.path());
    ASSERT_TRUE(volume);
    EXPECT_GT(volume->freeBytes, 0);
    EXPECT_FALSE(volume->name.empty());
    const auto line = bounceVolumeFreeSpaceLine();
    ASSERT_TRUE(line);
    // Compares the name but not the amount, since other programs may change the free space between
    // the two readings.
    EXPECT_TRUE(line->ends_with(" free on " + volume->name)) << *line;
    // No volume holds an hour of bounces for a billion bands; one with room for the floor takes
    // a one-second span.
    EXPECT_TRUE(bounceDiskSpaceRefusal(3600, 1'000'000'000).has_value());
    // One second needs no more than the 700 MiB floor. Asking for twice that leaves room for
    // changes between the readings, and on a fuller disk the check is left out.
    if (volume->freeBytes > 2 * int64_t{734'003'200}) {
        EXPECT_EQ(bounceDiskSpaceRefusal(1, 1), std::nullopt);
    }
    // A path that doesn't exist gives no figures at all, rather than a volume with 0 bytes free,
    // which would be refused.
    EXPECT_EQ(volumeSpaceOf(chosenRoot.path() + "/missing"), std::nullopt);
}

}  // namespace
}  // namespace qv
