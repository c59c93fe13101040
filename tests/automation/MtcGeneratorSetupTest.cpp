// The MTC generator set-up against the simulated Pro Tools' scenarios, on virtual time: the
// staging of Pro Tools' windows and its undoing, the toolbar section, the generator port, the
// arming of Generate MTC, and the runs without a session.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/automation/ProToolsMTCConfigurator.h"
#include "tests/automation/ProToolsFixture.h"
#include "tools/setup-sim/SetupSimulation.h"

namespace qv::automation {
namespace {

using sim::SetupSimulation;
using E = ConfigError;
using Write = ax::SimulatedAccessibility::AttributeWrite;

// Plays MTC generator scenarios from start to end, then reads the resulting state of Pro Tools and
// the log of actions, where text order shows what came before what and virtual times can be
// compared exactly. The runs cover the path from minimising Pro Tools' other windows, through the
// toolbar and the Peripherals window, to arming the button and restoring the windows before the
// curtain rises. The last tests leave the scenarios aside and call the configurator's static
// helpers on a bare fixture: reading the armed state, polling it, and finding an element by its
// identifier.
std::vector<std::string> actionsStartingWith(const SetupSimulation& simulation,
                                             std::string_view prefix) {
    std::vector<std::string> found;
    for (const std::string& text : simulation.actionTexts()) {
        if (text.starts_with(prefix)) found.push_back(text);
    }
    return found;
}

// std::count gives a signed number; the cast lets results be compared with literals such as 1u
// without mixing signs.
size_t count(const std::vector<std::string>& texts, const std::string& text) {
    return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
}

TEST(MtcGeneratorSetupTest, OtherWindowsAreMinimisedThenRestoredWithTheFocusedOneInFront) {
    SetupSimulation simulation(*sim::findSetupScenario("mtc-fresh"));
    // Taken before the run, so that the positions and the focused window are those the staging
    // found.
    const std::vector<ax::Element> others = simulation.contents().otherWindows();
    ASSERT_EQ(others.size(), 3u);  // Mix (focused), an untitled one, Memory Locations (minimised)
    EXPECT_EQ(simulation.run(), SetupOutcome::done());

    const sim::ProToolsSetupContents& proTools = simulation.contents();
    EXPECT_TRUE(proTools.syncSectionShown());
    EXPECT_EQ(proTools.mtcPort(), "Quorvelle Pro");
    EXPECT_TRUE(proTools.generateArmed());

    // Other attributes may be written during a run; only these two tell how windows were put away
    // and brought back.
    std::vector<Write> minimizing;
    for (const Write& write : simulation.desktop().accessibility.attributeWrites()) {
        if (write.attribute == "AXMinimized" || write.attribute == "AXMain")
            minimizing.push_back(write);
    }
    // The order matters: both windows are restored first, and only then is the focused one made
    // main, so that no later restore can cover it. The third window has no entry because the
    // staging skips what is already minimised, and the undoing touches only what the staging
    // changed.
    EXPECT_EQ(minimizing, (std::vector<Write>{{others[0], "AXMinimized", true},
                                              {others[1], "AXMinimized", true},
                                              {others[0], "AXMinimized", false},
                                              {others[1], "AXMinimized", false},
                                              {others[0], "AXMain", true}}));
    EXPECT_TRUE(simulation.proTools().isMinimized(others[2])) << "minimised before: left so";
    EXPECT_EQ(simulation.proTools().windows().front(), others[0]) << "raised";
    EXPECT_EQ(simulation.proTools().focusedWindow(), others[0]);
    // Restored before the curtain rises.
    const std::vector<std::string> actions = simulation.actionTexts();
    const auto raised = std::find(actions.begin(), actions.end(), "AXRaise \"Mix: Reel 1 Mix\"");
    const auto shown = std::find(actions.begin(), actions.end(), "window: show Quorvelle Pro");
    EXPECT_LT(raised, shown);
}

TEST(MtcGeneratorSetupTest, StoppedWhileTheWindowsSettleTheyAreRestoredBeforeTheCurtainRises) {
    SetupSimulation simulation(*sim::findSetupScenario("mtc-fresh"));
    const std::vector<ax::Element> others = simulation.contents().otherWindows();
    std::stop_source stop;
    auto outcome = std::make_shared<std::optional<SetupOutcome>>();
    // The lambda captures nothing on purpose: captures live in the lambda object, not in the
    // coroutine, whereas parameters are copied into the coroutine and last as long as the run.
    const auto keep = [](QCoro::Task<SetupOutcome> task,
                         std::shared_ptr<std::optional<SetupOutcome>> out) -> QCoro::Task<void> {
        out->emplace(co_await task);
    };
    QCoro::Task<void> running =
        keep(simulation.configure(sim::SetupKind::mtcGenerator, stop.get_token()), outcome);
    // The staging minimised the windows at 300 ms and lets them settle 250 ms.
    simulation.advanceUntil([] { return false; }, 400 * kNsPerMs);
    // 400 ms falls inside the settling wait, which lasts from 300 to 550 ms, so the stop arrives
    // when the windows are down and nothing else has been done.
    EXPECT_TRUE(simulation.proTools().isMinimized(others[0]));
    stop.request_stop();
    simulation.advanceUntil([&] { return outcome->has_value(); });
    EXPECT_EQ(*outcome, SetupOutcome::cancelled());
    // The undoing has to run to its end although the stop has already been requested; if it gave
    // up at the token, the user's windows would stay minimised.
    EXPECT_FALSE(simulation.proTools().isMinimized(others[0]));
    EXPECT_FALSE(simulation.proTools().isMinimized(others[1]));
    EXPECT_EQ(simulation.proTools().focusedWindow(), others[0]);
    EXPECT_EQ(actionsStartingWith(simulation, "AXPress"), std::vector<std::string>{});
    const std::vector<std::string> actions = simulation.actionTexts();
    // Nothing may follow the return of the keyboard to the app's window: Pro Tools is finished
    // with before the curtain rises.
    EXPECT_EQ(actions.back(), "window: key Getting Started");
    EXPECT_LT(std::find(actions.begin(), actions.end(), "AXRaise \"Mix: Reel 1 Mix\""),
              std::find(actions.begin(), actions.end(), "window: show Quorvelle Pro"));
}

// What a run presses, as its scenario leaves more or less to do.
TEST(MtcGeneratorSetupTest, WhatIsAlreadySetIsNotPressedAgain) {
    struct Case {
        const char* scenario;
        std::vector<std::string> presses;
        // Escape posted without an event source, closing the toolbar options menu.
        bool escape;
        // Read from the presence of any mouse event. It also shows that the button was armed by a
        // press alone, since a click would count as mouse use even where the port was already set.
        bool popupTouched;
    };
    // Each scenario removes one step. With the section shown, its menu entry is not pressed, so
    // Escape has to close the menu; with the port set, the entry is pressed and closes the menu
    // itself, and the pop-up is left alone. With the button armed, the last press disappears.
    // "Synchronization" without an identifier is the menu entry, and with (sela) the tab in
    // Peripherals.
    const std::vector<Case> cases{
        {"mtc-section-shown",
         {"AXPress \"Toolbar options\" (Opts)", "AXPress \"Peripherals...\"",
          "AXPress \"Synchronization\" (sela)", "AXPress \"OK\"", "AXPress \"Off\" (GMTC)"},
         true, true},
        {"mtc-port-set",
         {"AXPress \"Toolbar options\" (Opts)", "AXPress \"Synchronization\"",
          "AXPress \"Peripherals...\"", "AXPress \"Synchronization\" (sela)", "AXPress \"OK\"",
          "AXPress \"Off\" (GMTC)"},
         false, false},
        {"mtc-armed-text",
         {"AXPress \"Toolbar options\" (Opts)", "AXPress \"Peripherals...\"",
          "AXPress \"Synchronization\" (sela)", "AXPress \"OK\""},
         true, true},
        // A button that reads the number 1 is armed: pressing it would disarm it.
        {"mtc-armed-number",
         {"AXPress \"Toolbar options\" (Opts)", "AXPress \"Peripherals...\"",
          "AXPress \"Synchronization\" (sela)", "AXPress \"OK\""},
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        SetupSimulation simulation(*sim::findSetupScenario(c.scenario));
        EXPECT_EQ(simulation.run(), SetupOutcome::done());
        EXPECT_EQ(actionsStartingWith(simulation, "AXPress"), c.presses);
        EXPECT_TRUE(simulation.contents().syncSectionShown());
        EXPECT_FALSE(simulation.contents().toolbarMenuOpen());
        EXPECT_EQ(simulation.contents().mtcPort(), "Quorvelle Pro");
        EXPECT_TRUE(simulation.contents().generateArmed());

        // Only Escapes posted without a source are counted, which keeps them apart from other keys
        // a run may post.
        size_t escapes = 0;
        bool mouse = false;
        for (const auto& posted : simulation.desktop().input.events()) {
            if (posted.event.isMouse()) mouse = true;
            if (!posted.event.isMouse() && posted.event.keyCode == ax::kKeyCodeEscape &&
                posted.event.source == ax::EventSource::none) {
                ++escapes;
                EXPECT_EQ(posted.receiver, sim::kProToolsPid);
                // The flags must be left unset, not set to an empty value: the event says nothing
                // about modifiers.
                EXPECT_FALSE(posted.event.flags.has_value());
            }
        }
        EXPECT_EQ(escapes, c.escape ? 2u : 0u) << "a key-down and its key-up";
        EXPECT_EQ(mouse, c.popupTouched);
    }
}

// In this scenario the accessibility press leaves the button off, so the run has to notice that
// and fall back to the pointer. The port's pop-up uses the mouse too, which is why the last event
// is the one examined.
TEST(MtcGeneratorSetupTest, OnlyARealClickArmsGenerateMtc) {
    SetupSimulation simulation(*sim::findSetupScenario("mtc-click-arms"));
    EXPECT_EQ(simulation.run(), SetupOutcome::done());
    EXPECT_TRUE(simulation.contents().generateArmed());
    const std::vector<ax::SimulatedSyntheticInput::PostedEvent> events =
        simulation.desktop().input.events();
    ASSERT_FALSE(events.empty());
    // The last click landed on the button's centre.
    EXPECT_EQ(events.back().event.type, ax::InputEvent::Type::leftMouseUp);
    EXPECT_EQ(events.back().event.location, (ax::Point{930, 85}));
}

TEST(MtcGeneratorSetupTest, APressThatTimesOutIsPolledClickedPolledThenReported) {
    SetupSimulation simulation(*sim::findSetupScenario("mtc-press-times-out"));
    std::optional<SetupOutcome> outcome = simulation.run();
    // The error keeps the state last read from the button for diagnosis, while the message shown
    // to the user leaves that bracketed part out.
    EXPECT_EQ(outcome, SetupOutcome::failed(E::ActionFailed{
                           "Generate MTC", "Generate MTC (état lu : Off)"}));
    EXPECT_EQ(outcome->error()->message(), "Step \"Generate MTC\": clicking \"Generate MTC\" failed.");

    const std::vector<sim::RecordedAction>& log = simulation.actions();
    // -1 stands for "not seen", as 0 is a valid virtual time. The loop overwrites on each match,
    // so clickAt ends as the last mouse-down, the one on the button, and not an earlier one on the
    // port's pop-up.
    int64_t pressAt = -1;
    int64_t clickAt = -1;
    for (const sim::RecordedAction& entry : log) {
        if (entry.text == "AXPress \"Off\" (GMTC)") pressAt = entry.atNs;
        if (entry.input && entry.input->type == ax::InputEvent::Type::leftMouseDown)
            clickAt = entry.atNs;
    }
    ASSERT_GE(pressAt, 0);
    ASSERT_GE(clickAt, 0);
    // 3 s for the press, 8 polls 150 ms apart, then the pointer's 20 moves of 12 ms.
    EXPECT_EQ(clickAt - pressAt, 3000 * kNsPerMs + 8 * 150 * kNsPerMs + 20 * 12 * kNsPerMs);
    // The button's 40 ms hold, then 8 more polls before the report; the curtain rises then.
    EXPECT_EQ(log.back().atNs - clickAt, 40 * kNsPerMs + 8 * 150 * kNsPerMs);
    EXPECT_EQ(log.back().text, "window: key Getting Started");
}

TEST(MtcGeneratorSetupTest, WithoutASessionWindowEditIsTriedAndTheWindowsComeBack) {
    SetupSimulation simulation(*sim::findSetupScenario("mtc-no-session"));
    const std::optional<SetupOutcome> outcome = simulation.run();
    EXPECT_EQ(outcome,
              SetupOutcome::failed(E::ElementNotFound{"Toolbar options", "Edit window"}));
    // The only press is the menu entry that should bring up the Edit window; as none appears, the
    // run ends before the toolbar is reached.
    EXPECT_EQ(actionsStartingWith(simulation, "AXPress"),
              (std::vector<std::string>{"AXPress \"Edit\""}));
    EXPECT_NE(outcome->error()->message().find("no session open"), std::string::npos);
    // The last window is left out because it is the one that was minimised before the run and must
    // stay that way.
    for (const ax::Element& window : simulation.contents().otherWindows()) {
        if (window != simulation.contents().otherWindows().back()) {
            EXPECT_FALSE(simulation.proTools().isMinimized(window));
        }
    }
    // Exactly one restoring write: the failure path must not undo the staging a second time.
    EXPECT_EQ(count(simulation.actionTexts(), "set AXMinimized = false on \"Mix: Reel 1 Mix\""),
              1u);
    EXPECT_FALSE(simulation.curtain().isDown());
}

TEST(MtcGeneratorSetupTest, AMinimisedEditWindowIsOpenedAndStaysOpen) {
    SetupSimulation simulation(*sim::findSetupScenario("mtc-edit-minimized"));
    EXPECT_EQ(simulation.run(), SetupOutcome::done());
    const ax::Element edit = *simulation.contents().editWindow();
    EXPECT_FALSE(simulation.proTools().isMinimized(edit));
    // The prefix stops before the value, so the list holds both minimising and restoring writes,
    // and the two counts below can tell them apart.
    const std::vector<std::string> writes = actionsStartingWith(simulation, "set AXMinimized");
    EXPECT_EQ(count(writes, "set AXMinimized = true on \"Edit: Reel 1 Mix\""), 0u)
        << "never minimised by the staging";
    // The single write is the run opening the window to work in it. The undoing does not put it
    // back, so the window stays open.
    EXPECT_EQ(count(writes, "set AXMinimized = false on \"Edit: Reel 1 Mix\""), 1u);
    EXPECT_TRUE(simulation.contents().generateArmed());
}

TEST(MtcGeneratorSetupTest, ABlockingWindowStopsTheRunBeforeAnyWindowIsMinimised) {
    SetupSimulation simulation(*sim::findSetupScenario("mtc-blocking-window"));
    EXPECT_EQ(simulation.run(),
              SetupOutcome::failed(E::DialogAlreadyOpen{"MTC Setup", "Peripherals"}));
    // The check for blocking windows must come before the staging: with no attribute written,
    // there is nothing to undo.
    EXPECT_TRUE(simulation.desktop().accessibility.attributeWrites().empty());
    EXPECT_TRUE(simulation.desktop().input.events().empty());
    EXPECT_FALSE(simulation.curtain().isDown());
    EXPECT_EQ(simulation.appWindows().visibleNames(),
              (std::vector<std::string>{"Getting Started", "Quorvelle Pro"}));
}

// The arming test reads the button's "AXValue" in every form Pro Tools may give it.
class IsArmedTest : public test::ToolkitFixture {};

TEST_F(IsArmedTest, TextsFlagsAndNumbers) {
    struct Case {
        // No value means that the attribute is never set on the button, which must read as not
        // armed.
        std::optional<ax::Value> value;
        bool armed;
    };
    // The accepted texts are "Selected", "1" and "on", the last in either case; among numbers
    // everything but zero counts, as 2.0 shows.
    const std::vector<Case> cases{
        {std::string("Selected"), true}, {std::string("ON"), true}, {std::string("on"), true},
        {std::string("1"), true},        {std::string("Off"), false}, {std::string("0"), false},
        {std::string(""), false},        {true, true},               {false, false},
        {1.0, true},                     {2.0, true},                {0.0, false},
        {std::nullopt, false},
    };
    for (const Case& c : cases) {
        // A new button for each case, so that the value of one can't be read by the next, above
        // all by the case that sets none.
        const ax::Element button = add(app);
        if (c.value) desktop.accessibility.setAttribute(button, "AXValue", *c.value);
        EXPECT_EQ(ProToolsMTCConfigurator::isArmed(toolkit, button), c.armed)
            << "case " << (&c - cases.data());
    }
}

TEST_F(IsArmedTest, WaitForArmedChecksAtMostItsAttemptsAndWaitsAfterEach) {
    const ax::Element button = add(app, {{"AXValue", std::string("Off")}});
    // With no attempts the button is not even waited for: the answer is false and the clock stays
    // where it was.
    EXPECT_EQ(run(ProToolsMTCConfigurator::waitForArmed(toolkit, button, 0, 150 * kNsPerMs)),
              false);
    EXPECT_EQ(elapsedNs(), 0);
    EXPECT_EQ(run(ProToolsMTCConfigurator::waitForArmed(toolkit, button, 8, 150 * kNsPerMs)),
              false);
    // The wait follows the eighth check too, so a failure costs 8 × 150 = 1200 ms and not 1050.
    EXPECT_EQ(elapsedNs(), 8 * 150 * kNsPerMs);
    // Armed between the third and fourth check.
    main.postAfter(400 * kNsPerMs,
                   [&] { desktop.accessibility.setAttribute(button, "AXValue", std::string("ON")); });
    const int64_t before = elapsedNs();
    EXPECT_EQ(run(ProToolsMTCConfigurator::waitForArmed(toolkit, button, 8, 150 * kNsPerMs)),
              true);
    // The checks at 0, 150 and 300 ms read "Off"; the one at 450 ms reads "ON" and returns at
    // once, with no wait after a success.
    EXPECT_EQ(elapsedNs() - before, 450 * kNsPerMs);
}

TEST_F(IsArmedTest, FindByIdentifierLooksAtTheElementItselfAndDownToItsDepth) {
    const ax::Element window = addWindow();
    const ax::Element level1 = add(window);
    const ax::Element level2 = add(level1, {{"AXIdentifier", std::string("GMTC")}});
    EXPECT_EQ(ProToolsMTCConfigurator::findByIdentifier(toolkit, window, "GMTC", 8), level2);
    // The starting element counts as depth 0, so a limit of 0 still examines it, though none of
    // its children.
    EXPECT_EQ(ProToolsMTCConfigurator::findByIdentifier(toolkit, level2, "GMTC", 0), level2);
    EXPECT_EQ(ProToolsMTCConfigurator::findByIdentifier(toolkit, window, "GMTC", 1), std::nullopt)
        << "an element two levels down is not reached with a limit of 1";
    // With the window at depth 0, level1 is at 1 and level2 at 2: the limit is inclusive, and 2 is
    // the smallest that reaches the button.
    EXPECT_EQ(ProToolsMTCConfigurator::findByIdentifier(toolkit, window, "GMTC", 2), level2);
}

}  // namespace
}  // namespace qv::automation
