// The Machine Control set-up against the simulated Pro Tools' scenarios, on virtual time: what it
// leaves set, what it presses, its marks, its errors, the curtain and a second run at the gate.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/setup-sim/SetupSimulation.h"

namespace qv::automation {
namespace {

using sim::SetupSimulation;
using E = ConfigError;

// Builds a simulation from a named scenario, runs the set-up in it, then compares what was
// recorded with exact expectations: the state of the simulated Pro Tools, the ordered actions, the
// marks, the calls on the app's own windows and the outcome. Most tests let run() carry the
// scenario to its end. The two about the gate start their runs with configure() and move virtual
// time themselves, so that two runs are alive at once. Each test builds its own simulation, so no
// state passes between them.
const std::string kPort = "Quorvelle Pro";
// Starts with a space because it is appended straight after the closing guillemet of a mark, and
// marks are compared as whole strings.
const std::string kAlready = " déjà cochée, laissée telle quelle";

// Keeps the order of the log and cuts the 8 characters of "AXPress ", so a press reads as its
// quoted title, followed by the identifier in brackets when there is one. Values chosen in pop-ups
// don't show up here, as they go through posted input.
std::vector<std::string> presses(const SetupSimulation& simulation) {
    std::vector<std::string> found;
    for (const std::string& text : simulation.actionTexts()) {
        if (text.starts_with("AXPress ")) found.push_back(text.substr(8));
    }
    return found;
}

// The same steps appear in actionTexts() with "window: " in front; use that log instead when their
// order relative to Pro Tools' actions matters.
std::vector<std::string> windowCalls(SetupSimulation& simulation) {
    return simulation.appWindows().calls();
}

// Awaits a run and keeps its outcome.
QCoro::Task<void> keep(QCoro::Task<SetupOutcome> task,
                       std::shared_ptr<std::optional<SetupOutcome>> out) {
    // The optional is filled only when the run has ended, so has_value() doubles as the test for
    // "finished". The coroutine holds its own shared_ptr, which keeps the slot alive for as long
    // as the run may write to it.
    out->emplace(co_await task);
}

// The first two calls lower the curtain and the last three raise it. The windows come back in the
// reverse order of their hiding, and the one hidden first gets the keyboard last.
const std::vector<std::string> kCurtainBack{"hide Getting Started", "hide Quorvelle Pro",
                                            "show Quorvelle Pro", "show Getting Started",
                                            "key Getting Started"};

TEST(MachineControlSetupTest, AFreshProToolsEndsFullySet) {
    SetupSimulation simulation(*sim::findSetupScenario("mmc-fresh"));
    EXPECT_EQ(simulation.run(), SetupOutcome::done());

    const sim::ProToolsSetupContents& proTools = simulation.contents();
    EXPECT_TRUE(proTools.fastWindOn());
    EXPECT_TRUE(proTools.chasesOn());
    EXPECT_TRUE(proTools.followsOn());
    EXPECT_EQ(proTools.cueValue(), "Non-Linear Devices (cue)");
    EXPECT_TRUE(proTools.mmcEnabled());
    EXPECT_FALSE(proTools.nineEnabled()) << "the 9-pin group's Enable is not the one";
    EXPECT_EQ(proTools.mmcPort(), kPort);
    EXPECT_FALSE(proTools.isListed(proTools.preferencesWindow()));
    EXPECT_FALSE(proTools.isListed(proTools.peripheralsWindow()));
    // The whole list is compared, so an extra press fails as surely as a missing one. Each window
    // has its own "OK": the first comes after the Preferences options, the second after the
    // Peripherals ones.
    EXPECT_EQ(presses(simulation),
              (std::vector<std::string>{
                  "\"Preferences...\"", "\"Operation\" (selb)",
                  "\"Audio During Fast Forward/Rewind\" (ffrw)", "\"Synchronization\" (selh)",
                  "\"Machine Chases Memory Location\" (mcm)",
                  "\"Machine Follows Edit Insertion/Scrub\" (mfss)", "\"OK\"", "\"Peripherals...\"",
                  "\"Machine Control\" (selb)", "\"Enable\"", "\"OK\""}));
    EXPECT_EQ(simulation.marks().front(),
              "configurateur Preferences : « Audio During Fast Forward/Rewind » cochée");
    EXPECT_EQ(windowCalls(simulation), kCurtainBack);
    // Activated, so the menus' keys reached Pro Tools and nothing else.
    EXPECT_EQ(simulation.desktop().accessibility.activations().back(), sim::kProToolsPid);
    // Keys are delivered to whichever application is in front, so a wrong receiver would mean that
    // the menus' typing had landed elsewhere.
    for (const auto& posted : simulation.desktop().input.events())
        EXPECT_EQ(posted.receiver, sim::kProToolsPid);
    EXPECT_TRUE(simulation.proTools().strayKeys().empty());
}

// The fresh run makes 11 presses and this one 7. The four that drop out are the three Preferences
// options and "Enable", each of which a second press would switch off again.
TEST(MachineControlSetupTest, EverythingAlreadySetPressesOnlyMenusTabsAndOk) {
    SetupSimulation simulation(*sim::findSetupScenario("mmc-already-set"));
    EXPECT_EQ(simulation.run(), SetupOutcome::done());
    EXPECT_EQ(presses(simulation),
              (std::vector<std::string>{"\"Preferences...\"", "\"Operation\" (selb)",
                                        "\"Synchronization\" (selh)", "\"OK\"",
                                        "\"Peripherals...\"", "\"Machine Control\" (selb)",
                                        "\"OK\""}));
    EXPECT_TRUE(simulation.desktop().input.events().empty()) << "no pop-up was touched";
    // These three marks are all the run writes: an "Enable" or a pop-up that is already right is
    // passed over without one.
    EXPECT_EQ(simulation.marks(),
              (std::vector<std::string>{
                  "configurateur Preferences : « Audio During Fast Forward/Rewind »" + kAlready,
                  "configurateur Preferences : « Machine Chases Memory Location »" + kAlready,
                  "configurateur Preferences : « Machine Follows Edit Insertion/Scrub »" +
                      kAlready}));
}

// Variants of Pro Tools that the run takes in its stride: it still ends set, with a mark that
// tells what it met.
TEST(MachineControlSetupTest, VariantsOfProToolsEndSetWithTheirMark) {
    struct Case {
        const char* scenario;
        const char* mark;  // a mark the run writes
        // False where the "Operation" tab is missing: that option can't be reached, yet the run
        // goes on to the Synchronization options and still ends as done.
        bool fastWindSet;
        bool cueSet;
    };
    const std::vector<Case> cases{
        {"mmc-no-operation-tab", "configurateur Preferences : onglet « Operation » introuvable",
         false, true},
        {"mmc-renamed-option",
         "configurateur Preferences : « Audio During Fast Forward/Rewind » cochée", true, true},
        {"mmc-studio",
         "configurateur Preferences : popup « Non-Linear Devices (cue) » (smsa) absent — ignoré "
         "(normal sur Pro Tools Studio)",
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        SetupSimulation simulation(*sim::findSetupScenario(c.scenario));
        EXPECT_EQ(simulation.run(), SetupOutcome::done());
        const sim::ProToolsSetupContents& proTools = simulation.contents();
        EXPECT_EQ(proTools.fastWindOn(), c.fastWindSet);
        EXPECT_TRUE(proTools.chasesOn()) << "found by its identifier whatever its title";
        EXPECT_TRUE(proTools.followsOn());
        // Comparing two booleans covers both directions: where the pop-up exists it must show the
        // cue value, and on mmc-studio, where it is absent, it must not.
        EXPECT_EQ(proTools.cueValue() == "Non-Linear Devices (cue)", c.cueSet);
        EXPECT_EQ(proTools.mmcPort(), kPort);
        const std::vector<std::string>& marks = simulation.marks();
        // Only the presence of the mark is asked for, since a run writes others around it.
        EXPECT_NE(std::find(marks.begin(), marks.end(), c.mark), marks.end());
        EXPECT_EQ(presses(simulation).back(), "\"OK\"");
    }
}

// Runs that stop: the error the user is shown, whether the curtain went down and came back, and
// what reached Pro Tools.
TEST(MachineControlSetupTest, RunsThatStopReportWhyAndRaiseTheCurtain) {
    struct Case {
        const char* scenario;
        SetupOutcome outcome;
        // Tells a run refused by the first checks, which never hides the app's windows, from one
        // that stops later and has to bring them back.
        bool curtainLowered;
        // The presses made up to the stop, in order. An empty list also stands for no keyboard or
        // mouse event at all, which the loop checks separately.
        std::vector<std::string> presses;
    };
    const std::vector<Case> cases{
        {"mmc-blocking-window",
         SetupOutcome::failed(E::DialogAlreadyOpen{"Preferences", "I/O Setup"}), true, {}},
        // The permission is checked first: Pro Tools not running is not what the user hears.
        {"mmc-untrusted", SetupOutcome::failed(E::AccessibilityNotGranted{}), false, {}},
        {"mmc-not-running", SetupOutcome::failed(E::ProToolsNotRunning{}), false, {}},
        {"mmc-hung-press",
         SetupOutcome::failed(E::ActionTimedOut{"Preferences", "Synchronization tab"}), true,
         {"\"Preferences...\"", "\"Operation\" (selb)",
          "\"Audio During Fast Forward/Rewind\" (ffrw)", "\"Synchronization\" (selh)"}},
        {"mmc-stopped-early", SetupOutcome::cancelled(), true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        SetupSimulation simulation(*sim::findSetupScenario(c.scenario));
        EXPECT_EQ(simulation.run(), c.outcome);
        EXPECT_EQ(presses(simulation), c.presses);
        if (c.presses.empty()) {
            EXPECT_TRUE(simulation.desktop().input.events().empty());
        }
        // A run that never lowered the curtain must make no window call at all, not even a
        // harmless "show" while it ends.
        EXPECT_EQ(windowCalls(simulation),
                  c.curtainLowered ? kCurtainBack : std::vector<std::string>{});
        EXPECT_FALSE(simulation.curtain().isDown());
        // Two activations are counted even for runs refused by the checks, so the third is the one
        // that brings Pro Tools forward.
        EXPECT_EQ(simulation.desktop().accessibility.activations().size(),
                  c.curtainLowered ? 3u : 2u)
            << "Pro Tools is activated only once the checks pass";
        // The gate has to be released on failure and cancellation as well as on success, or the
        // next run would wait for ever.
        EXPECT_FALSE(simulation.gate().busy());
    }
}

TEST(MachineControlSetupTest, StoppedInTheFirstWaitTouchesNothingInProTools) {
    SetupSimulation simulation(*sim::findSetupScenario("mmc-stopped-early"));
    EXPECT_EQ(simulation.run(), SetupOutcome::cancelled());
    EXPECT_EQ(simulation.elapsedNs(), 100 * kNsPerMs);
    // Writes and performed actions are recorded apart, so both lists are needed to show that
    // nothing was changed through accessibility.
    EXPECT_TRUE(simulation.desktop().accessibility.attributeWrites().empty());
    EXPECT_TRUE(simulation.desktop().accessibility.performedActions().empty());
    EXPECT_FALSE(simulation.contents().chasesOn());
}

TEST(MachineControlSetupTest, AMissingPortReportsThePortsOffered) {
    SetupSimulation simulation(*sim::findSetupScenario("mmc-port-missing"));
    // The error carries the step, the port looked for and the titles offered in its place, in menu
    // order.
    EXPECT_EQ(simulation.run(),
              SetupOutcome::failed(E::MidiPortMissing{
                  "Peripherals", kPort, {"IAC Driver Bus 1", "MIDI Monitor"}}));
    EXPECT_FALSE(simulation.proTools().menuOpen()) << "the menu is closed before the error";
    EXPECT_EQ(windowCalls(simulation), kCurtainBack);
}

TEST(MachineControlSetupTest, ASecondRunWaitsForTheFirstToEnd) {
    SetupSimulation simulation(*sim::findSetupScenario("mmc-fresh"));
    auto first = std::make_shared<std::optional<SetupOutcome>>();
    auto second = std::make_shared<std::optional<SetupOutcome>>();
    // The order of these two lines decides who gets the gate: a QCoro task starts running as soon
    // as it is called, so the first run is already in when the second arrives.
    QCoro::Task<void> one = keep(simulation.configure(sim::SetupKind::machineControl, {}), first);
    QCoro::Task<void> two = keep(simulation.configure(sim::SetupKind::mtcGenerator, {}), second);
    simulation.advanceUntil([&] { return first->has_value(); });
    ASSERT_TRUE(first->has_value());
    EXPECT_EQ(*first, SetupOutcome::done());
    // Time was advanced only until the first run ended, so a value here would mean that the two
    // had overlapped.
    EXPECT_FALSE(second->has_value());
    simulation.advanceUntil([&] { return second->has_value(); });
    ASSERT_TRUE(second->has_value());
    EXPECT_TRUE((*second)->isDone()) << SetupSimulation::outcomeText(*second);
    // The second run is of the other kind on purpose: an armed generator can only be its work, not
    // the first run's.
    EXPECT_TRUE(simulation.contents().generateArmed());
    EXPECT_FALSE(simulation.gate().busy());
    // The second run's first step came after the first run had raised the curtain.
    const std::vector<std::string> actions = simulation.actionTexts();
    // Each run opens with a trust check, so the search starts one past the first check to find the
    // one that belongs to the second run.
    const auto secondCheck =
        std::find_if(std::next(std::find(actions.begin(), actions.end(), "trust check: trusted")),
                     actions.end(), [](const auto& text) { return text.starts_with("trust"); });
    const auto firstRaised = std::find(actions.begin(), actions.end(), "window: key Getting Started");
    // Without this check the next comparison would pass for nothing, because end() lies after
    // every position in the list.
    ASSERT_NE(secondCheck, actions.end());
    EXPECT_LT(firstRaised, secondCheck);
    // Each run lowers a curtain of its own; the second doesn't take over the one the first had
    // down.
    EXPECT_EQ(std::count(actions.begin(), actions.end(), "window: hide Getting Started"), 2);
}

TEST(MachineControlSetupTest, ARunStoppedAtTheGateNeverStarts) {
    SetupSimulation simulation(*sim::findSetupScenario("mmc-fresh"));
    auto first = std::make_shared<std::optional<SetupOutcome>>();
    auto second = std::make_shared<std::optional<SetupOutcome>>();
    // Only the second run gets this source's token. The first is given an empty token, which can
    // never ask it to stop.
    std::stop_source stopSecond;
    QCoro::Task<void> one = keep(simulation.configure(sim::SetupKind::machineControl, {}), first);
    QCoro::Task<void> two = keep(
        simulation.configure(sim::SetupKind::machineControl, stopSecond.get_token()), second);
    // The condition is never true, so this simply lets one virtual second pass, leaving the first
    // run under way and the second still at the gate.
    simulation.advanceUntil([] { return false; }, 1 * kNsPerSecond);
    stopSecond.request_stop();
    // The limit of a single nanosecond shows that a waiting run answers the stop at once, without
    // waiting for the first to finish.
    simulation.advanceUntil([&] { return second->has_value(); }, 1);
    EXPECT_EQ(*second, SetupOutcome::cancelled());
    EXPECT_FALSE(first->has_value()) << "the first run goes on";
    simulation.advanceUntil([&] { return first->has_value(); });
    EXPECT_EQ(*first, SetupOutcome::done());
    EXPECT_FALSE(simulation.gate().busy());
    // The cancelled run must also leave the queue, otherwise the gate would later be handed to a
    // run that no longer exists.
    EXPECT_EQ(simulation.gate().waiting(), 0u);
}

}  // namespace
}  // namespace qv::automation
