// The windows carry the installed desktop entry's id: as Qt's desktop file name and, through Qt's
// "-name" option, as the instance part of their X11 class (the entry's StartupWMClass).

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <string>
#include <vector>

#include "app/shell/DesktopIdentity.h"

namespace qv {
namespace {

// Each command line goes through applicationArguments and the whole result is compared, order
// included; the second test checks the id constant and what Qt reports once it is applied.
TEST(DesktopIdentity, TheApplicationObjectIsNamedAfterTheEntryUnlessTheUserNamedIt) {
    struct Case {
        std::vector<std::string> given;
        std::vector<std::string> passed;
    };
    const std::string id = "com.quorvelleapp.QuorvellePro";
    // The pair goes right after the program name, so "-platform" moves from index 1 to 3; a
    // "-name" or "--name" already given leaves the list as it was.
    const Case cases[] = {
        {{"quorvelle-pro"}, {"quorvelle-pro", "-name", id}},
        {{"/usr/bin/quorvelle-pro", "-platform", "offscreen"},
         {"/usr/bin/quorvelle-pro", "-name", id, "-platform", "offscreen"}},
        {{"quorvelle-pro", "-name", "mine"}, {"quorvelle-pro", "-name", "mine"}},
        {{"quorvelle-pro", "--name", "mine"}, {"quorvelle-pro", "--name", "mine"}},
    };
    for (const Case& c : cases) {
        // argv needs writable characters, so the const strings are copied; storage must not change
        // while argv points into it.
        std::vector<std::string> storage = c.given;
        std::vector<char*> argv;
        for (std::string& argument : storage) argv.push_back(argument.data());
        const std::vector<char*> arguments =
            desktopidentity::applicationArguments(int(argv.size()), argv.data());
        // Stops here on an empty result, on which back() and end() - 1 would be undefined.
        ASSERT_FALSE(arguments.empty());
        EXPECT_EQ(arguments.back(), nullptr);
        // Leaves out the closing null, from which no std::string can be built.
        const std::vector<std::string> passed(arguments.begin(), arguments.end() - 1);
        EXPECT_EQ(passed, c.passed);
    }
}

TEST(DesktopIdentity, TheDesktopFileNameIsTheEntrysId) {
    EXPECT_STREQ(desktopidentity::kId, "com.quorvelleapp.QuorvellePro");
    desktopidentity::applyDesktopFileName();
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("com.quorvelleapp.QuorvellePro"));
}

}  // namespace
}  // namespace qv
