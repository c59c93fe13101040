/*
 * Keeps the application's windows, focus and controls as member state and mirrors each change into
 * the accessibility attributes a client reads. Scenario calls change that state directly, while a
 * client's actions and attribute writes come back through the handlers the constructor installs.
 * windows_ holds the front-to-back order and focused_ the focus; publishWindows() and
 * setFocusedWindow() carry them to the desktop, so a change to the order must be followed by a
 * publish. Presses take two steps: the desktop answers them as set by setPress(), and onAction()
 * then schedules their effect on the main executor.
 */
#include "tools/protools-sim/SimulatedProTools.h"

#include <algorithm>

namespace qv::sim {

SimulatedProTools::SimulatedProTools(ax::SimulatedDesktop& desktop, MainExecutor& main, pid_t pid)
    : desktop_(desktop), main_(main), pid_(pid) {
    ax::SimulatedAccessibility& ax = desktop_.accessibility;
    ax.launch(std::string(ax::kProToolsBundleIdentifier), pid_);
    ax.activate(pid_);
    set(application(), ax::kWindowsAttribute, std::vector<ax::Element>{});
    set(application(), ax::kRoleAttribute, std::string("AXApplication"));
    set(application(), ax::kTitleAttribute, std::string("Pro Tools"));

    // The menu bar element must exist before the loop below, as addMenu() appends to it.
    menuBar_ = ax.addElement(pid_);
    set(menuBar_, ax::kRoleAttribute, std::string(kMenuBarRole));
    set(application(), ax::kMenuBarAttribute, menuBar_);
    for (const auto& [title, items] : menuBarTitles()) addMenu(title, items);

    // The element and the action are captured by value because the posted task runs after this
    // handler has returned. The weak pointer expires together with alive_, so a task still queued
    // when the simulation is destroyed does nothing.
    ax.setActionHandler(pid_, [this, alive = std::weak_ptr<bool>(alive_)](
                                  const ax::Element& element, const std::string& action) {
        // May run on a press thread: act on the main executor.
        main_.post([this, alive, element, action] {
            if (alive.lock()) onAction(element, action);
        });
    });
    ax.setWriteHandler(pid_, [this](const ax::Element& element, const std::string& attribute,
                                    const ax::Value& value) { onWrite(element, attribute, value); });
    desktop_.input.setHandler(pid_, [this](const ax::InputEvent& event) { onInput(event); });
}

// The desktop is held by reference and can outlive the simulation. Its handlers capture this, so
// they are taken off here before the members go.
SimulatedProTools::~SimulatedProTools() {
    *alive_ = false;
    desktop_.input.setHandler(pid_, nullptr);
    desktop_.accessibility.setActionHandler(pid_, nullptr);
    desktop_.accessibility.setWriteHandler(pid_, nullptr);
    // The video engine's handler exists only once addVideoWindow() has launched that process.
    if (videoEngineLaunched_) desktop_.accessibility.setWriteHandler(kVideoEnginePid, nullptr);
}

void SimulatedProTools::set(const ax::Element& element, std::string_view attribute,
                            ax::Value value) {
    desktop_.accessibility.setAttribute(element, std::string(attribute), std::move(value));
}

// The element joins the parent's process rather than pid_. A text, value or identifier missing
// from the spec leaves its attribute unset, which a client can tell apart from an empty string.
ax::Element SimulatedProTools::addControl(const ax::Element& parent, const ControlSpec& spec) {
    const ax::Element element = desktop_.accessibility.addElement(parent.pid);
    set(element, ax::kRoleAttribute, spec.role);
    if (spec.title) set(element, ax::kTitleAttribute, *spec.title);
    if (spec.description) set(element, ax::kDescriptionAttribute, *spec.description);
    if (spec.value) set(element, ax::kValueAttribute, *spec.value);
    if (spec.identifier) set(element, ax::kIdentifierAttribute, *spec.identifier);
    set(element, ax::kPositionAttribute, spec.frame.origin);
    set(element, ax::kSizeAttribute, spec.frame.size);
    // The children attribute is replaced as a whole, so the full list is kept here and written
    // again with each new control.
    std::vector<ax::Element>& siblings = children_[parent.id];
    siblings.push_back(element);
    set(parent, ax::kChildrenAttribute, siblings);
    return element;
}

ax::Element SimulatedProTools::addWindow(const WindowSpec& spec) {
    const ax::Element window = desktop_.accessibility.addElement(pid_);
    set(window, ax::kRoleAttribute, std::string(kWindowRole));
    if (spec.title) set(window, ax::kTitleAttribute, *spec.title);
    set(window, ax::kPositionAttribute, spec.frame.origin);
    set(window, ax::kSizeAttribute, spec.frame.size);
    set(window, kMinimizedAttribute, spec.minimized);
    // Recorded even for a closed window, so that its state is known once openWindow() lists it.
    minimized_[window.id] = spec.minimized;
    set(window, kMainAttribute, false);
    set(window, ax::kChildrenAttribute, std::vector<ax::Element>{});
    if (!spec.open) return window;
    windows_.push_back(window);
    publishWindows();
    // Only a window added while nothing has the focus takes it. If a minimised window is added
    // first and two plain ones follow, the second window gets the focus and the third leaves it
    // there.
    if (!focused_ && !spec.minimized) setFocusedWindow(window);
    return window;
}

// raiseWindow() ignores windows that are not listed, so a closed one is listed first. Its place at
// the back does not matter, as raising moves it to the front and publishes the list.
void SimulatedProTools::openWindow(const ax::Element& window) {
    if (std::find(windows_.begin(), windows_.end(), window) == windows_.end())
        windows_.push_back(window);
    raiseWindow(window);
}

// Closing a window without the focus leaves the focus alone, and closing an unlisted one does
// nothing. The element itself remains, so openWindow() can list it again.
void SimulatedProTools::closeWindow(const ax::Element& window) {
    auto found = std::find(windows_.begin(), windows_.end(), window);
    if (found == windows_.end()) return;
    windows_.erase(found);
    publishWindows();
    if (focused_ == window) setFocusedWindow(frontmostOnScreen(window));
}

std::optional<ax::Element> SimulatedProTools::frontmostOnScreen(
    std::optional<ax::Element> except) const {
    for (const ax::Element& window : windows_) {
        if (window != except && !isMinimized(window)) return window;
    }
    return std::nullopt;
}

void SimulatedProTools::setChildren(const ax::Element& parent, std::vector<ax::Element> children) {
    // Keeping the new list here as well lets a later addControl() append to it instead of bringing
    // the old children back.
    children_[parent.id] = children;
    set(parent, ax::kChildrenAttribute, std::move(children));
}

void SimulatedProTools::addInputHook(InputHook hook) { inputHooks_.push_back(std::move(hook)); }

void SimulatedProTools::publishWindows() {
    std::vector<ax::Element> listed = windows_;
    // The open menu's window is listed in front but never enters windows_, so raising and the
    // choice of the next focus pass it over.
    if (openPopup_) listed.insert(listed.begin(), menuWindow_);
    set(application(), ax::kWindowsAttribute, listed);
}

void SimulatedProTools::setFocusedWindow(std::optional<ax::Element> window) {
    // The old window's flag is cleared before the new one's is set. When the focused window is
    // focused again, the other order would leave it marked as not main.
    if (focused_) set(*focused_, kMainAttribute, false);
    focused_ = window;
    if (window) {
        set(*window, kMainAttribute, true);
        set(application(), kFocusedWindowAttribute, *window);
    } else {
        // With no window to focus, reading the attribute gives an error instead of the last
        // focused window.
        desktop_.accessibility.setAttributeError(application(),
                                                 std::string(kFocusedWindowAttribute),
                                                 ax::ReadError::noValue);
    }
}

// An element with no recorded state counts as not minimised.
bool SimulatedProTools::isMinimized(const ax::Element& window) const {
    auto found = minimized_.find(window.id);
    return found != minimized_.end() && found->second;
}

void SimulatedProTools::raiseWindow(const ax::Element& window) {
    auto found = std::find(windows_.begin(), windows_.end(), window);
    if (found == windows_.end()) return;
    windows_.erase(found);
    windows_.insert(windows_.begin(), window);
    publishWindows();
    setFocusedWindow(window);
}

// The desktop receives the result and timing of the answer, while presses_ keeps the effect for
// onAction(). The spec is moved last because the lines before still read it.
void SimulatedProTools::setPress(const ax::Element& element, PressSpec spec) {
    desktop_.accessibility.setActionBehaviour(
        element, std::string(ax::kPressAction),
        ax::SimulatedAccessibility::ActionBehaviour{spec.result, spec.latencyNs, spec.hangs});
    presses_[element.id] = std::move(spec);
}

void SimulatedProTools::activateOther(pid_t pid) {
    closeMenu();
    desktop_.accessibility.activate(pid);
}

void SimulatedProTools::onAction(const ax::Element& element, const std::string& action) {
    if (action == ax::kRaiseAction) {
        raiseWindow(element);
        return;
    }
    if (action != ax::kPressAction) return;
    auto found = presses_.find(element.id);
    // Nothing follows a press on an element without a spec, with a result other than success, or
    // with no effect given.
    if (found == presses_.end() || found->second.result != ax::ActionResult::success ||
        !found->second.effect)
        return;
    // The delay counts from this call on the main executor: 2,000,000 ns runs the effect 2 ms
    // later. The effect is copied, so a setPress() made meanwhile does not change one already
    // scheduled.
    main_.postAfter(found->second.effectDelayNs,
                    [effect = found->second.effect, alive = std::weak_ptr<bool>(alive_)] {
                        if (alive.lock()) effect();
                    });
}

// Reacts only to boolean writes on listed windows; positions and other values need no bookkeeping
// here.
void SimulatedProTools::onWrite(const ax::Element& element, const std::string& attribute,
                                const ax::Value& value) {
    const bool* flag = std::get_if<bool>(&value);
    if (!flag || std::find(windows_.begin(), windows_.end(), element) == windows_.end()) return;
    // Must be recorded before the focus is chosen below, which reads these flags. With A focused,
    // B minimised and C behind them, minimising A moves the focus to C, and the order of windows_
    // stays as it was.
    if (attribute == kMinimizedAttribute) minimized_[element.id] = *flag;
    // Writing false to the main flag moves no focus, and neither does bringing a minimised window
    // back.
    if (attribute == kMainAttribute && *flag) {
        setFocusedWindow(element);
    } else if (attribute == kMinimizedAttribute && *flag && focused_ == element) {
        // The focus goes to the frontmost window still on screen.
        setFocusedWindow(frontmostOnScreen(element));
    }
}

}  // namespace qv::sim
