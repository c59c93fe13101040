// Guarded presses, menu-bar commands and blocking windows on virtual time: presses complete as
// events of the virtual clock with the simulated element's latency and answer.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "tests/automation/ToolkitFixture.h"
#include "tests/support/Units.h"

namespace qv::automation {
namespace {

using test::ToolkitFixture;
using BlockingDialogTest = ToolkitFixture;
using Behaviour = ax::SimulatedAccessibility::ActionBehaviour;
using Performed = ax::SimulatedAccessibility::PerformedAction;
using E = ConfigError;

using qv::test::kMs;

// The window and its button are built in a member initialiser, which runs after the ToolkitFixture
// base is complete, so addWindow and add already have a working desktop behind them. GoogleTest
// creates a new fixture for each test, so a behaviour set on the button in one test does not reach
// the next.
class PressTest : public ToolkitFixture {
protected:
    ax::Element button = add(addWindow(titled("Pro Tools Preferences")), titled("OK", "AXButton"));
};

// Pins the default limit of toolkit.press at 3 s from both sides: an answer at 3000 ms still
// counts as success, while one at 3001 ms is a time-out reported at 3000 ms. An error answer ends
// the press when it arrives, 20 ms in for the slow one, without using up the limit.
TEST_F(PressTest, Outcomes) {
    struct Case {
        const char* name;
        Behaviour behaviour;
        SetupStatus expected;
        // Counted from the start of the case, not from the start of the test, because the clock
        // runs on from one case to the next.
        int64_t endsAtNs;
    };
    const std::vector<Case> cases{
        {"answers at once", {}, std::nullopt, 0},
        {"answers after 0.5 s", {.latencyNs = 500 * kMs}, std::nullopt, 500 * kMs},
        {"answers just in time", {.latencyNs = 3000 * kMs}, std::nullopt, 3000 * kMs},
        {"never answers",
         {.hangs = true},
         E::ActionTimedOut{"Preferences", "OK button"},
         3000 * kMs},
        {"answers too late",
         {.latencyNs = 3001 * kMs},
         E::ActionTimedOut{"Preferences", "OK button"},
         3000 * kMs},
        {"cannot complete",
         {.result = ax::ActionResult::cannotComplete, .latencyNs = 20 * kMs},
         E::ActionFailed{"Preferences", "OK button"},
         20 * kMs},
        // Pro Tools' own "not implemented" is an error of the press, not a time-out.
        {"not implemented",
         {.result = ax::ActionResult::notImplemented},
         E::ActionFailed{"Preferences", "OK button"},
         0},
        {"unsupported",
         {.result = ax::ActionResult::actionUnsupported},
         E::ActionFailed{"Preferences", "OK button"},
         0},
    };
    for (const Case& c : cases) {
        // Replaces the behaviour left by the previous case, so the order of the table matters only
        // through presses that are still unanswered.
        desktop.accessibility.setActionBehaviour(button, std::string(ax::kPressAction),
                                                 c.behaviour);
        const int64_t start = clock.nowNs();
        EXPECT_EQ(status(toolkit.press(button, "Preferences", "OK button")), c.expected) << c.name;
        // The status alone can't show how long the press waited: an error reported at the limit
        // instead of on arrival would pass the line above and fail here.
        EXPECT_EQ(clock.nowNs() - start, c.endsAtNs) << c.name;
        // Let late presses land before the next case.
        desktop.accessibility.releaseHungActions();
        // The press answered at 3001 ms is still on its way when its case ends at 3000 ms. Without
        // this advance it would land during the next case. The time added here stays out of the
        // measurements, since start is read again for each case.
        clock.advance(10 * kNsPerSecond);
    }
}

// The limit ends the waiting but does not withdraw the press. The simulated element still performs
// it at 4000 ms, and the coroutine, already resumed by the time-out at 3000 ms, must not be
// resumed a second time.
TEST_F(PressTest, ALateAnswerTakesEffectButResumesNothing) {
    desktop.accessibility.setActionBehaviour(button, std::string(ax::kPressAction),
                                             {.latencyNs = 4000 * kMs});
    int resumptions = 0;
    // The lambda has a name and outlives the task because a lambda coroutine reaches its captures
    // through the lambda object; called as a temporary, it would leave them dangling after the
    // first suspension.
    auto pressOnce = [&]() -> QCoro::Task<void> {
        co_await toolkit.performAX(button, 3.0);
        ++resumptions;
    };
    // A QCoro task starts running when it is called, so the press is already sent here and the
    // clock can be moved by hand while the coroutine waits.
    QCoro::Task<void> task = pressOnce();
    clock.advance(3000 * kMs);
    EXPECT_EQ(resumptions, 1);
    // A press enters the performed list when it takes effect, not when it is sent, so the list is
    // still empty at 3000 ms.
    EXPECT_TRUE(desktop.accessibility.performedActions().empty());
    clock.advance(1000 * kMs);
    EXPECT_EQ(desktop.accessibility.performedActions(),
              (std::vector<Performed>{{button, std::string(ax::kPressAction)}}));
    // Far past both the limit and the answer, so a second resumption still queued on the clock
    // would show in the count.
    clock.advance(10 * kNsPerSecond);
    EXPECT_EQ(resumptions, 1);
}

// performAX reports the element's raw result, where press turns it into a set-up error. An answer
// of notImplemented has to stay distinct from no answer at all.
TEST_F(PressTest, OutcomeTellsATimeOutFromAnAnswer) {
    desktop.accessibility.setActionBehaviour(button, std::string(ax::kPressAction),
                                             {.result = ax::ActionResult::notImplemented});
    EXPECT_EQ(run(toolkit.performAX(button, 3.0)),
              ActionOutcome::answered(ax::ActionResult::notImplemented));
    desktop.accessibility.setActionBehaviour(button, std::string(ax::kPressAction),
                                             {.hangs = true});
    EXPECT_EQ(run(toolkit.performAX(button, 0.25)), ActionOutcome::timeOut());
    // Elapsed time runs from the start of the test, yet 250 ms is the whole of it, because the
    // first press had no latency and took no virtual time.
    EXPECT_EQ(elapsedNs(), 250 * kMs);
}

// NaN compares false with every number, so a plain test for a limit of zero or less would let it
// through; it is listed to make sure it ends like the other two.
TEST_F(PressTest, ALimitThatIsNotAPositiveNumberGivesUpAtOnce) {
    desktop.accessibility.setActionBehaviour(button, std::string(ax::kPressAction),
                                             {.latencyNs = kNsPerSecond});
    for (double limit : {-1.0, 0.0, std::nan("")}) {
        const int64_t before = clock.nowNs();
        EXPECT_EQ(run(toolkit.performAX(button, limit)), ActionOutcome::timeOut()) << limit;
        EXPECT_EQ(clock.nowNs(), before) << limit;
        // Exactly the latency of the press, so it has been answered by the count below and the
        // next limit starts with nothing outstanding.
        clock.advance(kNsPerSecond);  // the press answers late
        EXPECT_EQ(presses.unansweredPresses(), 0);
    }
}

// A press that timed out still counts as unanswered until its element replies. At
// kMaxBlockedPresses such presses a further one is turned away, with the same time-out outcome but
// no wait.
TEST_F(PressTest, UnansweredPressesAreCappedAndRefusedAtOnce) {
    // Each press in the loop uses 3 s of virtual time, so the first has to stay unanswered for
    // kMaxBlockedPresses times 3 s. A latency of 60 s covers that while the cap is below 20; a
    // higher cap needs a longer latency here.
    desktop.accessibility.setActionBehaviour(button, std::string(ax::kPressAction),
                                             {.latencyNs = 60 * kNsPerSecond});
    for (int i = 0; i < kMaxBlockedPresses; ++i) {
        EXPECT_EQ(run(toolkit.performAX(button, 3.0)), ActionOutcome::timeOut());
    }
    const int64_t before = clock.nowNs();
    // The outcome is the same as for a press that waited in vain, so the unchanged clock is what
    // tells a refusal from a time-out.
    EXPECT_EQ(run(toolkit.performAX(button, 3.0)), ActionOutcome::timeOut());
    EXPECT_EQ(clock.nowNs(), before) << "refused without waiting";
    // The refused press was not added to the count, which would otherwise stand one above the cap.
    EXPECT_EQ(presses.unansweredPresses(), kMaxBlockedPresses);

    // Once the stuck presses have answered, presses run again.
    clock.advance(60 * kNsPerSecond);
    EXPECT_EQ(presses.unansweredPresses(), 0);
    // Back to an immediate answer: with the 60 s latency still set, the press below would time out
    // even though the cap no longer stands in its way.
    desktop.accessibility.setActionBehaviour(button, std::string(ax::kPressAction), {});
    EXPECT_EQ(run(toolkit.performAX(button, 3.0)),
              ActionOutcome::answered(ax::ActionResult::success));
}

// Pro Tools' menu bar: "Setup" with its menu of items, "Window" without a menu.
class MenuTest : public ToolkitFixture {
protected:
    // Builds the three levels clickMenuItem walks: menu-bar item, its AXMenu, then the item in
    // that menu. Two dead ends are added on purpose: "Window" stops at the missing menu, "Empty"
    // has a menu with nothing in it, and the two must give different errors.
    MenuTest() {
        menuBar = desktop.accessibility.addElement(test::kProToolsPid);
        // The bar hangs on the application through an attribute, not as a child, so a test can
        // spoil this one link and leave the menus below it intact.
        desktop.accessibility.setAttribute(app, std::string(ax::kMenuBarAttribute), menuBar);
        const ax::Element setup = add(menuBar, titled("Setup", "AXMenuBarItem"));
        const ax::Element menu =
            add(setup, {{std::string(ax::kRoleAttribute), std::string("AXMenu")}});
        preferences = add(menu, titled("Preferences...", "AXMenuItem"));
        peripherals = add(menu, titled("Peripherals...", "AXMenuItem"));
        add(menuBar, titled("Window", "AXMenuBarItem"));
        const ax::Element empty = add(menuBar, titled("Empty", "AXMenuBarItem"));
        add(empty, {{std::string(ax::kRoleAttribute), std::string("AXMenu")}});
    }

    ax::Element menuBar;
    ax::Element preferences;
    ax::Element peripherals;
};

// The error names the first thing the walk fails to find, so the user learns how far it got.
// "Window" with "Edit" stops at "Window menu", while "Empty" with "Edit" gets one level further
// and names "Edit" itself.
TEST_F(MenuTest, ElementsNamedInItsErrors) {
    struct Case {
        const char* name;
        std::string menu;
        std::string item;
        SetupStatus expected;
    };
    const std::vector<Case> cases{
        {"no such menu", "Setp", "Peripherals...",
         E::ElementNotFound{"Open Peripherals", "Setp menu bar item"}},
        {"menu titles are exact", "setup", "Peripherals...",
         E::ElementNotFound{"Open Peripherals", "setup menu bar item"}},
        {"a menu-bar item without a menu", "Window", "Edit",
         E::ElementNotFound{"Open Peripherals", "Window menu"}},
        {"an empty menu", "Empty", "Edit", E::ElementNotFound{"Open Peripherals", "Edit"}},
        {"no such item", "Setup", "I/O...", E::ElementNotFound{"Open Peripherals", "I/O..."}},
        {"item titles are exact", "Setup", "Peripherals",
         E::ElementNotFound{"Open Peripherals", "Peripherals"}},
        {"found", "Setup", "Peripherals...", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(status(toolkit.clickMenuItem(app, c.menu, c.item, "Open Peripherals")),
                  c.expected)
            << c.name;
    }
    // The list gathers presses over the whole table. Six of the seven cases fail before a press,
    // so the single entry comes from the last one and shows that a failed search leaves the menus
    // untouched.
    EXPECT_EQ(desktop.accessibility.performedActions(),
              (std::vector<Performed>{{peripherals, std::string(ax::kPressAction)}}))
        << "only the item found is pressed";
}

// An attribute holding a value of the wrong type and one that can't be read both end as a missing
// "menu bar", the element name for which ConfigError gives its hint about the Accessibility
// permission.
TEST_F(MenuTest, TheMenuBarMustBeAnElement) {
    desktop.accessibility.setAttribute(app, std::string(ax::kMenuBarAttribute),
                                       std::string("menu"));
    EXPECT_EQ(status(toolkit.clickMenuItem(app, "Setup", "Preferences...", "Open Preferences")),
              SetupStatus(E::ElementNotFound{"Open Preferences", "menu bar"}));
    desktop.accessibility.setAttributeError(app, std::string(ax::kMenuBarAttribute),
                                            ax::ReadError::cannotComplete);
    EXPECT_EQ(status(toolkit.clickMenuItem(app, "Setup", "Preferences...", "Open Preferences")),
              SetupStatus(E::ElementNotFound{"Open Preferences", "menu bar"}));
}

// clickMenuItem passes the item's title on as the element name of the press, so a time-out and a
// failed press both name the item and not the menu. The hung press on the first item does not keep
// the second from being sent and answered.
TEST_F(MenuTest, PressErrorsPassOnWithTheItemTitle) {
    desktop.accessibility.setActionBehaviour(preferences, std::string(ax::kPressAction),
                                             {.hangs = true});
    EXPECT_EQ(status(toolkit.clickMenuItem(app, "Setup", "Preferences...", "Open Preferences")),
              SetupStatus(E::ActionTimedOut{"Open Preferences", "Preferences..."}));
    desktop.accessibility.setActionBehaviour(peripherals, std::string(ax::kPressAction),
                                             {.result = ax::ActionResult::cannotComplete});
    EXPECT_EQ(status(toolkit.clickMenuItem(app, "Setup", "Peripherals...", "Open Peripherals")),
              SetupStatus(E::ActionFailed{"Open Peripherals", "Peripherals..."}));
}

// A window counts as blocking when its title begins with a known name, and the error carries that
// name instead of the full title: "Peripherals 2" is reported as "Peripherals". With two blocking
// windows open, the one listed first is reported.
TEST_F(BlockingDialogTest, WhichWindowBlocksTheMenus) {
    using Titles = std::vector<std::optional<std::string>>;
    struct Case {
        const char* name;
        // An entry without a value stands for a window that has no title, which must not end the
        // search: the window after it is still found.
        Titles windows;
        std::optional<std::string> blocking;
    };
    const std::vector<Case> cases{
        {"edit and mix windows", {"Edit: Reel 1", "Mix: Reel 1"}, std::nullopt},
        {"no window", {}, std::nullopt},
        {"a numbered window", {"Edit: Reel 1", "Peripherals 2"}, "Peripherals"},
        {"the first window decides", {"New Tracks", "Pro Tools Preferences"}, "New Tracks"},
        {"the first window decides, reversed",
         {"Pro Tools Preferences", "New Tracks"},
         "Pro Tools Preferences"},
        {"untitled windows are passed over", {std::nullopt, "I/O Setup"}, "I/O Setup"},
        {"new paths", {"New Paths"}, "New Paths"},
        {"names are case-sensitive", {"peripherals"}, std::nullopt},
        {"a name inside a title does not count", {"Edit: Peripherals"}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The new list takes the place of the old one; otherwise a blocking window from an earlier
        // case would still be found in the cases that expect none.
        desktop.accessibility.setWindows(test::kProToolsPid, c.windows);
        // Called directly and not through the fixture's status helper, because the check returns
        // its result at once and takes no virtual time.
        const SetupStatus status = toolkit.ensureNoBlockingDialog(app, "Preferences");
        if (c.blocking)
            EXPECT_EQ(status, SetupStatus(E::DialogAlreadyOpen{"Preferences", *c.blocking}))
                << c.name;
        else
            EXPECT_EQ(status, std::nullopt) << c.name;
    }
}

}  // namespace
}  // namespace qv::automation
