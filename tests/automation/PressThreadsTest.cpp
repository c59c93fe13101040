// Presses on real threads racing the production executor's timers, with short limits: the
// caller resumes exactly once whichever side ends first, a late answer is dropped, and blocked
// threads are capped.

#include <gtest/gtest.h>

#include <QObject>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "app/automation/SetupToolkit.h"
#include "app/automation/ThreadPressRunner.h"
#include "app/model/QtMainExecutor.h"
#include "platform/accessibility/SimulatedDesktop.h"
#include "tests/model/QtTestApp.h"
#include "tests/support/Units.h"

namespace qv::automation {
namespace {

using Behaviour = ax::SimulatedAccessibility::ActionBehaviour;
constexpr pid_t kPid = 4242;
using qv::test::kMs;

class PressThreadsTest : public ::testing::Test {
protected:
    PressThreadsTest() {
        desktop.accessibility.launch(std::string(ax::kProToolsBundleIdentifier), kPid);
        button = desktop.accessibility.addElement(kPid);
    }
    // Hung presses answer before the runner goes, so it joins every thread it started.
    ~PressThreadsTest() override { desktop.accessibility.releaseHungActions(); }

    void behave(Behaviour behaviour) {
        desktop.accessibility.setActionBehaviour(button, std::string(ax::kPressAction), behaviour);
    }

    // Starts a press with `limitSeconds`; every resumption of its caller is recorded.
    struct Pressing {
        std::vector<ActionOutcome> resumptions;
    };
    std::shared_ptr<Pressing> startPress(double limitSeconds) {
        auto pressing = std::make_shared<Pressing>();
        auto body = [](SetupToolkit& toolkit, ax::Element element, double limit,
                       std::shared_ptr<Pressing> into) -> QCoro::Task<void> {
            into->resumptions.push_back(co_await toolkit.performAX(element, limit));
        };
        tasks.push_back(body(toolkit, button, limitSeconds, pressing));
        return pressing;
    }
    // Runs the event loop for a while, so that anything still due would arrive.
    static void settle(int ms) {
        qv::test::spinUntil([] { return false; }, ms);
    }

    int qtApplication = (qv::test::ensureQtApplication(), 0);
    ax::SimulatedDesktop desktop{HostClock::system()};
    QObject context;
    QtMainExecutor main{&context};
    ThreadPressRunner runner{desktop.accessibility, main};
    SetupToolkit toolkit{
        SetupServices{desktop.accessibility, desktop.input, desktop.windows, main, runner, {}}};
    ax::Element button;
    std::vector<QCoro::Task<void>> tasks;
};

TEST_F(PressThreadsTest, AHungPressTimesOutOnceAndItsLateAnswerIsDropped) {
    behave({.hangs = true});
    auto pressing = startPress(0.05);
    ASSERT_TRUE(qv::test::spinUntil([&] { return !pressing->resumptions.empty(); }, 10000));
    EXPECT_EQ(pressing->resumptions, std::vector{ActionOutcome::timeOut()});
    EXPECT_EQ(runner.blockedThreads(), 1);

    desktop.accessibility.releaseHungActions();
    EXPECT_EQ(desktop.accessibility.performedActions().size(), 1u) << "the press took effect";
    ASSERT_TRUE(qv::test::spinUntil([&] { return runner.blockedThreads() == 0; }, 10000));
    settle(50);
    EXPECT_EQ(pressing->resumptions.size(), 1u);
}

TEST_F(PressThreadsTest, ASlowSuccessResumesOnceAndTheTimerFindsItDone) {
    behave({.latencyNs = 20 * kMs});
    auto pressing = startPress(0.2);
    ASSERT_TRUE(qv::test::spinUntil([&] { return !pressing->resumptions.empty(); }, 10000));
    EXPECT_EQ(pressing->resumptions,
              std::vector{ActionOutcome::answered(ax::ActionResult::success)});
    settle(300);  // past the limit
    EXPECT_EQ(pressing->resumptions.size(), 1u);
}

TEST_F(PressThreadsTest, ALateResultTakesEffectButTheCallerHasTimedOut) {
    behave({.result = ax::ActionResult::notImplemented, .latencyNs = 150 * kMs});
    auto pressing = startPress(0.03);
    ASSERT_TRUE(qv::test::spinUntil([&] { return !pressing->resumptions.empty(); }, 10000));
    EXPECT_EQ(pressing->resumptions, std::vector{ActionOutcome::timeOut()});
    ASSERT_TRUE(qv::test::spinUntil(
        [&] { return desktop.accessibility.performedActions().size() == 1; }, 10000));
    settle(50);
    EXPECT_EQ(pressing->resumptions.size(), 1u);
}

TEST_F(PressThreadsTest, AtMostTwoThreadsStayBlocked) {
    behave({.hangs = true});
    for (int i = 1; i <= kMaxBlockedPresses; ++i) {
        auto pressing = startPress(0.02);
        ASSERT_TRUE(qv::test::spinUntil([&] { return !pressing->resumptions.empty(); }, 10000));
        EXPECT_EQ(runner.blockedThreads(), i);
    }
    ASSERT_TRUE(qv::test::spinUntil(
        [&] { return desktop.accessibility.actionsWaiting() == kMaxBlockedPresses; }, 10000));

    // Refused without a thread, and without waiting for its (long) limit.
    auto refused = startPress(3600.0);
    ASSERT_TRUE(qv::test::spinUntil([&] { return !refused->resumptions.empty(); }, 10000));
    EXPECT_EQ(refused->resumptions, std::vector{ActionOutcome::timeOut()});
    EXPECT_EQ(runner.blockedThreads(), kMaxBlockedPresses);
    EXPECT_EQ(desktop.accessibility.actionsWaiting(), kMaxBlockedPresses);

    // The press of a refused press reads as a time-out to the user.
    std::optional<SetupStatus> status;
    auto pressBody = [](SetupToolkit& t, ax::Element e,
                        std::optional<SetupStatus>& out) -> QCoro::Task<void> {
        out = co_await t.press(e, "Peripherals", "OK button");
    };
    tasks.push_back(pressBody(toolkit, button, status));
    ASSERT_TRUE(qv::test::spinUntil([&] { return status.has_value(); }, 10000));
    EXPECT_EQ(*status, SetupStatus(ConfigError::ActionTimedOut{"Peripherals", "OK button"}));

    // Once the blocked threads return, presses run again.
    desktop.accessibility.releaseHungActions();
    behave({});
    auto again = startPress(5.0);
    ASSERT_TRUE(qv::test::spinUntil([&] { return !again->resumptions.empty(); }, 10000));
    EXPECT_EQ(again->resumptions, std::vector{ActionOutcome::answered(ax::ActionResult::success)});
}

}  // namespace
}  // namespace qv::automation
