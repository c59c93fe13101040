// The simulated desktop beyond window titles: trust checks, the application in front, writes,
// actions (with their latency and hangs on real threads), hit testing and the focused element;
// and the Linux backends, which drive nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/base/VirtualClock.h"
#include "platform/accessibility/LinuxSyntheticInput.h"
#include "platform/accessibility/LinuxWindowList.h"
#include "platform/accessibility/SimulatedDesktop.h"

namespace qv::ax {
namespace {

const std::string kProToolsId(kProToolsBundleIdentifier);
const std::string kTitle(kTitleAttribute);
using Behaviour = SimulatedAccessibility::ActionBehaviour;
using Performed = SimulatedAccessibility::PerformedAction;

// Both checks are recorded in call order, the refused one included. The window is created while
// trust is still given, so the later errors cannot come from a missing element.
TEST(SimulatedDesktopTest, TrustChecksAreRecordedWithTheirPrompt) {
    SimulatedAccessibility ax;
    ax.launch(kProToolsId, 20);
    const Element window = ax.setWindows(20, {"Edit: A"})[0];
    EXPECT_TRUE(ax.isProcessTrusted(TrustPrompt::none));
    ax.setTrusted(false);
    EXPECT_FALSE(ax.isProcessTrusted(TrustPrompt::show));
    EXPECT_EQ(ax.trustChecks(), (std::vector<TrustPrompt>{TrustPrompt::none, TrustPrompt::show}));

    // Untrusted, nothing can be read, written or done.
    EXPECT_EQ(readErrorOf(ax.attributeValue(window, kTitleAttribute).error()),
              ReadError::apiDisabled);
    EXPECT_EQ(readErrorOf(ax.setAttributeValue(window, kTitleAttribute, std::string("B")).error()),
              ReadError::apiDisabled);
    EXPECT_EQ(ax.performAction(window, kPressAction), ActionResult::apiDisabled);
    EXPECT_FALSE(ax.elementAtPosition(1, 1));
    EXPECT_FALSE(ax.focusedElement());
    // A refused action leaves no record, so a test can read the list as what really took effect.
    EXPECT_TRUE(ax.performedActions().empty());
}

// Launching alone puts nothing in front; it takes an activation.
TEST(SimulatedDesktopTest, ActivationBringsARunningApplicationToTheFront) {
    SimulatedAccessibility ax;
    ax.launch("com.example.Editor", 10);
    ax.launch(kProToolsId, 20);
    EXPECT_EQ(ax.frontmostApplication(), std::nullopt);
    EXPECT_FALSE(ax.activate(30)) << "not running";
    EXPECT_TRUE(ax.activate(20));
    EXPECT_EQ(ax.frontmostApplication(), (RunningApplication{kProToolsId, 20, "Pro Tools"}));
    EXPECT_TRUE(ax.activate(10));
    // The failed activation of process 30 is missing from the list, which holds the successful
    // ones in order.
    EXPECT_EQ(ax.activations(), (std::vector<pid_t>{20, 10}));
    ax.terminate(10);
    // Process 20 still runs, but the simulation does not move it up when the front application
    // ends.
    EXPECT_EQ(ax.frontmostApplication(), std::nullopt);
}

// Goes through a write that works, one refused by an injected error and one to an element whose
// process has ended.
TEST(SimulatedDesktopTest, WritesAndTheirInjectedFailures) {
    SimulatedAccessibility ax;
    ax.launch(kProToolsId, 20);
    const Element window = ax.addElement(20);
    // Coordinates far off the screen must come back unchanged, not clamped.
    ASSERT_TRUE(ax.setAttributeValue(window, kPositionAttribute, Point{-30000, -30000}));
    Result<Value> position = ax.attributeValue(window, kPositionAttribute);
    ASSERT_TRUE(position);
    EXPECT_EQ(std::get<Point>(position.value()), (Point{-30000, -30000}));

    ax.setWriteError(window, "AXMinimized", ReadError::attributeUnsupported);
    Result<void> refused = ax.setAttributeValue(window, "AXMinimized", true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(readErrorOf(refused.error()), ReadError::attributeUnsupported);
    // The injected error belongs to writing: reading gives noValue, as for an attribute that was
    // not set.
    EXPECT_EQ(readErrorOf(ax.attributeValue(window, "AXMinimized").error()), ReadError::noValue)
        << "a refused write changes nothing";

    ax.terminate(20);
    EXPECT_EQ(readErrorOf(ax.setAttributeValue(window, kPositionAttribute, Point{}).error()),
              ReadError::invalidElement);
    // Of the three attempts the log keeps the first; the refused write and the one after the end
    // are absent.
    EXPECT_EQ(ax.attributeWrites(),
              (std::vector<SimulatedAccessibility::AttributeWrite>{
                  {window, std::string(kPositionAttribute), Point{-30000, -30000}}}));
}

// The values read are ignored here, since the counters are what is tested. Without a name the
// count covers all attributes: 2 titles + 1 role + 0 identifiers = 3.
TEST(SimulatedDesktopTest, ReadsAreCountedPerAttribute) {
    SimulatedAccessibility ax;
    ax.launch(kProToolsId, 20);
    const Element window = ax.setWindows(20, {"Edit: A"})[0];
    ax.attributeValue(window, kTitleAttribute);
    ax.attributeValue(window, kTitleAttribute);
    ax.attributeValue(window, kRoleAttribute);
    EXPECT_EQ(ax.attributeReads(kTitleAttribute), 2);
    EXPECT_EQ(ax.attributeReads(kRoleAttribute), 1);
    EXPECT_EQ(ax.attributeReads(kIdentifierAttribute), 0);
    EXPECT_EQ(ax.attributeReads(), 3);
    ax.resetReadCounts();
    EXPECT_EQ(ax.attributeReads(kTitleAttribute), 0);
}

// Follows an action along its three results: the answer to the caller, the entry in the list of
// performed actions, and the call to the application's handler.
TEST(SimulatedDesktopTest, ActionsAnswerTakeEffectAndReachTheApplication) {
    SimulatedAccessibility ax;
    ax.launch(kProToolsId, 20);
    const Element ok = ax.addElement(20);
    const Element tab = ax.addElement(20);
    std::vector<Performed> handled;
    ax.setActionHandler(20, [&](const Element& e, const std::string& action) {
        handled.push_back({e, action});
    });
    // Set for one element and one action; pressing the other element or raising this one keeps the
    // default success.
    ax.setActionBehaviour(tab, std::string(kPressAction), {.result = ActionResult::cannotComplete});
    EXPECT_EQ(ax.performAction(ok, kPressAction), ActionResult::success);
    EXPECT_EQ(ax.performAction(tab, kPressAction), ActionResult::cannotComplete);
    EXPECT_EQ(ax.performAction(tab, kRaiseAction), ActionResult::success)
        << "the answer belongs to one action";
    // The press answered with cannotComplete is in here too: an action can take effect although
    // its caller is told otherwise.
    const std::vector<Performed> expected{{ok, std::string(kPressAction)},
                                          {tab, std::string(kPressAction)},
                                          {tab, std::string(kRaiseAction)}};
    EXPECT_EQ(ax.performedActions(), expected);
    EXPECT_EQ(handled, expected);
    // The process runs but has no element with this number, which is an error of its own.
    EXPECT_EQ(ax.performAction(Element{20, 999}, kPressAction), ActionResult::invalidElement);
}

// The press blocks its caller, so it runs on a second thread while this one watches and releases
// it.
TEST(SimulatedDesktopTest, AHungActionAnswersOnlyWhenReleased) {
    SimulatedAccessibility ax;
    ax.launch(kProToolsId, 20);
    const Element button = ax.addElement(20);
    ax.setActionBehaviour(button, std::string(kPressAction),
                          {.result = ActionResult::notImplemented, .hangs = true});
    // The 1 marks that no answer has arrived yet, which works as long as the expected result
    // converts to another number.
    std::atomic<int> answer{1};
    std::thread caller([&] { answer = static_cast<int>(ax.performAction(button, kPressAction)); });
    while (ax.actionsWaiting() == 0) std::this_thread::yield();
    // Still inside while nothing released it (checked a few times over a short while).
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(answer.load(), 1);
    }
    EXPECT_TRUE(ax.performedActions().empty()) << "no effect before the answer";
    ax.releaseHungActions();
    // Checked before the join: the release must itself wait until the blocked callers have left,
    // not just wake them.
    EXPECT_EQ(ax.actionsWaiting(), 0) << "released and left";
    caller.join();
    EXPECT_EQ(answer.load(), static_cast<int>(ActionResult::notImplemented));
    // The effect is recorded once the action has answered, and once only.
    EXPECT_EQ(ax.performedActions().size(), 1u);
}

TEST(SimulatedDesktopTest, TheEndOfTheSimulationReleasesHungActions) {
    std::atomic<int> answer{1};
    // Declared outside the block so that the thread object outlives the simulation; destroying it
    // inside without a join would end the program.
    std::thread caller;
    {
        SimulatedAccessibility ax;
        ax.launch(kProToolsId, 20);
        const Element button = ax.addElement(20);
        ax.setActionBehaviour(button, std::string(kPressAction), {.hangs = true});
        caller =
            std::thread([&] { answer = static_cast<int>(ax.performAction(button, kPressAction)); });
        while (ax.actionsWaiting() == 0) std::this_thread::yield();
        // The destructor waits until the caller has left.
    }
    caller.join();
    // Which result a caller gets at the end of the simulation is left open; it just has to get
    // one.
    EXPECT_NE(answer.load(), 1);
}

// Two applications with overlapping windows: the one in front is hit first, the deepest element
// that holds the point wins.
TEST(SimulatedDesktopTest, ElementAtPosition) {
    SimulatedAccessibility ax;
    ax.launch(kProToolsId, 20);
    ax.launch("com.example.Video", 30);
    auto place = [&](const Element& e, Point origin, Size size) {
        ax.setAttribute(e, std::string(kPositionAttribute), origin);
        ax.setAttribute(e, std::string(kSizeAttribute), size);
    };
    // The edit window covers x 0 to 800 and y 0 to 600.
    const Element editWindow = ax.setWindows(20, {"Edit: A"})[0];
    place(editWindow, {0, 0}, {800, 600});
    const Element button = ax.addElement(20);
    place(button, {10, 10}, {20, 20});
    // Links the button below its window, so a search that goes down from the window can reach it.
    ax.setAttribute(editWindow, std::string(kChildrenAttribute), std::vector<Element>{button});
    const Element videoWindow = ax.setWindows(30, {"Video"})[0];
    // Covers x 400 to 1040 and y 300 to 660. Both windows hold (500, 400), while (1000, 620) lies
    // in this one alone.
    place(videoWindow, {400, 300}, {640, 360});

    struct Case {
        const char* name;
        std::optional<pid_t> front;
        float x;
        float y;
        std::optional<Element> expected;
    };
    // The same point (500, 400) is tried with each application in front, so the result cannot come
    // from launch order alone.
    const std::vector<Case> cases{
        {"the deepest element", 20, 15, 15, button},
        {"the window around it", 20, 100, 100, editWindow},
        {"the front window where two overlap", 30, 500, 400, videoWindow},
        {"the front window, the other way", 20, 500, 400, editWindow},
        {"the window nobody overlaps", 20, 1000, 620, videoWindow},
        {"nothing there", 20, 2000, 2000, std::nullopt},
    };
    for (const Case& c : cases) {
        // The cases share one simulation, so a case without a front process would keep the one
        // activated before it.
        if (c.front) ax.activate(*c.front);
        Result<Element> hit = ax.elementAtPosition(c.x, c.y);
        // A miss is turned into nullopt, which lets hits and misses be compared in the same way.
        EXPECT_EQ(hit ? std::optional(hit.value()) : std::nullopt, c.expected) << c.name;
    }
}

TEST(SimulatedDesktopTest, FocusedElement) {
    SimulatedAccessibility ax;
    ax.launch(kProToolsId, 20);
    // With a running application but no focus, the answer is an error and not an empty element.
    EXPECT_EQ(readErrorOf(ax.focusedElement().error()), ReadError::noValue);
    const Element menu = ax.addElement(20);
    ax.setFocusedElement(menu);
    ASSERT_TRUE(ax.focusedElement());
    EXPECT_EQ(ax.focusedElement().value(), menu);
    ax.terminate(20);
    // The focus goes with the process that owned the element.
    EXPECT_FALSE(ax.focusedElement());
}

// Ties the parts of the desktop together: input events take their time from the clock and their
// receiver from the application in front.
TEST(SimulatedDesktopTest, InputMovesThePointerAndIsStampedWithTheClock) {
    VirtualClock clock;
    SimulatedDesktop desktop(clock, Point{3, 4});
    desktop.accessibility.launch(kProToolsId, 20);
    desktop.accessibility.activate(20);
    EXPECT_EQ(desktop.input.eventSource(), EventSource::hidSystemState);
    desktop.input.post(
        InputEvent::mouse(InputEvent::Type::mouseMoved, {9, 8}, EventSource::hidSystemState));
    // Advances between the two posts, so their time stamps must differ by exactly 5.
    clock.advance(5);
    desktop.input.post(
        InputEvent::key(InputEvent::Type::keyDown, 36, u"", 0, EventSource::hidSystemState));
    EXPECT_EQ(desktop.input.pointerLocation(), (Point{9, 8})) << "keys leave the pointer";
    const auto events = desktop.input.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].timeNs - events[0].timeNs, 5);
    // The key event names no target; it goes to process 20 because that one was activated above.
    EXPECT_EQ(events[1].receiver, 20);

    desktop.windows.setWindows(std::nullopt);
    EXPECT_EQ(desktop.windows.onScreenWindows(), std::nullopt);
    // A request that yields no list counts as a copy as well.
    EXPECT_EQ(desktop.windows.copies(), 1);
}

TEST(LinuxBackendsTest, PostNothingKnowNoPointerAndGiveNoList) {
    LinuxSyntheticInput input;
    EXPECT_EQ(input.eventSource(), EventSource::none);
    EXPECT_EQ(input.pointerLocation(), std::nullopt);
    // Posting must simply return, although there is nowhere for the event to go.
    input.post(InputEvent::mouse(InputEvent::Type::leftMouseDown, {1, 1}, EventSource::none));
    LinuxWindowList windows;
    // No list is nullopt, which callers can tell from an empty list of windows.
    EXPECT_EQ(windows.onScreenWindows(), std::nullopt);
}

}  // namespace
}  // namespace qv::ax
