/*
 * Drives two Pro Tools windows in turn to set up Machine Control: Preferences first, Peripherals
 * only when Preferences came out done. Each flow opens its window from the Setup menu, looks up
 * its controls below that window, presses what isn't already set and ends with OK. The steps run
 * strictly one after another, with a pause after each menu, tab and OK press, and a stop during
 * such a pause ends the run as cancelled. A required control that is missing, or a press that
 * fails, ends the run with the error for the user; an optional control that is missing leaves a
 * mark in the log and is passed over.
 */
#include "app/automation/ProToolsMIDIConfigurator.h"

#include "app/automation/ProToolsNames.h"

namespace qv::automation {

namespace {

using E = ConfigError;

constexpr std::string_view kRadioButton = "AXRadioButton";
constexpr std::string_view kCheckBox = "AXCheckBox";
constexpr std::string_view kButton = "AXButton";
constexpr std::string_view kGroup = "AXGroup";
constexpr std::string_view kPopUpButton = "AXPopUpButton";

// Step name in the errors, as in: Step "Preferences": couldn't find "OK button".
const std::string kPreferences = "Preferences";
const std::string kFastWind = "Audio During Fast Forward/Rewind";
const std::string kChasesMemory = "Machine Chases Memory Location";
const std::string kFollowsEdit = "Machine Follows Edit Insertion/Scrub";
const std::string kChasesId = "mcm";
const std::string kFollowsId = "mfss";
// Both the pop-up value to select and the name written in the mark when the pop-up is absent.
const std::string kCue = "Non-Linear Devices (cue)";
// Paths built outside the coroutines: GCC 12 rejects a braced list of strings inside one.
std::vector<std::string> cuePath() { return {kCue}; }
const std::string kMarkPrefix = "configurateur Preferences : ";

ElementQuery roleWith(std::string_view role, ElementQuery query) {
    query.role = std::string(role);
    return query;
}
ElementQuery byTitle(std::string_view title) { return ElementQuery{.title = std::string(title)}; }
ElementQuery byPrefix(std::string_view prefix) {
    return ElementQuery{.titlePrefix = std::string(prefix)};
}
ElementQuery byIdentifier(std::string_view id) {
    return ElementQuery{.identifier = std::string(id)};
}

// Search `first` below the window, else `second`.
std::optional<ax::Element> findEither(const SetupToolkit& toolkit, const ax::Element& window,
                                      std::string_view role, ElementQuery first,
                                      ElementQuery second) {
    // The second query runs only when the first finds nothing. Both are held to the same role,
    // which keeps an identifier from matching another kind of control.
    if (auto found = toolkit.axFindFirst(window, roleWith(role, std::move(first)))) return found;
    return toolkit.axFindFirst(window, roleWith(role, std::move(second)));
}

void mark(const SetupToolkit& toolkit, const std::string& line) {
    // The sink is optional: without one the line is dropped and the set-up goes on the same.
    if (toolkit.services().logs.diagnosticMark) toolkit.services().logs.diagnosticMark(line);
}

// For the fast-wind box the line reads: configurateur Preferences : « Audio During Fast
// Forward/Rewind » déjà cochée, laissée telle quelle.
std::string alreadyTicked(const std::string& title) {
    return kMarkPrefix + "« " + title + " » déjà cochée, laissée telle quelle";
}

// A check box the set-up needs on, found by identifier first: pressed only when it reads off.
QCoro::Task<SetupOutcome> tickRequired(SetupToolkit& toolkit, ax::Element window,
                                       std::string identifier, std::string title) {
    // identifier and title are taken by value, so the coroutine owns them while it is suspended in
    // the press.
    const std::optional<ax::Element> box =
        findEither(toolkit, window, kCheckBox, byIdentifier(identifier), byTitle(title));
    // The error carries the title, not the identifier, since it ends up in the user's sentence.
    if (!box) co_return SetupOutcome::failed(E::ElementNotFound{kPreferences, title});
    // Pressing a box that is on would turn it off, so a run repeated on a configured Pro Tools
    // leaves it alone.
    if (toolkit.checkboxValue(*box)) {
        mark(toolkit, alreadyTicked(title));
        co_return SetupOutcome::done();
    }
    // The outcome is the press's own answer; the box isn't read again.
    co_return SetupOutcome::from(co_await toolkit.press(*box, kPreferences, title));
}

}  // namespace

QCoro::Task<SetupOutcome> ProToolsMIDIConfigurator::configure(std::stop_token stop) {
    // The lambda is a coroutine and captures nothing: captures would live in the lambda object,
    // not in the coroutine's frame, and could be gone when it resumes.
    co_return co_await SetupRunFrame::run(
        environment_, std::move(stop), kPreferences,
        [](SetupToolkit& toolkit, ax::Element application) -> QCoro::Task<SetupOutcome> {
            const SetupOutcome preferences = co_await configurePreferences(toolkit, application);
            // Failed and cancelled both stop here and are passed on as they are, so Peripherals
            // isn't opened after an unfinished Preferences flow.
            if (!preferences.isDone()) co_return preferences;
            co_return co_await configurePeripherals(toolkit, application);
        });
}

QCoro::Task<SetupOutcome> ProToolsMIDIConfigurator::configurePreferences(SetupToolkit& toolkit,
                                                                         ax::Element application) {
    // A SetupStatus that tests true holds the error, which moves into the outcome; otherwise the
    // step went through.
    if (SetupStatus error = co_await toolkit.clickMenuItem(application, "Setup", "Preferences...",
                                                           kPreferences))
        co_return SetupOutcome::failed(std::move(*error));
    // Gives the window time to appear before it is looked up; a stop during the wait ends the run
    // as cancelled, not failed.
    if (co_await pause(toolkit, kAfterMenuNs) == WaitEnd::stopped)
        co_return SetupOutcome::cancelled();

    // Found once and used as the root of each search below, which keeps controls of other windows
    // out of the results.
    const std::optional<ax::Element> window = toolkit.findWindow(application,
                                                                 "Pro Tools Preferences");
    if (!window)
        co_return SetupOutcome::failed(
            E::ElementNotFound{kPreferences, "Pro Tools Preferences window"});

    // The Operation tab and its fast-wind option are taken when Pro Tools has them.
    const std::optional<ax::Element> operationTab =
        findEither(toolkit, *window, kRadioButton, byPrefix("Operation"), byIdentifier("selb"));
    // Without the tab the flow goes on to Synchronization. Once the tab is found, though, a press
    // that fails ends the run.
    if (operationTab) {
        if (SetupStatus error = co_await toolkit.press(*operationTab, kPreferences,
                                                       "Operation tab"))
            co_return SetupOutcome::failed(std::move(*error));
        if (co_await pause(toolkit, kAfterTabNs) == WaitEnd::stopped)
            co_return SetupOutcome::cancelled();
        // Searched after the tab press and its pause, when the tab's controls can be expected in
        // the window.
        const std::optional<ax::Element> box =
            findEither(toolkit, *window, kCheckBox, byTitle(kFastWind), byIdentifier("ffrw"));
        // A missing box is only noted, unlike the two on the Synchronization tab, which are
        // required.
        if (!box) {
            mark(toolkit, kMarkPrefix + "case « " + kFastWind +
                              " » introuvable (ni par titre ni par identifiant ffrw)");
        } else if (toolkit.checkboxValue(*box)) {
            mark(toolkit, alreadyTicked(kFastWind));
        } else {
            if (SetupStatus error = co_await toolkit.press(*box, kPreferences, kFastWind))
                co_return SetupOutcome::failed(std::move(*error));
            mark(toolkit, kMarkPrefix + "« " + kFastWind + " » cochée");
        }
    } else {
        mark(toolkit, kMarkPrefix + "onglet « Operation » introuvable");
    }

    const std::optional<ax::Element> syncTab = findEither(
        toolkit, *window, kRadioButton, byPrefix("Synchronization"), byIdentifier("selh"));
    // Required, unlike Operation: the boxes and the pop-up below are looked for after switching to
    // this tab.
    if (!syncTab)
        co_return SetupOutcome::failed(E::ElementNotFound{kPreferences, "Synchronization tab"});
    if (SetupStatus error = co_await toolkit.press(*syncTab, kPreferences, "Synchronization tab"))
        co_return SetupOutcome::failed(std::move(*error));
    if (co_await pause(toolkit, kAfterTabNs) == WaitEnd::stopped)
        co_return SetupOutcome::cancelled();

    const SetupOutcome chases = co_await tickRequired(toolkit, *window, kChasesId, kChasesMemory);
    if (!chases.isDone()) co_return chases;
    const SetupOutcome follows = co_await tickRequired(toolkit, *window, kFollowsId, kFollowsEdit);
    if (!follows.isDone()) co_return follows;

    // Looked up by identifier alone, with no title to fall back on.
    const std::optional<ax::Element> cuePopup =
        toolkit.axFindFirst(*window, roleWith(kPopUpButton, byIdentifier("smsa")));
    if (cuePopup) {
        const SetupOutcome selected =
            co_await toolkit.selectPopupValue(*cuePopup, cuePath(), kPreferences, false);
        // Absence is tolerated but a failed selection isn't: a pop-up that is there must take the
        // value.
        if (!selected.isDone()) co_return selected;
    } else {
        mark(toolkit, kMarkPrefix + "popup « " + kCue +
                          " » (smsa) absent — ignoré (normal sur Pro Tools Studio)");
    }

    // Reached only when both required boxes were on or pressed, and the pop-up was set or absent.
    const std::optional<ax::Element> ok = toolkit.axFindFirst(*window,
                                                              roleWith(kButton, byTitle("OK")));
    if (!ok) co_return SetupOutcome::failed(E::ElementNotFound{kPreferences, "OK button"});
    if (SetupStatus error = co_await toolkit.press(*ok, kPreferences, "OK button"))
        co_return SetupOutcome::failed(std::move(*error));
    // This pause stands between the OK and the Peripherals menu click, which configure() starts as
    // soon as this flow returns done.
    if (co_await pause(toolkit, kAfterPreferencesOkNs) == WaitEnd::stopped)
        co_return SetupOutcome::cancelled();
    co_return SetupOutcome::done();
}

QCoro::Task<SetupOutcome> ProToolsMIDIConfigurator::configurePeripherals(SetupToolkit& toolkit,
                                                                         ax::Element application) {
    if (SetupStatus error = co_await toolkit.clickMenuItem(application, "Setup", "Peripherals...",
                                                           kPeripherals))
        co_return SetupOutcome::failed(std::move(*error));
    if (co_await pause(toolkit, kAfterMenuNs) == WaitEnd::stopped)
        co_return SetupOutcome::cancelled();

    const std::optional<ax::Element> window = toolkit.findWindow(application, kPeripherals);
    if (!window)
        co_return SetupOutcome::failed(E::ElementNotFound{kPeripherals, "Peripherals window"});

    // The Machine Control tab shares its identifier with the Preferences' Operation tab.
    const std::optional<ax::Element> tab = findEither(
        toolkit, *window, kRadioButton, byPrefix("Machine Control"), byIdentifier("selb"));
    // From here on nothing is optional: a missing tab, group, Enable or OK button each ends the
    // run with its own element name.
    if (!tab)
        co_return SetupOutcome::failed(E::ElementNotFound{kPeripherals, "Machine Control tab"});
    if (SetupStatus error = co_await toolkit.press(*tab, kPeripherals, "Machine Control tab"))
        co_return SetupOutcome::failed(std::move(*error));
    if (co_await pause(toolkit, kAfterTabNs) == WaitEnd::stopped)
        co_return SetupOutcome::cancelled();

    const std::optional<ax::Element> group = toolkit.axFindFirst(
        *window, roleWith(kGroup, byTitle("MIDI Machine Control Master")));
    if (!group)
        co_return SetupOutcome::failed(
            E::ElementNotFound{kPeripherals, "MIDI Machine Control Master group"});

    // The group's own Enable, whatever its role: another group (9-pin) has one too.
    std::optional<ax::Element> enable;
    // Takes the first child whose display string is exactly "Enable", and looks no deeper than
    // what axChildren() gives for the group.
    for (const ax::Element& child : toolkit.axChildren(*group)) {
        if (toolkit.axDisplayString(child) == "Enable") {
            enable = child;
            break;
        }
    }
    if (!enable) co_return SetupOutcome::failed(E::ElementNotFound{kPeripherals, "Enable"});
    // Read first, since a press on an enabled master would switch it off.
    if (!toolkit.checkboxValue(*enable)) {
        if (SetupStatus error = co_await toolkit.press(*enable, kPeripherals, "Enable"))
            co_return SetupOutcome::failed(std::move(*error));
    }

    // The group is handed over, not the window, so the port is chosen within the MIDI Machine
    // Control Master. configurePreferences() by contrast passes a pop-up it has already found.
    const SetupOutcome port = co_await toolkit.selectPopupValueIn(
        *group, portPath(), kPeripherals, true);
    if (!port.isDone()) co_return port;

    const std::optional<ax::Element> ok = toolkit.axFindFirst(*window,
                                                              roleWith(kButton, byTitle("OK")));
    if (!ok) co_return SetupOutcome::failed(E::ElementNotFound{kPeripherals, "OK button"});
    if (SetupStatus error = co_await toolkit.press(*ok, kPeripherals, "OK button"))
        co_return SetupOutcome::failed(std::move(*error));
    // A stop during this last wait still reports cancelled, although OK has already been pressed.
    if (co_await pause(toolkit, kAfterPeripheralsOkNs) == WaitEnd::stopped)
        co_return SetupOutcome::cancelled();
    co_return SetupOutcome::done();
}

}  // namespace qv::automation
