// The simulated Pro Tools as the set-ups meet it: presses that answer late, never or with an
// error and act after a delay, its menu bar, its windows' focus, and the video engine's windows
// in the window server's list.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/automation/ProToolsFixture.h"
#include "tests/support/Units.h"

namespace qv::automation {
namespace {

using sim::SimulatedProTools;
using E = ConfigError;

using qv::test::kMs;

using SimulatedProToolsTest = test::ProToolsFixture;

TEST_F(SimulatedProToolsTest, PressesAnswerAndActAsDescribed) {
    struct Case {
        const char* name;
        SimulatedProTools::PressSpec press;
        SetupStatus status;
        // When the effect ran, from the start; nothing: it never ran.
        std::optional<int64_t> effectAtNs;
        int64_t endNs;
    };
    const std::vector<Case> cases{
        {"quick", {}, std::nullopt, 0, 0},
        {"late, effect later", {.latencyNs = 500 * kMs, .effectDelayNs = 250 * kMs}, std::nullopt,
         750 * kMs, 500 * kMs},
        // Given up on, the press still reaches Pro Tools when it answers.
        {"hangs past the limit", {.latencyNs = 5000 * kMs}, E::ActionTimedOut{"Step", "OK"},
         5000 * kMs, 3000 * kMs},
        {"never answers", {.hangs = true}, E::ActionTimedOut{"Step", "OK"}, std::nullopt,
         3000 * kMs},
        {"refused", {.result = ax::ActionResult::cannotComplete}, E::ActionFailed{"Step", "OK"},
         std::nullopt, 0},
    };
    const ax::Element window = proTools.addWindow({"Dialog"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ax::Element ok = proTools.addControl(window, {"AXButton", "OK"});
        std::optional<int64_t> effectAt;
        SimulatedProTools::PressSpec press = c.press;
        const int64_t begin = clock.nowNs();
        press.effect = [&] { effectAt = clock.nowNs() - begin; };
        proTools.setPress(ok, press);
        const std::optional<SetupStatus> status = run(toolkit.press(ok, "Step", "OK"));
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, c.status);
        EXPECT_EQ(clock.nowNs() - begin, c.endNs);
        // Let a late answer and its effect come in.
        clock.advance(6 * kNsPerSecond);
        EXPECT_EQ(effectAt, c.effectAtNs);
    }
}

TEST_F(SimulatedProToolsTest, MenuBarCommandsReachTheirItems) {
    int opened = 0;
    const std::optional<ax::Element> item = proTools.menuItem("Setup", "Preferences...");
    ASSERT_TRUE(item.has_value());
    proTools.setPress(*item, {.effect = [&] { ++opened; }});
    EXPECT_EQ(*run(toolkit.clickMenuItem(proTools.application(), "Setup", "Preferences...",
                                         "Preferences")),
              std::nullopt);
    clock.runDue();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(*run(toolkit.clickMenuItem(proTools.application(), "Window", "Edit", "Generate MTC")),
              std::nullopt);
    EXPECT_EQ(*run(toolkit.clickMenuItem(proTools.application(), "Setup", "Peripherals",
                                         "Peripherals")),
              SetupStatus(E::ElementNotFound{"Peripherals", "Peripherals"}));
}

TEST_F(SimulatedProToolsTest, WindowsKeepTheirOrderFocusAndMinimisedState) {
    const ax::Element edit = proTools.addWindow({"Edit: Reel 1"});
    const ax::Element mix = proTools.addWindow({"Mix: Reel 1"});
    const ax::Element video = proTools.addWindow({"Video", {}, true});
    EXPECT_EQ(toolkit.allWindows(proTools.application()), (std::vector{edit, mix, video}));
    EXPECT_EQ(proTools.focusedWindow(), edit);

    // Raising brings a window to the front and makes it the main window.
    EXPECT_EQ(desktop.accessibility.performAction(mix, ax::kRaiseAction),
              ax::ActionResult::success);
    clock.runDue();
    EXPECT_EQ(toolkit.allWindows(proTools.application()), (std::vector{mix, edit, video}));
    EXPECT_EQ(desktop.accessibility.attributeValue(proTools.application(), "AXFocusedWindow")
                  .value(),
              ax::Value(mix));
    EXPECT_EQ(desktop.accessibility.attributeValue(mix, "AXMain").value(), ax::Value(true));
    EXPECT_EQ(desktop.accessibility.attributeValue(edit, "AXMain").value(), ax::Value(false));

    // Minimising the focused window hands the focus to the next one still on screen.
    ASSERT_TRUE(desktop.accessibility.setAttributeValue(mix, "AXMinimized", true));
    EXPECT_TRUE(proTools.isMinimized(mix));
    EXPECT_EQ(proTools.focusedWindow(), edit);
    ASSERT_TRUE(desktop.accessibility.setAttributeValue(video, "AXMain", true));
    EXPECT_EQ(proTools.focusedWindow(), video);
}

TEST_F(SimulatedProToolsTest, VideoWindowsInTheWindowServersList) {
    const ax::Element picture = proTools.addVideoWindow(
        {ax::Rect{{100, 50}, {1208, 800}}, ax::Point{0, 25}});
    proTools.addWindowListEntry({sim::kVideoEnginePid, "Avid Video Engine", 0, 0, 80, 60});
    proTools.addWindowListEntry({std::nullopt, "Avid Video Engine", 10, 10, 500, 500});
    const std::vector<ax::WindowDescription> expected{
        {sim::kVideoEnginePid, "Avid Video Engine", 100, 75, 1208, 800},
        {sim::kVideoEnginePid, "Avid Video Engine", 0, 0, 80, 60},
        {std::nullopt, "Avid Video Engine", 10, 10, 500, 500}};
    EXPECT_EQ(desktop.windows.onScreenWindows(), expected);

    // The picture under the window's centre names its window; a move moves the list's entry.
    const Result<ax::Element> hit = desktop.accessibility.elementAtPosition(704, 450);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.value().pid, sim::kVideoEnginePid);
    EXPECT_EQ(desktop.accessibility.attributeValue(hit.value(), "AXWindow").value(),
              ax::Value(picture));
    proTools.setVideoFault(picture, SimulatedProTools::VideoFault::putBackRefused);
    EXPECT_TRUE(desktop.accessibility.setAttributeValue(picture, "AXPosition",
                                                        ax::Point{-30000, -30000}));
    EXPECT_EQ(desktop.windows.onScreenWindows()->front().x, -30000);
    EXPECT_EQ(desktop.windows.onScreenWindows()->front().y, -29975);
    EXPECT_FALSE(desktop.accessibility.setAttributeValue(picture, "AXPosition",
                                                         ax::Point{100, 50}));
    EXPECT_EQ(proTools.videoWindowPosition(picture), (ax::Point{-30000, -30000}));
}

}  // namespace
}  // namespace qv::automation
