// Both set-ups with the services the application gives them on Linux: never trusted, they stop
// at the permission check before touching anything.

#include <gtest/gtest.h>

#include <unistd.h>

#include "app/automation/ProToolsMIDIConfigurator.h"
#include "app/automation/ProToolsMTCConfigurator.h"
#include "app/automation/ThreadPressRunner.h"
#include "platform/accessibility/LinuxAccessibility.h"
#include "platform/accessibility/LinuxSyntheticInput.h"
#include "platform/accessibility/LinuxWindowList.h"
#include "tests/automation/ToolkitFixture.h"
#include "tests/fakes/FakeAppWindows.h"

namespace qv::automation {
namespace {

// No descriptor is watched in these runs.
class IdleWatcher final : public ax::DescriptorWatcher {
public:
    std::unique_ptr<Watch> watchReadable(int, std::function<void()>) override {
        return std::make_unique<Watch>();
    }
};

class SetupOnLinuxTest : public ::testing::Test, public test::VirtualTime {
protected:
    IdleWatcher watcher;
    // The host of the plug-in: this very process, so "Pro Tools" is running.
    ax::LinuxAccessibility accessibility{watcher, [] { return getpid(); }};
    ax::LinuxSyntheticInput input;
    ax::LinuxWindowList windowList;
    ThreadPressRunner presses{accessibility, main};
    qv::test::FakeAppWindows windows;
    WindowCurtain curtain{windows, accessibility, windowList, {}};
    SetupGate gate{main};
    SetupEnvironment environment{
        SetupServices{accessibility, input, windowList, main, presses, {}}, curtain, gate};
};

TEST_F(SetupOnLinuxTest, BothSetUpsAnswerThatThePermissionIsMissing) {
    windows.add();
    ProToolsMIDIConfigurator machineControl(environment);
    ProToolsMTCConfigurator generator(environment);
    const SetupOutcome refused = SetupOutcome::failed(ConfigError::AccessibilityNotGranted{});
    EXPECT_EQ(run(machineControl.configure()), refused);
    EXPECT_EQ(run(generator.configure()), refused);
    EXPECT_EQ(ConfigError(ConfigError::AccessibilityNotGranted{}).message(),
              "Accessibility permission hasn't been granted yet.");
    EXPECT_TRUE(windows.calls.empty()) << "the curtain stayed up";
    EXPECT_FALSE(gate.busy());
}

}  // namespace
}  // namespace qv::automation
