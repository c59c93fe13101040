/*
 * Checks how a login item is written, detected and removed as a desktop entry in the autostart
 * folder. One test compares quoted Exec arguments with literal strings; the others call setEnabled
 * and isEnabled on real files and then look at the folder. The file tests build their paths from
 * HOME, which must be set, and depend on XDG_CONFIG_HOME, which belongs to the whole process, so
 * each sets or clears it before its first call and leaves it unset.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/shell/LoginItemManager.h"
#include "app/shell/OwnExecutable.h"
#include "tests/support/TextFile.h"

namespace qv {
namespace {

namespace fs = std::filesystem;


TEST(LoginItemManager, ExecArgumentFollowsTheDesktopEntryQuoting) {
    struct Case {
        const char* argument;
        const char* value;
    };
    // A single backslash ends as four: quoting makes it two, and the file's own escaping doubles
    // both. A newline ends as one backslash and an n, and a percent sign is doubled without
    // bringing on quotes.
    const Case cases[] = {
        {"/usr/bin/quorvelle-pro", "/usr/bin/quorvelle-pro"},
        {"/opt/My Apps/quorvelle-pro", "\"/opt/My Apps/quorvelle-pro\""},
        {"/opt/it's/q", "\"/opt/it's/q\""},
        // Inside the quotes ", `, $ and \ take a backslash; the file then doubles backslashes.
        {"/a\"b", "\"/a\\\\\"b\""},
        {"/a$b`c", "\"/a\\\\$b\\\\`c\""},
        {"/a\\b", "\"/a\\\\\\\\b\""},
        {"/100%/q", "/100%%/q"},
        {"/a\nb", "\"/a\\nb\""},
    };
    for (const Case& c : cases) EXPECT_EQ(LoginItemManager::execArgument(c.argument), c.value);
}

TEST(LoginItemManager, EnableDisableAndStateInTheAutostartFolder) {
    unsetenv("XDG_CONFIG_HOME");
    const std::string path = std::string(std::getenv("HOME")) + "/.config/autostart/" +
                             LoginItemManager::kFileName;
    // Stops the test on a mismatch, because the steps below delete, read and append to this very
    // path.
    ASSERT_EQ(LoginItemManager::entryPath(), path);
    fs::remove(path);
    EXPECT_FALSE(LoginItemManager::isEnabled());

    EXPECT_EQ(LoginItemManager::setEnabled(true), std::nullopt);
    EXPECT_TRUE(LoginItemManager::isEnabled());
    const std::string entry = test::readFile(path);
    // rfind from position 0 can match only at the very start, so the group header has to be the
    // first line.
    EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(entry.find("\nExec=" + LoginItemManager::execArgument(ownExecutable()) + "\n"),
              std::string::npos)
        << entry;
    EXPECT_FALSE(ownExecutable().empty());
    // Enabling again replaces the entry.
    EXPECT_EQ(LoginItemManager::setEnabled(true), std::nullopt);
    EXPECT_TRUE(LoginItemManager::isEnabled());

    // A desktop turns an entry off with Hidden=true.
    std::ofstream(path, std::ios::app) << "Hidden = true\n";
    // The appended line has spaces around its equals sign, so this also checks that the reader
    // accepts that form.
    EXPECT_FALSE(LoginItemManager::isEnabled());

    EXPECT_EQ(LoginItemManager::setEnabled(false), std::nullopt);
    EXPECT_FALSE(fs::exists(path));
    // Disabling with no entry left counts as success, not as an error.
    EXPECT_EQ(LoginItemManager::setEnabled(false), std::nullopt);

    // XDG_CONFIG_HOME moves it.
    const std::string config = std::string(std::getenv("HOME")) + "/elsewhere";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    EXPECT_EQ(LoginItemManager::setEnabled(true), std::nullopt);
    EXPECT_TRUE(fs::exists(config + "/autostart/" + LoginItemManager::kFileName));
    EXPECT_EQ(LoginItemManager::setEnabled(false), std::nullopt);
    unsetenv("XDG_CONFIG_HOME");
}

TEST(LoginItemManager, TheEntryTakesTheDesktopIdAndReplacesTheEarlierName) {
    unsetenv("XDG_CONFIG_HOME");
    const std::string folder = std::string(std::getenv("HOME")) + "/.config/autostart/";
    EXPECT_EQ(std::string(LoginItemManager::kFileName), "com.quorvelleapp.QuorvellePro.desktop");
    const std::string earlier = folder + "quorvelle-pro.desktop";
    const std::string current = folder + "com.quorvelleapp.QuorvellePro.desktop";
    struct Case {
        const char* earlierEntry;  // what the earlier name holds; null: no such file
        bool enabledBefore;
        bool enable;
    };
    const Case cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=/usr/bin/quorvelle-pro\n", true, true},
        {"[Desktop Entry]\nType=Application\nExec=/usr/bin/quorvelle-pro\n", true, false},
        {"[Desktop Entry]\nHidden=true\n", false, true},
        {"[Desktop Entry]\nHidden=true\n", false, false},
        {nullptr, false, true},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since the rows share the same checks.
        SCOPED_TRACE(std::string(c.earlierEntry ? c.earlierEntry : "none") +
                     (c.enable ? " enable" : " disable"));
        // A row that enables leaves this file behind, and it would answer isEnabled in place of
        // the earlier entry written below.
        fs::remove(current);
        // An ofstream creates the file but not its folder.
        fs::create_directories(folder);
        if (c.earlierEntry) std::ofstream(earlier) << c.earlierEntry;
        // An entry under the earlier name counts as enabled on its own, unless it carries
        // Hidden=true.
        EXPECT_EQ(LoginItemManager::isEnabled(), c.enabledBefore);
        EXPECT_EQ(LoginItemManager::setEnabled(c.enable), std::nullopt);
        // One entry at most, under the desktop id, with the installed entry's icon.
        EXPECT_FALSE(fs::exists(earlier));
        EXPECT_EQ(fs::exists(current), c.enable);
        EXPECT_EQ(LoginItemManager::isEnabled(), c.enable);
        if (c.enable) {
            EXPECT_NE(test::readFile(current).find("\nIcon=com.quorvelleapp.QuorvellePro\n"),
                      std::string::npos);
        }
    }
    // The last row enables, so its entry is still there.
    LoginItemManager::setEnabled(false);
}

TEST(LoginItemManager, AnInputOutputErrorReturnsItsText) {
    const std::string config = std::string(std::getenv("HOME")) + "/blocked";
    fs::create_directories(config);
    std::ofstream(config + "/autostart") << "a file where the folder should be";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // The expected text is the system's English wording for ENOTDIR, which comes up because a path
    // component is a plain file.
    EXPECT_EQ(LoginItemManager::setEnabled(true), std::string("Not a directory"));
    EXPECT_FALSE(LoginItemManager::isEnabled());
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace qv
