/*
 * Checks how an installed plug-in's version is found, compared with a minimum and turned into
 * user-facing text. The version comparison is tested on plain strings. The folder tests write
 * small version files under HOME, run the probe over them and compare the finding, its summary
 * line and its failure note. The last test uses the probe's own standard locations instead of a
 * supplied list, so its result depends on what HOME points to.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/link/InstalledPluginProbe.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using Kind = InstalledPluginProbe::Finding::Kind;

TEST(InstalledPluginProbe, VersionsAgainstTheMinimum) {
    struct Case {
        const char* version;
        bool older;
    };
    const Case cases[] = {
        {"0.9.9", false},    {"0.9.10", false},   {"0.9.8.99", true},  {"1.0", false},
        {"0.9.9.0b1", false}, {"0.9.x.5", true},  {"0.9.9.0", false},  {"0..9.9", false},
        {".0.9.9.0.", false}, {"", true},         {"+1.0", false},     {"-1.5", true},
        {"99999999999999999999.0", true},  // beyond 64 bits: 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InstalledPluginProbe::isOlder(c.version, InstalledPluginProbe::kMinimumVersion),
                  c.older)
            << c.version;
    }
    EXPECT_FALSE(InstalledPluginProbe::isOlder("1.2", "1.2.0.0"));  // equal is not older
    EXPECT_TRUE(InstalledPluginProbe::isOlder("1.2", "1.2.0.1"));
}

class ProbeFolders : public testing::Test {
protected:
    void SetUp() override {
        // HOME must be set, since a path cannot be built from a null pointer. The folder below it
        // is deleted before each test.
        root_ = fs::path(std::getenv("HOME")) / "probe";
        fs::remove_all(root_);
    }
    std::string write(const std::string& relative, const std::string& text) {
        const fs::path file = root_ / relative;
        fs::create_directories(file.parent_path());
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // a probe reads it. Binary mode keeps line endings such as "\r\n" exactly as given.
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }
    std::string path(const std::string& relative) const { return (root_ / relative).string(); }

    fs::path root_;
};

TEST_F(ProbeFolders, FirstBundleFoundAnswersWithItsTexts) {
    const std::string vst3 = std::string(InstalledPluginProbe::kVst3VersionFile);
    const std::string lv2 = std::string(InstalledPluginProbe::kLv2VersionFile);
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // written under the root
        Kind kind;
        std::string summary;
        std::string note;  // empty: none
    };
    // The version and host name in this text must match the 0.9.8 files and the "Ardour" argument
    // used below.
    const std::string tooOldNote =
        "The plug-in installed on this computer is version 0.9.8, which is too old to talk to "
        "this app. Run the Quorvelle Pro installer again to update it, then restart Ardour.";
    const std::string missingNote =
        "No Quorvelle plug-in is installed on this computer. Run the Quorvelle Pro installer "
        "again, then restart Ardour.";
    // Surrounding whitespace is dropped from the version, and a file that is blank or oversized
    // counts as no plug-in at all.
    const Case cases[] = {
        {"none", {}, Kind::notInstalled, "Plug-in: not installed", missingNote},
        {"exactly the minimum", {{"user/" + vst3, "0.9.9.0\n"}}, Kind::upToDate,
         "Plug-in: 0.9.9.0", ""},
        {"too old", {{"user/" + vst3, "0.9.8"}}, Kind::tooOld,
         "Plug-in: 0.9.8 (too old for this app)", tooOldNote},
        {"empty version file", {{"user/" + vst3, " \n"}}, Kind::notInstalled,
         "Plug-in: not installed", missingNote},
        {"user bundle before the system one",
         {{"user/" + lv2, "1.0.1\r\n"}, {"system/" + vst3, "0.9.8"}}, Kind::upToDate,
         "Plug-in: 1.0.1", ""},
        {"system bundle when the user has none", {{"system/" + vst3, "0.9.8"}}, Kind::tooOld,
         "Plug-in: 0.9.8 (too old for this app)", tooOldNote},
        {"oversized file", {{"user/" + vst3, std::string(300, '1')}}, Kind::notInstalled,
         "Plug-in: not installed", missingNote},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a user bundle from an earlier case would still be found first and hide the
        // system one.
        fs::remove_all(root_);
        for (const auto& [file, text] : c.files) write(file, text);
        // List order sets precedence: both user paths come before the system ones, so a user LV2
        // at 1.0.1 wins over a system VST3 at 0.9.8.
        const auto finding = InstalledPluginProbe::probe(
            {path("user/" + vst3), path("user/" + lv2), path("system/" + vst3),
             path("system/" + lv2)});
        EXPECT_EQ(finding.kind, c.kind);
        EXPECT_EQ(InstalledPluginProbe::summaryLine(finding), c.summary);
        EXPECT_EQ(InstalledPluginProbe::learnFailureNote(finding, "Ardour").value_or(""), c.note);
    }
}

TEST_F(ProbeFolders, StandardFoldersStartWithTheUsersOwn) {
    const auto files = InstalledPluginProbe::versionFiles();
    // Stops the test on a wrong count, because the checks below index up to files[5].
    ASSERT_EQ(files.size(), 6u);
    const std::string home = std::getenv("HOME");
    EXPECT_EQ(files[0], home + "/.vst3/Quorvelle.vst3/Contents/Resources/version.txt");
    EXPECT_EQ(files[1], home + "/.lv2/Quorvelle.lv2/version.txt");
    EXPECT_EQ(files[5], "/usr/lib/lv2/Quorvelle.lv2/version.txt");

    // A bundle installed in the temporary home is what the probe finds.
    write("../.vst3/" + std::string(InstalledPluginProbe::kVst3VersionFile), "1.0.1\n");
    EXPECT_EQ(InstalledPluginProbe::summaryLine(), "Plug-in: 1.0.1");
    EXPECT_FALSE(InstalledPluginProbe::learnFailureNote("your DAW"));
}

}  // namespace
}  // namespace qv
