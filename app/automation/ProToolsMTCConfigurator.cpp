/*
 * Makes Pro Tools generate MTC on this application's port, in three flows run in order: show the
 * Synchronization section of the Edit window's toolbar, choose the generator port in Peripherals,
 * then arm the Generate MTC button. runFlows() first minimises the other windows and sets up a
 * StagingUndo, so they are asked to come back on success, failure and stop alike. The first and
 * last flows each resolve the Edit window afresh through resolveEditWindow(). Arming is judged by
 * the button's state rather than by the answer to a press, and a synthetic click is the second
 * try.
 */
#include "app/automation/ProToolsMTCConfigurator.h"

#include <cctype>
#include <cmath>
#include <vector>

#include "app/automation/ProToolsNames.h"

namespace qv::automation {

namespace {

using E = ConfigError;

constexpr std::string_view kMainAttribute = "AXMain";
constexpr std::string_view kFocusedElementAttribute = "AXFocusedUIElement";
// Serves twice: windows with this prefix are spared by the minimising and found by
// locateEditWindow(), so both must agree on it.
constexpr std::string_view kEditPrefix = "Edit";
constexpr std::string_view kChecked = "✓";

const std::string kBlockingStep = "MTC Setup";
const std::string kToolbar = "Toolbar options";
// Names both the step and the element in the errors of the arming flow.
const std::string kGenerate = "Generate MTC";

// The minimised windows put back and the focused window raised and made main again, whichever
// way the run leaves once the staging is done. Pro Tools' answers are not looked at.
class StagingUndo {
public:
    // Keeps a reference to the toolkit, so it must be destroyed before the toolkit is; the window
    // handles are its own.
    StagingUndo(const SetupToolkit& toolkit, std::vector<ax::Element> minimized,
                std::optional<ax::Element> focused)
        : toolkit_(toolkit), minimized_(std::move(minimized)), focused_(focused) {}
    // A destructor can't co_await, so the calls go straight to the accessibility service instead
    // of through the toolkit's tasks.
    ~StagingUndo() {
        ax::Accessibility& accessibility = toolkit_.services().accessibility;
        for (const ax::Element& window : minimized_)
            (void)accessibility.setAttributeValue(window, ax::kMinimizedAttribute, false);
        // Comes after the loop, so that the windows just restored don't end up in front of the one
        // that was focused.
        if (focused_) {
            (void)accessibility.performAction(*focused_, ax::kRaiseAction);
            (void)accessibility.setAttributeValue(*focused_, kMainAttribute, true);
        }
    }
    // A copy would restore the windows twice, the first time possibly while the run still needs
    // them out of the way.
    StagingUndo(const StagingUndo&) = delete;
    StagingUndo& operator=(const StagingUndo&) = delete;

private:
    const SetupToolkit& toolkit_;
    std::vector<ax::Element> minimized_;
    std::optional<ax::Element> focused_;
};

// Escape as a key-down and a key-up without an event source, one straight after the other.
void postEscape(const SetupToolkit& toolkit) {
    ax::SyntheticInput& input = toolkit.services().input;
    using Type = ax::InputEvent::Type;
    input.post(ax::InputEvent::key(Type::keyDown, ax::kKeyCodeEscape, {}, std::nullopt,
                                   ax::EventSource::none));
    // Without the key-up, Escape would still count as held down.
    input.post(ax::InputEvent::key(Type::keyUp, ax::kKeyCodeEscape, {}, std::nullopt,
                                   ax::EventSource::none));
}

std::optional<ax::Element> locateEditWindow(const SetupToolkit& toolkit,
                                            const ax::Element& application) {
    for (const ax::Element& window : toolkit.allWindows(application)) {
        // A window without a display string counts as having an empty title and is skipped;
        // otherwise the first one starting with "Edit" wins, case included.
        if (toolkit.axDisplayString(window).value_or("").starts_with(kEditPrefix)) return window;
    }
    return std::nullopt;
}

// Puts what the button shows at the time of failure into the error: a button showing "off" gives
// "Generate MTC (état lu : off)".
std::string armingElement(const SetupToolkit& toolkit, const ax::Element& button) {
    return kGenerate + " (état lu : " + toolkit.axDisplayString(button).value_or("(aucune valeur)") +
           ")";
}

ElementQuery syncTabByTitle() {
    return ElementQuery{.role = "AXRadioButton", .titlePrefix = "Synchronization"};
}
ElementQuery syncTabByIdentifier() {
    return ElementQuery{.role = "AXRadioButton", .identifier = "sela"};
}
ElementQuery okButton() { return ElementQuery{.role = "AXButton", .title = "OK"}; }

std::string lowered(std::string text) {
    // The cast matters: std::tolower is undefined for a negative char other than EOF, which a
    // non-ASCII byte can be.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

QCoro::Task<SetupOutcome> ProToolsMTCConfigurator::configure(std::stop_token stop) {
    // runFlows is a static member, so it goes in as a plain function pointer and gets all it needs
    // from its two arguments.
    co_return co_await SetupRunFrame::run(environment_, std::move(stop), kBlockingStep,
                                          &ProToolsMTCConfigurator::runFlows);
}

QCoro::Task<SetupOutcome> ProToolsMTCConfigurator::runFlows(SetupToolkit& toolkit,
                                                            ax::Element application) {
    // Only the Edit window stays on screen while the run works.
    const std::optional<ax::Element> focused = WindowCurtain::frontmostWindow(toolkit, application);
    // The frontmost window is read before this call, since minimising may change which one that
    // is. The list returned holds what has to be put back.
    std::vector<ax::Element> minimized =
        WindowCurtain::minimizeProTools(toolkit, application, {std::string(kEditPrefix)});
    // Taken before the move on the next line, after which the vector no longer holds the windows.
    const bool anyMinimized = !minimized.empty();
    // Stands ahead of the first co_return, so that a stop in the pause below already restores the
    // windows.
    const StagingUndo undo(toolkit, std::move(minimized), focused);
    // With nothing minimised there is nothing to settle, and the pause is skipped.
    if (anyMinimized && co_await pause(toolkit, kAfterStagingNs) == WaitEnd::stopped)
        co_return SetupOutcome::cancelled();

    // The section has to be shown before the last flow looks for the Generate MTC button in the
    // Edit window.
    const SetupOutcome section = co_await showSynchronizationSection(toolkit, application);
    if (!section.isDone()) co_return section;
    const SetupOutcome port = co_await selectGeneratorPort(toolkit, application);
    if (!port.isDone()) co_return port;
    co_return co_await armMTCGeneration(toolkit, application);
}

QCoro::Task<SetupOutcome> ProToolsMTCConfigurator::showSynchronizationSection(
    SetupToolkit& toolkit, ax::Element application) {
    // Filled in by resolveEditWindow() and meaningful only when that returns done.
    ax::Element editWindow;
    const SetupOutcome resolved =
        co_await resolveEditWindow(toolkit, application, kToolbar, &editWindow);
    if (!resolved.isDone()) co_return resolved;

    const std::optional<ax::Element> options =
        findByIdentifier(toolkit, editWindow, "Opts", kIdentifierDepth);
    if (!options)
        co_return SetupOutcome::failed(
            E::ElementNotFound{kToolbar, "toolbar options button (Opts)"});
    if (SetupStatus error = co_await toolkit.press(*options, kToolbar, "chevron"))
        co_return SetupOutcome::failed(std::move(*error));
    // The focus is read next, so the menu needs this time to open and take it.
    if (co_await pause(toolkit, kAfterOptionsNs) == WaitEnd::stopped)
        co_return SetupOutcome::cancelled();

    // The menu that opened holds the keyboard focus.
    const Result<ax::Element> menu = toolkit.services().accessibility.focusedElement();
    if (!menu)
        co_return SetupOutcome::failed(
            E::ElementNotFound{kToolbar, "menu window (focus lost after opening)"});
    for (const ax::Element& item : toolkit.axChildren(menu.value())) {
        const std::string title = toolkit.axDisplayString(item).value_or("");
        // The ending is compared because a shown section has a mark in front: "✓ Synchronization"
        // and "Synchronization" both get through, and the next test tells them apart.
        if (!title.ends_with("Synchronization")) continue;
        if (title.starts_with(kChecked)) {
            // Already shown: close the menu untouched.
            postEscape(toolkit);
            co_await pause(toolkit, kAfterEscapeNs);
            co_return SetupOutcome::done();
        }
        if (SetupStatus error = co_await toolkit.press(item, kToolbar, "Synchronization"))
            co_return SetupOutcome::failed(std::move(*error));
        // Gives the section time to appear before the next flow opens a menu.
        if (co_await pause(toolkit, kAfterSectionNs) == WaitEnd::stopped)
            co_return SetupOutcome::cancelled();
        co_return SetupOutcome::done();
    }
    // No item matched: the menu is closed before failing, so that it isn't left open over Pro
    // Tools.
    postEscape(toolkit);
    co_await pause(toolkit, kAfterEscapeNs);
    co_return SetupOutcome::failed(
        E::ElementNotFound{kToolbar, "\"Synchronization\" item in toolbar options menu"});
}

QCoro::Task<SetupOutcome> ProToolsMTCConfigurator::selectGeneratorPort(SetupToolkit& toolkit,
                                                                       ax::Element application) {
    if (SetupStatus error = co_await toolkit.clickMenuItem(application, "Setup", "Peripherals...",
                                                           kPeripherals))
        co_return SetupOutcome::failed(std::move(*error));
    if (co_await pause(toolkit, kAfterPeripheralsMenuNs) == WaitEnd::stopped)
        co_return SetupOutcome::cancelled();

    const std::optional<ax::Element> window = toolkit.findWindow(application, kPeripherals);
    if (!window)
        co_return SetupOutcome::failed(E::ElementNotFound{kPeripherals, "Peripherals window"});
    std::optional<ax::Element> tab = toolkit.axFindFirst(*window, syncTabByTitle());
    // The identifier is the fallback for a tab whose title doesn't start with "Synchronization".
    if (!tab) tab = toolkit.axFindFirst(*window, syncTabByIdentifier());
    if (!tab)
        co_return SetupOutcome::failed(E::ElementNotFound{kPeripherals, "Synchronization tab"});
    if (SetupStatus error = co_await toolkit.press(*tab, kPeripherals, "Synchronization tab"))
        co_return SetupOutcome::failed(std::move(*error));
    if (co_await pause(toolkit, kAfterTabNs) == WaitEnd::stopped)
        co_return SetupOutcome::cancelled();

    // Searched for after the tab press and its pause, by identifier and whatever the role.
    const std::optional<ax::Element> popup =
        findByIdentifier(toolkit, *window, "MTCG", kIdentifierDepth);
    if (!popup)
        co_return SetupOutcome::failed(
            E::ElementNotFound{kPeripherals, "MTC Generator Port popup (MTCG)"});
    // A port already chosen is left alone. A pop-up with no display string compares unequal too,
    // and gets the selection.
    if (toolkit.axDisplayString(*popup) != kProToolsPort) {
        const SetupOutcome selected = co_await toolkit.selectPopupValue(
            *popup, portPath(), kPeripherals, true);
        if (!selected.isDone()) co_return selected;
    }

    // Pressed even when the port was already right, because the window opened above still has to
    // be closed.
    const std::optional<ax::Element> ok = toolkit.axFindFirst(*window, okButton());
    if (!ok) co_return SetupOutcome::failed(E::ElementNotFound{kPeripherals, "OK button"});
    if (SetupStatus error = co_await toolkit.press(*ok, kPeripherals, "OK button"))
        co_return SetupOutcome::failed(std::move(*error));
    if (co_await pause(toolkit, kAfterOkNs) == WaitEnd::stopped)
        co_return SetupOutcome::cancelled();
    co_return SetupOutcome::done();
}

QCoro::Task<SetupOutcome> ProToolsMTCConfigurator::armMTCGeneration(SetupToolkit& toolkit,
                                                                    ax::Element application) {
    // Resolved again rather than carried over from the first flow: Peripherals was opened and
    // closed in between, and the window may have changed.
    ax::Element editWindow;
    const SetupOutcome resolved =
        co_await resolveEditWindow(toolkit, application, kGenerate, &editWindow);
    if (!resolved.isDone()) co_return resolved;

    const std::optional<ax::Element> button =
        findByIdentifier(toolkit, editWindow, "GMTC", kIdentifierDepth);
    if (!button)
        co_return SetupOutcome::failed(
            E::ElementNotFound{kGenerate, "Generate MTC button (GMTC) in Edit window"});
    // A button already armed must not be pressed, since the press would toggle it off.
    if (isArmed(toolkit, *button)) co_return SetupOutcome::done();

    // Some Pro Tools versions answer the press without arming, or not at all: the answer is
    // not looked at, the button's state is.
    (void)co_await toolkit.press(*button, kGenerate, kGenerate);
    // Goes through the checks before trying anything else: a click on a button that has armed late
    // would disarm it.
    if (co_await waitForArmed(toolkit, *button, kArmChecks, kArmCheckNs))
        co_return SetupOutcome::done();

    // Second try, by a click at the middle of the button. It needs the button's frame; without one
    // the flow fails with the state the button shows.
    const std::optional<ax::Rect> frame = toolkit.elementFrame(*button);
    if (!frame)
        co_return SetupOutcome::failed(E::ActionFailed{kGenerate, armingElement(toolkit, *button)});
    co_await toolkit.syntheticClick(frame->center());
    if (co_await waitForArmed(toolkit, *button, kArmChecks, kArmCheckNs))
        co_return SetupOutcome::done();
    // Both tries left the button unarmed; the error records the state it shows now.
    co_return SetupOutcome::failed(E::ActionFailed{kGenerate, armingElement(toolkit, *button)});
}

QCoro::Task<SetupOutcome> ProToolsMTCConfigurator::resolveEditWindow(SetupToolkit& toolkit,
                                                                     ax::Element application,
                                                                     std::string step,
                                                                     ax::Element* editWindow) {
    // editWindow points into the caller's coroutine frame, which stays alive because the caller
    // awaits this task. It is written only on the paths that return done.
    ax::Accessibility& accessibility = toolkit.services().accessibility;
    // Un-minimised windows take a moment to come back; a stop shortens the pause only.
    const auto unminimise = [&](const ax::Element& window) -> QCoro::Task<void> {
        (void)accessibility.setAttributeValue(window, ax::kMinimizedAttribute, false);
        // The lambda's coroutine uses its captures by reference, so it has to be awaited on the
        // spot, as both calls below do.
        co_await pause(toolkit, kAfterUnminimiseNs);
    };

    if (std::optional<ax::Element> window = locateEditWindow(toolkit, application)) {
        if (WindowCurtain::isMinimized(toolkit, *window)) co_await unminimise(*window);
        // Looked up again after the wait rather than reusing the first handle; if the window has
        // gone meanwhile, control falls through to the menu.
        if (std::optional<ax::Element> again = locateEditWindow(toolkit, application)) {
            *editWindow = *again;
            co_return SetupOutcome::done();
        }
    }
    // No session open, or its Edit window closed: Window > Edit, whatever it answers.
    (void)co_await toolkit.clickMenuItem(application, "Window", "Edit", step);
    // The menu's answer can be dropped because the lookup after this pause decides.
    if (co_await pause(toolkit, kAfterWindowMenuNs) == WaitEnd::stopped)
        co_return SetupOutcome::cancelled();

    const std::optional<ax::Element> window = locateEditWindow(toolkit, application);
    // The wording "Edit window" is what ConfigError::message() compares against to advise opening
    // a session; another name here would lose that advice.
    if (!window) co_return SetupOutcome::failed(E::ElementNotFound{step, "Edit window"});
    // The window reached through the menu may be minimised as well, so it gets the same treatment
    // and the same second lookup.
    if (WindowCurtain::isMinimized(toolkit, *window)) co_await unminimise(*window);
    const std::optional<ax::Element> again = locateEditWindow(toolkit, application);
    if (!again) co_return SetupOutcome::failed(E::ElementNotFound{step, "Edit window"});
    *editWindow = *again;
    co_return SetupOutcome::done();
}

// Reads the value as text, flag or number, whichever Pro Tools gives: "Selected", true and 1.0 are
// armed; "off", false and 0 aren't.
bool ProToolsMTCConfigurator::isArmed(const SetupToolkit& toolkit, const ax::Element& button) {
    Result<ax::Value> value =
        toolkit.services().accessibility.attributeValue(button, ax::kValueAttribute);
    // A value that can't be read counts as not armed.
    if (!value) return false;
    if (const auto* text = std::get_if<std::string>(&value.value())) {
        const std::string word = lowered(*text);
        return word == "selected" || word == "on" || word == "1";
    }
    // Generate MTC is a toggle: a button that reads 1 as a number is armed, and pressing it
    // again would disarm it.
    if (const auto* flag = std::get_if<bool>(&value.value())) return *flag;
    // NaN has to be ruled out separately, since NaN != 0 is true.
    if (const auto* number = std::get_if<double>(&value.value()))
        return !std::isnan(*number) && *number != 0;
    return false;
}

QCoro::Task<bool> ProToolsMTCConfigurator::waitForArmed(SetupToolkit& toolkit, ax::Element button,
                                                        int attempts, int64_t intervalNs) {
    // Checks first and pauses after, so a button that armed at once costs no wait. With three
    // attempts the state is read right away, after one interval and after two.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (isArmed(toolkit, button)) co_return true;
        co_await pause(toolkit, intervalNs);
    }
    co_return false;
}

// Depth-first search, the element itself before its children and siblings in the order given. With
// maxDepth 2 and depth starting at 0 it looks at the element, its children and their children,
// then stops, which bounds the walk through a large window.
std::optional<ax::Element> ProToolsMTCConfigurator::findByIdentifier(const SetupToolkit& toolkit,
                                                                     const ax::Element& element,
                                                                     std::string_view identifier,
                                                                     int maxDepth, int depth) {
    if (toolkit.axIdentifier(element) == identifier) return element;
    if (depth >= maxDepth) return std::nullopt;
    for (const ax::Element& child : toolkit.axChildren(element)) {
        if (auto found = findByIdentifier(toolkit, child, identifier, maxDepth, depth + 1))
            return found;
    }
    return std::nullopt;
}

}  // namespace qv::automation
