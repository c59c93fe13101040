#pragma once

// A simulated Pro Tools on the simulated desktop, for the set-up automation's tests and the
// set-up simulator: its application element with windows front to back, the focused window and
// the menu bar; controls with frames; presses that answer late, never or with an error and take
// effect after a delay; pop-up buttons whose menus follow synthetic pointer and key input; and
// the video engine's process with its window in the window server's list.
//
// Scenarios are built with the add and set functions, then driven by the automation through the
// desktop's accessibility layer and synthetic input. Whatever changes Pro Tools' state as a
// reaction (a press's effect, a menu opening, a commit, a submenu becoming readable) happens on
// the main executor, so a scenario runs on virtual time.
//
// Thread: main. Presses completed on another thread hop to the main executor before they act.

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/MainExecutor.h"
#include "platform/accessibility/SimulatedDesktop.h"

namespace qv::sim {

inline constexpr pid_t kProToolsPid = 4242;
inline constexpr pid_t kVideoEnginePid = 4343;
inline constexpr std::string_view kVideoEngineBundleIdentifier = "com.avid.AvidVideoEngine";
inline constexpr std::string_view kVideoEngineOwnerName = "Avid Video Engine";
inline constexpr std::string_view kPredefinedTitle = "Predefined";
inline constexpr std::string_view kOwnPortTitle = "Quorvelle Pro";

// Roles the simulation gives its elements.
inline constexpr std::string_view kWindowRole = "AXWindow";
inline constexpr std::string_view kMenuBarRole = "AXMenuBar";
inline constexpr std::string_view kMenuBarItemRole = "AXMenuBarItem";
inline constexpr std::string_view kMenuRole = "AXMenu";
inline constexpr std::string_view kMenuItemRole = "AXMenuItem";
inline constexpr std::string_view kPopUpButtonRole = "AXPopUpButton";

// Attributes of windows beside those of Accessibility.h.
inline constexpr std::string_view kFocusedWindowAttribute = "AXFocusedWindow";
inline constexpr std::string_view kMinimizedAttribute = "AXMinimized";
inline constexpr std::string_view kMainAttribute = "AXMain";
inline constexpr std::string_view kWindowAttribute = "AXWindow";
inline constexpr std::string_view kTopLevelAttribute = "AXTopLevelUIElement";

// One entry of a menu; an entry with a submenu opens it rather than being chosen.
struct MenuEntry {
    std::string title{};
    std::vector<MenuEntry> submenu{};
};

class SimulatedProTools {
public:
    // A control: its role, its display texts, its identifier and its frame in accessibility
    // coordinates (every control has one).
    struct ControlSpec {
        std::string role{};
        std::optional<std::string> title = std::nullopt;
        std::optional<std::string> description = std::nullopt;
        std::optional<ax::Value> value = std::nullopt;
        std::optional<std::string> identifier = std::nullopt;
        ax::Rect frame{};
    };
    struct WindowSpec {
        std::optional<std::string> title = std::nullopt;
        ax::Rect frame{{100, 100}, {800, 600}};
        bool minimized = false;
        // A window that is closed is built but not listed until openWindow().
        bool open = true;
    };
    // How the element answers "AXPress": after `latencyNs` (never, when it hangs), with
    // `result`; on success `effect` runs `effectDelayNs` later.
    struct PressSpec {
        int64_t latencyNs = 0;
        bool hangs = false;
        ax::ActionResult result = ax::ActionResult::success;
        int64_t effectDelayNs = 0;
        std::function<void()> effect{};
    };
    // What a pop-up button's menu gets wrong.
    struct PopupFaults {
        // Typed characters move no selection.
        bool typeAheadIgnored = false;
        // Return or a click on an entry closes the menu and keeps the shown value.
        bool commitRefused = false;
        // A click on the button opens nothing.
        bool neverOpens = false;
    };
    struct PopupSpec {
        std::optional<std::string> identifier = std::nullopt;
        // The value shown as the button's title.
        std::string value{};
        ax::Rect frame{{300, 200}, {180, 22}};
        std::vector<MenuEntry> menu{};
        // How long an opened submenu's entries take to appear in the accessibility tree.
        int64_t submenuReadableAfterNs = 0;
        // How long a committed value takes to show on the button.
        int64_t commitDelayNs = 0;
        PopupFaults faults{};
    };
    // A window of the video engine: its accessibility frame and where the window server puts
    // it in relation (the window list's bounds are the frame moved by `serverOffset`).
    struct VideoWindowSpec {
        ax::Rect frame{};
        ax::Point serverOffset{};
    };
    enum class VideoFault {
        // Writes of its position are refused.
        moveRefused,
        // The first write of its position goes through, later ones are refused.
        putBackRefused,
        // A Pro Tools window lies over the window's centre.
        coveredAtCentre,
    };

    // Launches Pro Tools on the desktop with the standard menu bar (menuBarTitles()), no window,
    // and brings it to the front.
    SimulatedProTools(ax::SimulatedDesktop& desktop, MainExecutor& main, pid_t pid = kProToolsPid);
    ~SimulatedProTools();
    SimulatedProTools(const SimulatedProTools&) = delete;
    SimulatedProTools& operator=(const SimulatedProTools&) = delete;

    ax::SimulatedDesktop& desktop() { return desktop_; }
    pid_t pid() const { return pid_; }
    ax::Element application() const { return ax::Element{pid_, 0}; }

    // --- Elements and windows (SimulatedProTools.cpp) ---

    // A control appended to `parent`'s children.
    ax::Element addControl(const ax::Element& parent, const ControlSpec& spec);
    // A window behind the others; the first that is not minimised becomes the focused and main
    // window.
    ax::Element addWindow(const WindowSpec& spec);
    // Lists a closed window in front of the others and gives it the focus; brings an open one
    // to the front.
    void openWindow(const ax::Element& window);
    // Takes the window off the list; the focus goes to the frontmost window still on screen.
    void closeWindow(const ax::Element& window);
    // Replaces an element's children (a tab pane swapped for another).
    void setChildren(const ax::Element& parent, std::vector<ax::Element> children);
    // Front to back, as "AXWindows" lists them.
    std::vector<ax::Element> windows() const { return windows_; }
    std::optional<ax::Element> focusedWindow() const { return focused_; }
    bool isMinimized(const ax::Element& window) const;
    // What "AXRaise" does: the window comes to the front and becomes the focused, main window.
    void raiseWindow(const ax::Element& window);
    void setPress(const ax::Element& element, PressSpec spec);
    // Sees every input event that reaches Pro Tools before its pop-up menus do; answering true
    // keeps the event from them. Hooks are asked in the order they were added.
    using InputHook = std::function<bool(const ax::InputEvent&)>;
    void addInputHook(InputHook hook);
    // Another application comes to the front: Pro Tools closes its open menu.
    void activateOther(pid_t pid);

    // --- Menu bar (SimulatedProTools+MenuBar.cpp) ---

    // The standard menus, in order, with the items the set-ups use.
    static const std::vector<std::pair<std::string, std::vector<std::string>>>& menuBarTitles();
    ax::Element menuBar() const { return menuBar_; }
    // Appends a menu with its items to the menu bar; answers the menu-bar item.
    ax::Element addMenu(const std::string& title, const std::vector<std::string>& items);
    std::optional<ax::Element> menuItem(std::string_view menuTitle,
                                        std::string_view itemTitle) const;

    // --- Pop-up buttons (SimulatedProTools+Popup.cpp) ---

    ax::Element addPopup(const ax::Element& parent, PopupSpec spec);
    std::string popupValue(const ax::Element& popup) const;
    // The button shows `value`, as if the user had chosen it.
    void setPopupValue(const ax::Element& popup, const std::string& value);
    // The port menu of the MIDI pop-ups: "None", then `predefined` under "Predefined", then
    // "Network".
    static std::vector<MenuEntry> midiPortMenu(std::vector<std::string> predefined);
    // The application's port among decoys, one of which shares its first word.
    static std::vector<std::string> predefinedPorts();
    bool menuOpen() const { return !open_.empty(); }
    // Keys pressed in Pro Tools while no menu was open (where a real Pro Tools would have taken
    // them as shortcuts), and commits, in order.
    std::vector<ax::InputEvent> strayKeys() const { return strayKeys_; }
    std::vector<std::string> commits() const { return commits_; }
    int menuOpenings() const { return menuOpenings_; }

    // --- The video engine (SimulatedProTools+VideoEngine.cpp) ---

    // Launches the video engine's process on first use.
    ax::Element addVideoWindow(const VideoWindowSpec& spec);
    void setVideoFault(const ax::Element& window, VideoFault fault);
    // An entry of the window server's list beside those of the video windows (decoys, entries
    // with fields missing), after them.
    void addWindowListEntry(ax::WindowDescription entry);
    std::optional<ax::Point> videoWindowPosition(const ax::Element& window) const;

private:
    struct OpenLevel {
        ax::Element menu;
        std::vector<const MenuEntry*> entries;
        std::vector<ax::Element> items;
        std::vector<std::optional<ax::Element>> submenus;
        std::vector<ax::Rect> frames;
        std::optional<size_t> selected;
    };
    struct Popup {
        ax::Element element;
        PopupSpec spec;
    };
    struct VideoWindow {
        ax::Element window;
        VideoWindowSpec spec;
        bool putBackRefused = false;
    };

    void set(const ax::Element& element, std::string_view attribute, ax::Value value);
    void publishWindows();
    // The frontmost listed window that is not minimised, other than `except`.
    std::optional<ax::Element> frontmostOnScreen(std::optional<ax::Element> except) const;
    void setFocusedWindow(std::optional<ax::Element> window);
    void onAction(const ax::Element& element, const std::string& action);
    void onWrite(const ax::Element& element, const std::string& attribute, const ax::Value& value);

    // Pop-up menus.
    void onInput(const ax::InputEvent& event);
    void onMouse(const ax::InputEvent& event);
    void onKey(const ax::InputEvent& event);
    void openMenu(size_t popupIndex);
    void closeMenu();
    // Opens the submenu of the selected entry of level `level`.
    void openSubmenu(size_t level);
    void closeLevelsAbove(size_t level);
    void commit(const MenuEntry& entry);
    // The level and entry under a point, deepest level first.
    std::optional<std::pair<size_t, size_t>> entryAt(ax::Point point) const;

    // The video engine.
    void publishWindowList();
    VideoWindow* videoWindow(const ax::Element& window);
    const VideoWindow* videoWindow(const ax::Element& window) const;

    ax::SimulatedDesktop& desktop_;
    MainExecutor& main_;
    const pid_t pid_;
    // Lets tasks posted to the main executor outlive the simulation harmlessly.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::vector<ax::Element> windows_;
    std::optional<ax::Element> focused_;
    std::map<uint64_t, bool> minimized_;
    std::map<uint64_t, std::vector<ax::Element>> children_;
    std::map<uint64_t, PressSpec> presses_;
    std::vector<InputHook> inputHooks_;

    ax::Element menuBar_;
    std::map<std::string, ax::Element, std::less<>> menuBarItems_;
    std::map<std::pair<std::string, std::string>, ax::Element> menuItems_;

    // A deque: open menus point into the entries of its pop-ups.
    std::deque<Popup> popups_;
    // The open menu of a pop-up: its window, then one level per open menu, deepest last.
    std::optional<size_t> openPopup_;
    ax::Element menuWindow_;
    std::vector<OpenLevel> open_;
    std::optional<ax::Element> focusBeforeMenu_;
    // A press on an entry of a menu that was open before the button went down.
    std::optional<std::pair<size_t, size_t>> pressedEntry_;
    std::optional<ax::Point> lastPointer_;
    std::string typeAhead_;
    int64_t lastTypedNs_ = 0;
    // Bumped when menus open or close: a late submenu fill for an old menu is dropped.
    uint64_t menuGeneration_ = 0;
    std::vector<ax::InputEvent> strayKeys_;
    std::vector<std::string> commits_;
    int menuOpenings_ = 0;

    bool videoEngineLaunched_ = false;
    std::vector<VideoWindow> videoWindows_;
    std::vector<ax::WindowDescription> extraListEntries_;
};

}  // namespace qv::sim
