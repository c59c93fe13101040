#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/automation/ConfigError.h"
#include "app/automation/PressRunner.h"
#include "app/automation/SetupOutcome.h"
#include "engine/base/HostClock.h"
#include "engine/base/MainExecutor.h"
#include "platform/accessibility/Accessibility.h"
#include "platform/accessibility/SyntheticInput.h"
#include "platform/accessibility/WindowList.h"

namespace qv::automation {

// Where the set-ups write their diagnostic lines: the shell's timed log and the engine's log.
// An empty sink drops its lines.
struct SetupLogs {
    std::function<void(std::string_view)> diagnosticMark;
    std::function<void(std::string_view)> engineLog;

    // The application's: the shell's timed log (DiagnosticLog::mark) and the engine's log.
    static SetupLogs application();
};

// What the toolkit works with. Every service outlives the toolkit.
struct SetupServices {
    ax::Accessibility& accessibility;
    ax::SyntheticInput& input;
    ax::WindowList& windows;
    MainExecutor& main;
    PressRunner& presses;
    SetupLogs logs;
};

// What an element must be for axFindFirst(); an absent criterion matches every element.
// Comparisons are exact and case-sensitive.
struct ElementQuery {
    std::optional<std::string> role = std::nullopt;
    std::optional<std::string> title = std::nullopt;
    std::optional<std::string> titlePrefix = std::nullopt;
    std::optional<std::string> identifier = std::nullopt;
};

enum class SearchOrder { forward, backward };

// An element found below one of an application's windows, with that window.
struct FoundItem {
    ax::Element item;
    ax::Element window;
    bool operator==(const FoundItem&) const = default;
};

// Nothing when the operation went through.
using SetupStatus = std::optional<ConfigError>;

// The accessibility and synthetic-input toolkit that the Pro Tools set-ups share: reading and
// searching Pro Tools' user interface, pressing its controls within a time limit, its menus and
// blocking windows, and pointer and key input.
//
// One toolkit serves one set-up run; `stop` is that run's stop request. Waits are timed on the
// main executor, so a run goes the same way on virtual time. A stopped run posts no new input,
// but a posted button-down still gets its button-up and a key-down its key-up.
//
// Reads are single backend calls: they never wait and never fail loudly (an empty list, nothing
// or false). The operations that return SetupStatus report what went wrong as a ConfigError
// with the caller's step and element names; those that return SetupOutcome may also end
// cancelled. Only the pop-up selection logs, through logs.diagnosticMark.
// Thread: main for the asynchronous operations (they resume in tasks of the main executor); the
// reads and searches also from any other thread, since they only call the backends.
class SetupToolkit {
public:
    static constexpr int kSearchDepth = 8;
    static constexpr int kAcrossWindowsDepth = 4;
    static constexpr double kPressTimeLimitSeconds = 3.0;
    static constexpr int kClickHoverSteps = 20;
    static constexpr int64_t kHoverStepNs = 12 * kNsPerMs;
    static constexpr int64_t kClickHoldNs = 40 * kNsPerMs;
    static constexpr int64_t kTypedKeyHoldNs = 25 * kNsPerMs;
    static constexpr int64_t kTypedKeyPauseNs = 45 * kNsPerMs;
    static constexpr int64_t kKeyHoldNs = 30 * kNsPerMs;
    // How far the window server's bounds may differ from an element's frame in width and in
    // height and still be the same window.
    static constexpr double kSameWindowTolerance = 5.0;

    explicit SetupToolkit(SetupServices services, std::stop_token stop = {});

    const SetupServices& services() const { return services_; }
    std::stop_token stopToken() const { return stop_; }
    bool stopRequested() const { return stop_.stop_requested(); }

    // --- Reading (SetupToolkit+Search.cpp) ---

    // "AXWindows" of an application element; empty when the read fails.
    std::vector<ax::Element> allWindows(const ax::Element& application) const;
    // "AXChildren"; empty when the read fails.
    std::vector<ax::Element> axChildren(const ax::Element& element) const;
    // "AXRole" as text.
    std::optional<std::string> axRole(const ax::Element& element) const;
    // "AXIdentifier" as text.
    std::optional<std::string> axIdentifier(const ax::Element& element) const;
    // The display title: the first of "AXTitle", "AXDescription" and "AXValue" that reads as a
    // non-empty text.
    std::optional<std::string> axDisplayString(const ax::Element& element) const;
    // "AXValue" as a check box state: a whole number other than 0, or true; false otherwise.
    bool checkboxValue(const ax::Element& element) const;
    // "AXPosition" and then "AXSize" as a rectangle; nothing when either is not a point or size.
    std::optional<ax::Rect> elementFrame(const ax::Element& element) const;
    // The first window whose display title is exactly `title`.
    std::optional<ax::Element> findWindow(const ax::Element& application,
                                          std::string_view title) const;
    // Depth-first search below `root` (never `root` itself), a parent before its children: the
    // first element that meets the query. A match is not descended into. maxDepth 0 looks at
    // the children only, N at N + 1 levels; below 0 reads nothing. The display title is read
    // for every element visited, the role and identifier only when the query asks for them.
    std::optional<ax::Element> axFindFirst(const ax::Element& root, const ElementQuery& query,
                                           int maxDepth = kSearchDepth,
                                           SearchOrder order = SearchOrder::forward) const;
    // The first element with display title `title` below any of the application's windows (in
    // their order, kAcrossWindowsDepth deep), with its window.
    std::optional<FoundItem> findAcrossWindows(const ax::Element& application,
                                               std::string_view title) const;
    // The display titles of the submenu under the menu item titled `parentTitle`, in order,
    // leaving out untitled items; empty without such an item or submenu.
    std::vector<std::string> submenuItems(const ax::Element& application,
                                          std::string_view parentTitle) const;

    // --- Acting (SetupToolkit+Actions.cpp) ---

    // Presses the element through the press runner, giving up after `timeLimitSeconds`.
    QCoro::Task<ActionOutcome> performAX(ax::Element element, double timeLimitSeconds);
    // performAX with the 3 s limit: a time-out is actionTimedOut, any error the application
    // answers (notImplemented included) actionFailed.
    QCoro::Task<SetupStatus> press(ax::Element element, std::string step, std::string elementName);
    // Presses the menu-bar item `itemTitle` of menu `menuTitle` without opening the menu.
    QCoro::Task<SetupStatus> clickMenuItem(ax::Element application, std::string menuTitle,
                                           std::string itemTitle, std::string step);
    // dialogAlreadyOpen when a window whose display title begins with a blocking window's name
    // is open; the first such window in the application's order decides.
    SetupStatus ensureNoBlockingDialog(const ax::Element& application, std::string_view step) const;
    // The windows that block Pro Tools' menus, in the order they are tested.
    static const std::vector<std::string>& blockingWindows();

    // --- Synthetic input (SetupToolkit+Input.cpp) ---

    // Moves the pointer from where it is (or the target, when that is unknown) to `target` in
    // `steps` equal moves (at least 1), kHoverStepNs apart; the last move lands on the target.
    QCoro::Task<void> syntheticHoverPath(ax::Point target, int steps);
    // Hovers to `point` in kClickHoverSteps steps, then presses and releases the left button
    // there, kClickHoldNs apart.
    QCoro::Task<void> syntheticClick(ax::Point point);
    // Types the text one user-perceived character at a time: a key-down and key-up with key code
    // 0 carrying the character's UTF-16 units, kTypedKeyHoldNs apart, kTypedKeyPauseNs after.
    QCoro::Task<void> typeString(std::string text);
    // Presses and releases one key, kKeyHoldNs apart, with `flags` set on both events.
    QCoro::Task<void> postKeyHID(uint16_t keyCode, uint64_t flags);
    // The offset to add to the accessibility coordinates of a window's elements to reach the
    // window server's: from the first on-screen window of `pid` within kSameWindowTolerance of
    // the window's frame in size; (0, 0) when it cannot be told.
    ax::Point screenCorrection(const ax::Element& window, pid_t pid) const;

    // --- Pop-up menus (SetupToolkit+Popup.cpp) ---

    // Makes the pop-up show the last title of `path` (one or two titles: the value, or the
    // submenu that holds it and the value), the way a user would: a click opens its menu, then
    // type-ahead through the submenu or, failing that and for a value at the top level, the
    // pointer finds each entry and clicks the value. Keys go out only while Pro Tools is in
    // front with one of its menus open; without a menu the pointer takes over, with Pro Tools
    // elsewhere the selection fails. Done when the pop-up shows the value, or, unless
    // `required`, when the menu does not offer it (the menu is then closed).
    QCoro::Task<SetupOutcome> selectPopupValue(ax::Element popup, std::vector<std::string> path,
                                               std::string step, bool required);
    // selectPopupValue on the first pop-up button among the container's children. Without one:
    // elementNotFound "popup button" when `required`, else done.
    QCoro::Task<SetupOutcome> selectPopupValueIn(ax::Element container,
                                                 std::vector<std::string> path, std::string step,
                                                 bool required);
    // The shortest start of `title` (in user-perceived characters) that no other title of
    // `among` begins with, letter case ignored; the whole title when there is none.
    static std::string uniquePrefix(std::string_view title, const std::vector<std::string>& among);

private:
    // Where a key would go now.
    enum class KeyTarget { menu, noMenu, notInFront };
    // What the keyboard path leaves to do: nothing (it ended), or the pointer's way.
    using KeyboardEnd = std::optional<SetupOutcome>;

    KeyTarget keyTarget(const ax::Element& application,
                        const std::optional<std::string>& parentTitle) const;
    QCoro::Task<KeyboardEnd> selectByKeyboard(ax::Element application, ax::Element popup,
                                              std::string parent, std::string value,
                                              std::string step, size_t* lastReadCount);
    QCoro::Task<SetupOutcome> selectByPointer(ax::Element application, ax::Element popup,
                                              std::vector<std::string> path, std::string step,
                                              bool required);
    // Reads the submenu under `parent` until it lists `value`, six reads at most.
    QCoro::Task<std::vector<std::string>> readSubmenu(ax::Element application, std::string parent,
                                                      std::string value);
    // Escape, when it would reach an open menu of Pro Tools; answers where it would have gone.
    QCoro::Task<KeyTarget> escapeMenu(ax::Element application,
                                      std::optional<std::string> parentTitle);
    void mark(const std::string& line) const;

    std::optional<std::string> textAttribute(const ax::Element& element,
                                             std::string_view attribute) const;
    bool matches(const ax::Element& element, const ElementQuery& query) const;
    void post(const ax::InputEvent& event);

    SetupServices services_;
    std::stop_token stop_;
};

}  // namespace qv::automation
