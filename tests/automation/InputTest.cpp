// Synthetic input as the simulated desktop records it: each event with its receiver and virtual
// time, the waits between events, what a stopped run still posts, and the correction from
// accessibility to window-server coordinates.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/automation/ToolkitFixture.h"
#include "tests/support/Units.h"

namespace qv::automation {
namespace {

using test::kProToolsPid;
using test::ToolkitFixture;
using Posted = ax::SimulatedSyntheticInput::PostedEvent;
using Type = ax::InputEvent::Type;

using qv::test::kMs;

// The helpers build the events a test expects, to be compared whole with the recorded ones:
// content, source, receiver and virtual time. A wait that is off by one millisecond therefore
// fails a test just as a wrong position does.
class InputTest : public ToolkitFixture {
protected:
    // An event the toolkit posts to Pro Tools, `atMs` after the test began.
    Posted mouse(Type type, double x, double y, int64_t atMs,
                 ax::EventSource source = ax::EventSource::hidSystemState) const {
        return Posted{ax::InputEvent::mouse(type, {x, y}, source), kProToolsPid,
                      startNs + atMs * kMs};
    }
    // Flags without a value and flags of 0 are different expectations: typed characters leave the
    // flags unset, while postKeyHID called with 0 sets them to 0.
    Posted key(Type type, uint16_t code, std::u16string text, std::optional<uint64_t> flags,
               int64_t atMs) const {
        return Posted{ax::InputEvent::key(type, code, std::move(text), flags,
                                          ax::EventSource::hidSystemState),
                      kProToolsPid, startNs + atMs * kMs};
    }
    // Expects the path to start at the test's own start. The starting point is not posted and the
    // target is: from (0,0) to (200,100) in 20 steps the first move is (10,5) at 0 ms and the last
    // (200,100) at 228 ms. Positions are compared exactly, which works because the tests use it
    // with steps that come out as whole numbers.
    std::vector<Posted> hover(ax::Point from, ax::Point to, int steps = 20) const {
        std::vector<Posted> moves;
        for (int i = 1; i <= steps; ++i) {
            moves.push_back(mouse(Type::mouseMoved, from.x + (to.x - from.x) * i / steps,
                                  from.y + (to.y - from.y) * i / steps, (i - 1) * 12));
        }
        return moves;
    }
    // Requests the run's stop `atMs` after the test began.
    void stopAt(int64_t atMs) {
        main.postAfter(atMs * kMs, [this] { stop.request_stop(); });
    }
    std::vector<Posted> events() const { return desktop.input.events(); }
};

// Each of the 20 moves is followed by a wait of 12 ms, the last one too, so the path ends at 240
// ms although its last move was posted at 228 ms.
TEST_F(InputTest, HoverPathInEqualSteps) {
    desktop.input.setPointerLocation(ax::Point{0, 0});
    ASSERT_TRUE(run(toolkit.syntheticHoverPath({200, 100}, 20)));
    EXPECT_EQ(events(), hover({0, 0}, {200, 100}));
    EXPECT_EQ(events().front().event.location, (ax::Point{10, 5}));
    EXPECT_EQ(elapsedNs(), 240 * kMs);
    // The posted moves also shift the simulated pointer, so a following path would start from
    // where this one ended.
    EXPECT_EQ(desktop.input.pointerLocation(), (ax::Point{200, 100}));
}

// With no distance to cover, or no known place to start from, the path still posts its full 20
// moves at the usual pace, all on the target. An unknown pointer is thus treated as one already
// there.
TEST_F(InputTest, HoverPathFromTheTargetItself) {
    struct Case {
        const char* name;
        std::optional<ax::Point> pointer;
    };
    const std::vector<Case> cases{{"already there", ax::Point{35.5, 70}},
                                  {"pointer unknown", std::nullopt}};
    for (const Case& c : cases) {
        // Recorded events pile up over the test, so without this the second case would count 40
        // moves.
        desktop.input.clearEvents();
        desktop.input.setPointerLocation(c.pointer);
        const int64_t start = clock.nowNs();
        ASSERT_TRUE(run(toolkit.syntheticHoverPath({35.5, 70}, 20))) << c.name;
        const std::vector<Posted> posted = events();
        ASSERT_EQ(posted.size(), 20u) << c.name;
        for (size_t i = 0; i < posted.size(); ++i) {
            EXPECT_EQ(posted[i].event.location, (ax::Point{35.5, 70})) << c.name << " " << i;
            EXPECT_EQ(posted[i].timeNs - start, static_cast<int64_t>(i) * 12 * kMs) << c.name;
        }
    }
}

// These fractions don't divide evenly by 7, so adding up steps could miss the target by a rounding
// error. The exact comparison demands the target's own coordinates in the last move.
TEST_F(InputTest, TheLastStepLandsExactlyOnTheTarget) {
    desktop.input.setPointerLocation(ax::Point{0.1, 0.7});
    ASSERT_TRUE(run(toolkit.syntheticHoverPath({1003.3, 517.9}, 7)));
    ASSERT_EQ(events().size(), 7u);
    EXPECT_EQ(events().back().event.location, (ax::Point{1003.3, 517.9}));
    // The events are not cleared here, so the count goes from 7 to 8: a path of 0 steps still
    // makes one move, which also keeps the step count from being a zero divisor.
    ASSERT_TRUE(run(toolkit.syntheticHoverPath({5, 5}, 0)));
    EXPECT_EQ(events().size(), 8u) << "at least one step";
}

// The button goes down at 240 ms, once the wait after the last move is over, and comes up at 280
// ms. The expected list is the plain hover path plus these two events, so a click shares the
// path's default of 20 steps.
TEST_F(InputTest, ClickHoldsTheButtonFor40Ms) {
    desktop.input.setPointerLocation(ax::Point{0, 0});
    ASSERT_TRUE(run(toolkit.syntheticClick({200, 100})));
    std::vector<Posted> expected = hover({0, 0}, {200, 100});
    expected.push_back(mouse(Type::leftMouseDown, 200, 100, 240));
    expected.push_back(mouse(Type::leftMouseUp, 200, 100, 280));
    EXPECT_EQ(events(), expected);
    EXPECT_EQ(elapsedNs(), 280 * kMs) << "no wait after the release";
}

// A character here is what a reader sees as one, not a UTF-16 unit: a thumb with its skin tone is
// four units and a letter with a combining accent two, yet each goes out as one key pair.
// Splitting them would type broken halves.
TEST_F(InputTest, TypesOneKeyPairPerCharacter) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::u16string> characters;
    };
    // In the last text the exclamation mark also ends the hex escape before it, which would
    // otherwise take in a following hex digit as part of the same number.
    const std::vector<Case> cases{
        {"empty", "", {}},
        {"Pre", "Pre", {u"P", u"r", u"e"}},
        {"emoji of two units", "\xF0\x9F\x98\x80", {u"\U0001F600"}},
        {"emoji with a skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", {u"\U0001F44D\U0001F3FD"}},
        {"letter and combining accent", "e\xCC\x81!", {u"e\u0301", u"!"}},
    };
    for (const Case& c : cases) {
        desktop.input.clearEvents();
        // Taken relative to the test's start because key() adds startNs itself; the absolute time
        // would count it twice.
        const int64_t start = clock.nowNs() - startNs;
        ASSERT_TRUE(run(toolkit.typeString(c.text))) << c.name;
        std::vector<Posted> expected;
        int64_t atMs = start / kMs;
        // A key is held for 25 ms and the next one follows 45 ms after its release. "Pre" thus
        // gives downs at 0, 70 and 140 ms and ups at 25, 95 and 165 ms.
        for (const std::u16string& character : c.characters) {
            expected.push_back(key(Type::keyDown, 0, character, std::nullopt, atMs));
            expected.push_back(key(Type::keyUp, 0, character, std::nullopt, atMs + 25));
            atMs += 70;
        }
        EXPECT_EQ(events(), expected) << c.name;
        // The pause also follows the last character, so "Pre" ends at 210 ms and not at 165 ms,
        // and an empty text takes no time at all.
        EXPECT_EQ(clock.nowNs() - startNs - start,
                  70 * kMs * static_cast<int64_t>(c.characters.size()))
            << c.name;
    }
}

// Unlike a typed character, this event is known by its key code and carries no text. The call
// returns at the release, so a caller that needs a pause before the next key has to wait itself.
TEST_F(InputTest, EscapeDownThenUp30MsLater) {
    ASSERT_TRUE(run(toolkit.postKeyHID(ax::kKeyCodeEscape, 0)));
    EXPECT_EQ(events(), (std::vector<Posted>{key(Type::keyDown, 53, u"", 0, 0),
                                             key(Type::keyUp, 53, u"", 0, 30)}));
    EXPECT_EQ(elapsedNs(), 30 * kMs);
}

// Losing the HID source or the receiver must not stop the input: the event is still posted, with
// no source or with no receiver recorded.
TEST_F(InputTest, EventsWithoutTheHidSourceAndWithoutAnApplicationInFront) {
    desktop.input.setHidSourceAvailable(false);
    desktop.input.setPointerLocation(ax::Point{0, 0});
    desktop.accessibility.launch("com.example.Other", 77);
    desktop.accessibility.activate(77);
    ASSERT_TRUE(run(toolkit.syntheticHoverPath({4, 4}, 1)));
    // Ending the application in front does not bring another one forward, which is how the second
    // move comes to have no receiver.
    desktop.accessibility.terminate(77);
    ASSERT_TRUE(run(toolkit.syntheticHoverPath({8, 8}, 1)));
    const std::vector<Posted> posted = events();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].event.source, ax::EventSource::none);
    EXPECT_EQ(posted[0].receiver, 77);
    EXPECT_EQ(posted[1].receiver, std::nullopt) << "no application in front";
}

// Keys go to whichever application is in front when they are posted, not to a fixed process. The
// two events received are the down and up of Return; the pair for the right arrow goes to process
// 77.
TEST_F(InputTest, TheApplicationInFrontReceivesTheInput) {
    std::vector<ax::InputEvent> received;
    // The handler holds a reference to the local list, so the list is declared first and has to
    // last as long as events are being posted.
    desktop.input.setHandler(kProToolsPid, [&](const ax::InputEvent& e) { received.push_back(e); });
    ASSERT_TRUE(run(toolkit.postKeyHID(ax::kKeyCodeReturn, 0)));
    desktop.accessibility.launch("com.example.Other", 77);
    desktop.accessibility.activate(77);
    ASSERT_TRUE(run(toolkit.postKeyHID(ax::kKeyCodeRightArrow, 0)));
    ASSERT_EQ(received.size(), 2u) << "only while Pro Tools is in front";
    EXPECT_EQ(received[0].keyCode, ax::kKeyCodeReturn);
    EXPECT_EQ(received[1].type, Type::keyUp);
}

// A stopped run posts no new input; what it pressed it still releases, at once.
TEST_F(InputTest, AStoppedRunReleasesWhatItPressed) {
    struct Case {
        const char* name;
        // Takes the toolkit as an argument because each case runs on a setup of its own, which
        // does not exist yet when the table is built.
        std::function<QCoro::Task<void>(SetupToolkit&)> operation;
        int64_t stopAtMs;  // below 0: before the operation starts
        // Built with the fixture's helpers and so timed from the fixture's start; the loop shifts
        // the times to the start of the case's own run.
        std::vector<Posted> expected;
    };
    // The stop comes at 100 ms, between the ninth move at 96 ms and the tenth due at 108 ms, so
    // nine moves remain and the button is not pressed.
    std::vector<Posted> halfHover = hover({0, 0}, {200, 100});
    halfHover.resize(9);  // moves at 0, 12, ..., 96 ms
    std::vector<Posted> clickHeld = hover({0, 0}, {200, 100});
    // The button went down at 240 ms and would come up at 280 ms. The stop at 250 ms brings the
    // release forward to that moment instead of leaving the button held.
    clickHeld.push_back(mouse(Type::leftMouseDown, 200, 100, 240));
    clickHeld.push_back(mouse(Type::leftMouseUp, 200, 100, 250));
    // For typing, the moment of the stop decides. At 80 ms the "r" pressed at 70 ms is down and is
    // released at once, not at 95 ms; at 50 ms the "P" is already up, so nothing is left to
    // release. In neither case does the next character start.
    const std::vector<Case> cases{
        {"click stopped while the button is down",
         [](SetupToolkit& t) {
             return t.syntheticClick({200, 100});
         },
         250, clickHeld},
        {"click stopped while hovering",
         [](SetupToolkit& t) {
             return t.syntheticClick({200, 100});
         },
         100, halfHover},
        {"typing stopped while a key is down",
         [](SetupToolkit& t) { return t.typeString("Pre"); },
         80,
         {key(Type::keyDown, 0, u"P", std::nullopt, 0), key(Type::keyUp, 0, u"P", std::nullopt, 25),
          key(Type::keyDown, 0, u"r", std::nullopt, 70),
          key(Type::keyUp, 0, u"r", std::nullopt, 80)}},
        {"typing stopped between characters",
         [](SetupToolkit& t) { return t.typeString("Pre"); },
         50,
         {key(Type::keyDown, 0, u"P", std::nullopt, 0),
          key(Type::keyUp, 0, u"P", std::nullopt, 25)}},
        {"a key stopped while down",
         [](SetupToolkit& t) { return t.postKeyHID(53, 0); },
         10,
         {key(Type::keyDown, 53, u"", 0, 0), key(Type::keyUp, 53, u"", 0, 10)}},
        {"a key after the stop", [](SetupToolkit& t) { return t.postKeyHID(53, 0); }, -1, {}},
        {"typing after the stop", [](SetupToolkit& t) { return t.typeString("P"); }, -1, {}},
        {"a click after the stop",
         [](SetupToolkit& t) {
             return t.syntheticClick({1, 1});
         },
         -1,
         {}},
    };
    for (const Case& c : cases) {
        // A run of its own, so that times count from its start.
        test::SimulatedSetup run;
        // Within the loop the name run means this setup and hides the fixture's run function, so
        // every object the case touches has to be reached through it. A known pointer position
        // makes the hover start at (0,0), as the expected lists assume.
        run.desktop.input.setPointerLocation(ax::Point{0, 0});
        if (c.stopAtMs < 0)
            run.stop.request_stop();
        else
            run.main.postAfter(c.stopAtMs * kMs, [&run] { run.stop.request_stop(); });
        // A stopped operation still has to finish: it returns early instead of leaving its caller
        // waiting.
        EXPECT_TRUE(run.run(c.operation(run.toolkit))) << c.name;
        std::vector<Posted> expected = c.expected;
        // The two setups need not start at the same virtual time, so the difference between their
        // starts is added to each expected event.
        for (Posted& e : expected) e.timeNs += run.startNs - startNs;
        EXPECT_EQ(run.desktop.input.events(), expected) << c.name;
    }
}

// The correction is the window server's position minus the one accessibility reports, for the
// first listed window with the right owner and about the right size. Here (100,75) minus (100,50)
// gives (0,25). Without a match, or without a readable frame, it is (0,0), which leaves
// coordinates as they are.
TEST_F(InputTest, ScreenCorrection) {
    struct Case {
        const char* name;
        // No value means the list could not be had at all, as opposed to a list with no windows in
        // it; both must give no correction.
        std::optional<std::vector<ax::WindowDescription>> list;
        bool frameReadable;
        ax::Point expected;
    };
    // Two points wider and two lower than the 600 by 400 set on the element below, so the match
    // has to allow a small difference in size.
    const ax::WindowDescription server{kProToolsPid, "Pro Tools", 100.0, 75.0, 602.0, 398.0};
    // Takes a pointer to the member to be emptied, so one helper makes an entry lacking its owner,
    // its X or its height. An entry missing one of these can't be matched or measured and is
    // passed over.
    auto without = [&](auto member) {
        ax::WindowDescription entry = server;
        entry.*member = std::nullopt;
        return entry;
    };
    ax::WindowDescription otherProcess = server;
    otherProcess.ownerPid = 99;
    ax::WindowDescription wider = server;
    // Five points off in width, and the next entry five off in height: too much for a match. With
    // the two points accepted above, this places the tolerance between 2 and 5, and shows that
    // both dimensions are checked.
    wider.width = 605.0;
    ax::WindowDescription taller = server;
    taller.height = 395.0;
    ax::WindowDescription second = server;
    // Fits as well, but would give a correction of 40 instead of 25, so the result shows which of
    // the two fitting entries was taken.
    second.y = 90.0;
    const std::vector<Case> cases{
        {"the example", std::vector{server}, true, {0, 25}},
        {"the first that fits", std::vector{otherProcess, server, second}, true, {0, 25}},
        {"no window of about the size", std::vector{wider, taller}, true, {0, 0}},
        {"another process's window", std::vector{otherProcess}, true, {0, 0}},
        {"no owner", std::vector{without(&ax::WindowDescription::ownerPid)}, true, {0, 0}},
        {"no X", std::vector{without(&ax::WindowDescription::x)}, true, {0, 0}},
        {"no height", std::vector{without(&ax::WindowDescription::height)}, true, {0, 0}},
        {"the owner's name is not needed",
         std::vector{[&] {
             ax::WindowDescription entry = server;
             entry.ownerName = std::nullopt;
             return entry;
         }()},
         true,
         {0, 25}},
        {"no list", std::nullopt, true, {0, 0}},
        {"empty list", std::vector<ax::WindowDescription>{}, true, {0, 0}},
        {"frame unreadable", std::vector{server}, false, {0, 0}},
    };
    for (const Case& c : cases) {
        // A new window for each case, so the one whose frame should be unreadable has no position
        // or size left over from an earlier case.
        const ax::Element window = addWindow(titled("Peripherals"));
        if (c.frameReadable) {
            desktop.accessibility.setAttribute(window, std::string(ax::kPositionAttribute),
                                               ax::Point{100, 50});
            desktop.accessibility.setAttribute(window, std::string(ax::kSizeAttribute),
                                               ax::Size{600, 400});
        }
        desktop.windows.setWindows(c.list);
        EXPECT_EQ(toolkit.screenCorrection(window, kProToolsPid), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace qv::automation
