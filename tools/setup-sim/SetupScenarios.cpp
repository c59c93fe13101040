/*
 * Builds the list of scenarios once and hands it out whole or by name. Each entry starts from the
 * default contents and states only what makes its situation different. Flags about the run itself,
 * such as trust or an early stop, are set on the entry after it is added. Pointers from a lookup
 * lead into the one static list, so they stay valid while the program runs.
 */
#include "tools/setup-sim/SetupScenarios.h"

#include <algorithm>

namespace qv::sim {

namespace {

using Window = SimulatedProTools::WindowSpec;

// Pro Tools' other windows during an MTC run: the Mix window in front with the focus, a floating
// window without a title, and Memory Locations already minimised.
std::vector<Window> mixAndFriends() {
    return {Window{.title = "Mix: Reel 1 Mix", .frame = {{60, 80}, {1200, 700}}},
            Window{.title = std::nullopt, .frame = {{900, 600}, {300, 120}}},
            Window{.title = "Memory Locations", .frame = {{700, 100}, {400, 300}}, .minimized = true}};
}

// Covers the Machine Control side only: the generator's port and its armed state keep their
// defaults.
SetupContentsSpec everythingSet() {
    SetupContentsSpec spec;
    spec.fastWindOn = spec.chasesOn = spec.followsOn = true;
    spec.cueValue = "Non-Linear Devices (cue)";
    spec.mmcEnableOn = true;
    spec.mmcPort = "Quorvelle Pro";
    return spec;
}

std::vector<SetupScenario> build() {
    using K = SetupKind;
    std::vector<SetupScenario> list;
    // Returns the new entry so that the same statement can set fields outside the contents. Use
    // the reference before the next add, which may move the list's storage and leave it dangling.
    const auto add = [&](std::string name, K kind, std::string summary,
                         SetupContentsSpec proTools = {}) -> SetupScenario& {
        list.push_back(SetupScenario{std::move(name), kind, std::move(summary),
                                     std::move(proTools)});
        return list.back();
    };

    // Machine Control.
    add("mmc-fresh", K::machineControl, "a Pro Tools with nothing set yet");
    add("mmc-already-set", K::machineControl, "every option ticked, both pop-ups set",
        everythingSet());
    add("mmc-no-operation-tab", K::machineControl, "Preferences without an Operation tab",
        {.operationTab = false});
    // The title differs from the one in the summary by its final "s", so an exact comparison of
    // titles does not match it.
    add("mmc-renamed-option", K::machineControl,
        "\"Machine Chases Memory Location\" renamed, its identifier kept",
        {.chasesTitle = "Machine Chases Memory Locations"});
    add("mmc-studio", K::machineControl, "Pro Tools Studio: no non-linear devices pop-up",
        {.cuePopup = false});
    add("mmc-blocking-window", K::machineControl, "the I/O Setup window is open",
        {.otherWindows = {Window{.title = "I/O Setup"}}});
    add("mmc-untrusted", K::machineControl, "no accessibility permission, Pro Tools not running")
        .trusted = false;
    // The entry needs a second flag, and back() is still the same scenario because nothing was
    // added in between.
    list.back().proToolsRunning = false;
    add("mmc-not-running", K::machineControl, "Pro Tools is not running").proToolsRunning = false;
    // This list replaces the default ports as a whole, and "Quorvelle Pro" is not in it.
    add("mmc-port-missing", K::machineControl, "Pro Tools does not offer the application's port",
        {.predefinedPorts = {"IAC Driver Bus 1", "MIDI Monitor"}});
    add("mmc-hung-press", K::machineControl,
        "the Preferences' Synchronization tab never answers its press",
        {.preferencesSyncTabHangs = true});
    // SetupSimulation::run() turns this delay into a stop request on virtual time; a caller that
    // uses configure() directly brings its own stop.
    add("mmc-stopped-early", K::machineControl, "the user stops the run 100 ms in")
        .stopAfterNs = 100 * kNsPerMs;

    // MTC generator.
    add("mtc-fresh", K::mtcGenerator, "nothing set; other windows to stage and restore",
        {.otherWindows = mixAndFriends()});
    add("mtc-section-shown", K::mtcGenerator, "the toolbar already shows Synchronization",
        {.syncSectionShown = true});
    add("mtc-port-set", K::mtcGenerator, "the generator port is already the application's",
        {.mtcPort = "Quorvelle Pro"});
    add("mtc-armed-text", K::mtcGenerator, "Generate MTC already armed (\"Selected\")",
        {.syncSectionShown = true, .generateArmed = true});
    // Same state as the entry above except for generateNumeric, so the two check both forms in
    // which the armed state can be read.
    add("mtc-armed-number", K::mtcGenerator, "Generate MTC already armed (the number 1)",
        {.syncSectionShown = true, .generateArmed = true, .generateNumeric = true});
    add("mtc-click-arms", K::mtcGenerator, "only a real click arms Generate MTC",
        {.generate = GenerateMode::clickArms});
    add("mtc-press-times-out", K::mtcGenerator,
        "the press on Generate MTC never answers and nothing arms it",
        {.generate = GenerateMode::pressHangs});
    add("mtc-no-session", K::mtcGenerator, "no session open",
        {.session = SessionState::none, .otherWindows = mixAndFriends()});
    add("mtc-edit-minimized", K::mtcGenerator, "the Edit window is minimised",
        {.session = SessionState::editMinimized, .otherWindows = mixAndFriends()});
    add("mtc-blocking-window", K::mtcGenerator, "the Peripherals window is open",
        {.otherWindows = {Window{.title = "Mix: Reel 1 Mix"}, Window{.title = "Peripherals"}}});
    return list;
}

}  // namespace

const std::vector<SetupScenario>& setupScenarios() {
    // Built on the first call and kept from then on; the scenarios are const, so tests that share
    // them cannot change one another's input.
    static const std::vector<SetupScenario> scenarios = build();
    return scenarios;
}

const SetupScenario* findSetupScenario(std::string_view name) {
    const std::vector<SetupScenario>& all = setupScenarios();
    // Names must match exactly, including case, and the first match wins if two entries share a
    // name. An unknown name gives null, so callers check before use.
    auto found = std::find_if(all.begin(), all.end(),
                              [&](const SetupScenario& scenario) { return scenario.name == name; });
    return found == all.end() ? nullptr : &*found;
}

std::string_view setupKindName(SetupKind kind) {
    // Every kind except machineControl gets the second name, so a new kind needs its own branch
    // here.
    return kind == SetupKind::machineControl ? "Machine Control" : "MTC generator";
}

}  // namespace qv::sim
