// The drawing set-up of a machine without a GPU: what it sets for how many cores, that a render
// node means a GPU, and that the user's own values stay.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/shell/SoftwareRendering.h"
#include "tests/support/TempHome.h"

namespace qv::softwarerendering {
namespace {

TEST(SoftwareRendering, HalfTheCoresForEachContextAndOneUpdateAPeriodWithoutAGpu) {
    struct Case {
        bool renderNode;
        unsigned cores;
        std::vector<Variable> expected;
    };
    const std::vector<Case> cases = {
        {true, 8, {}},
        {false, 8, {{"LP_NUM_THREADS", "4"}, {"QT_QPA_UPDATE_IDLE_TIME", "16"}}},
        {false, 16, {{"LP_NUM_THREADS", "8"}, {"QT_QPA_UPDATE_IDLE_TIME", "16"}}},
        // Never fewer than two threads, nor none when the count is unknown (0).
        {false, 3, {{"LP_NUM_THREADS", "2"}, {"QT_QPA_UPDATE_IDLE_TIME", "16"}}},
        {false, 0, {{"LP_NUM_THREADS", "2"}, {"QT_QPA_UPDATE_IDLE_TIME", "16"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cores) + (c.renderNode ? " with" : " without") + " a GPU");
        EXPECT_EQ(tuning(c.renderNode, c.cores), c.expected);
    }
}

TEST(SoftwareRendering, ARenderNodeInTheDriFolderIsAGpu) {
    const test::TempHome folder;
    const std::filesystem::path dri = folder.path();
    EXPECT_FALSE(hasRenderNode(dri / "missing"));
    EXPECT_FALSE(hasRenderNode(dri));
    // A display controller alone (a virtual machine's, a server's) renders nothing.
    std::ofstream(dri / "card0").put('\n');
    EXPECT_FALSE(hasRenderNode(dri));
    std::ofstream(dri / "renderD128").put('\n');
    EXPECT_TRUE(hasRenderNode(dri));
}

TEST(SoftwareRendering, TheUsersOwnValuesStay) {
    const char* kName = "LP_NUM_THREADS";
    const char* before = std::getenv(kName);
    const std::string saved = before ? before : "";
    setenv(kName, "7", 1);
    configure();
    EXPECT_STREQ(std::getenv(kName), "7");
    if (before) {
        setenv(kName, saved.c_str(), 1);
    } else {
        unsetenv(kName);
    }
}

}  // namespace
}  // namespace qv::softwarerendering
