// Acting on Pro Tools' user interface: the guarded press, menu-bar commands and the check for
// windows that block the menus.

#include <algorithm>
#include <cmath>

#include "app/automation/SetupToolkit.h"
#include "engine/base/HostClock.h"
#include "engine/base/MainExecutorAwait.h"

namespace qv::automation {

// Makes the press service awaitable: the service gets the limit in nanoseconds, and its completion
// callback resumes the coroutine with the outcome.
QCoro::Task<ActionOutcome> SetupToolkit::performAX(ax::Element element, double timeLimitSeconds) {
    // A limit that is not a positive number gives up at once; a huge one is held at a day.
    constexpr double kLongestSeconds = 86400.0;
    // The comparison is false for NaN too, so NaN, zero and negative limits all become 0, while
    // 100000 s becomes 86400 s. The cap also keeps the nanosecond count well inside int64_t.
    const double seconds = timeLimitSeconds > 0 ? std::min(timeLimitSeconds, kLongestSeconds) : 0.0;
    const auto limitNs = static_cast<int64_t>(std::llround(seconds * kNsPerSecond));
    co_return co_await awaitCompletion<ActionOutcome>(
        services_.main, [this, element, limitNs](std::function<void(ActionOutcome)> complete) {
            services_.presses.press(element, limitNs, std::move(complete));
        });
}

QCoro::Task<SetupStatus> SetupToolkit::press(ax::Element element, std::string step,
                                             std::string elementName) {
    const ActionOutcome outcome = co_await performAX(element, kPressTimeLimitSeconds);
    // Tested before the result, so a press that ran out of time is reported as such whatever its
    // result says.
    if (outcome.timedOut)
        co_return ConfigError(ConfigError::ActionTimedOut{std::move(step), std::move(elementName)});
    if (outcome.result != ax::ActionResult::success)
        co_return ConfigError(ConfigError::ActionFailed{std::move(step), std::move(elementName)});
    co_return std::nullopt;
}

QCoro::Task<SetupStatus> SetupToolkit::clickMenuItem(ax::Element application, std::string menuTitle,
                                                     std::string itemTitle, std::string step) {
    Result<ax::Value> menuBarValue =
        services_.accessibility.attributeValue(application, ax::kMenuBarAttribute);
    // Points into menuBarValue, which must stay alive while menuBar is used. A failed read and a
    // value of another type both give null.
    const ax::Element* menuBar =
        menuBarValue ? std::get_if<ax::Element>(&menuBarValue.value()) : nullptr;
    if (!menuBar) co_return ConfigError(ConfigError::ElementNotFound{step, "menu bar"});

    std::optional<ax::Element> barItem;
    for (const ax::Element& child : axChildren(*menuBar)) {
        if (axDisplayString(child) == menuTitle) {
            barItem = child;
            break;
        }
    }
    if (!barItem)
        co_return ConfigError(ConfigError::ElementNotFound{step, menuTitle + " menu bar item"});

    // The entries hang two levels below the bar item: its first child is the menu, and the menu's
    // children are the entries. Only these are compared, by exact title, so an entry inside a
    // submenu is not found.
    const std::vector<ax::Element> menus = axChildren(*barItem);
    if (menus.empty())
        co_return ConfigError(ConfigError::ElementNotFound{step, menuTitle + " menu"});

    std::optional<ax::Element> item;
    for (const ax::Element& child : axChildren(menus.front())) {
        if (axDisplayString(child) == itemTitle) {
            item = child;
            break;
        }
    }
    if (!item) co_return ConfigError(ConfigError::ElementNotFound{step, itemTitle});
    // Pressed where it is, its menu closed.
    co_return co_await press(*item, std::move(step), std::move(itemTitle));
}

const std::vector<std::string>& SetupToolkit::blockingWindows() {
    static const std::vector<std::string> names{"Pro Tools Preferences", "Peripherals", "I/O Setup",
                                                "New Paths", "New Tracks"};
    return names;
}

// Goes through the windows in the order allWindows gives them and stops at the first match; a
// window without a title cannot match and is passed over.
SetupStatus SetupToolkit::ensureNoBlockingDialog(const ax::Element& application,
                                                 std::string_view step) const {
    for (const ax::Element& window : allWindows(application)) {
        const std::optional<std::string> title = axDisplayString(window);
        if (!title) continue;
        for (const std::string& name : blockingWindows()) {
            // A prefix is enough, so a title that continues after the name still blocks: "I/O
            // Setup 2" would be reported as "I/O Setup". The error carries the name from the list,
            // not the full title.
            if (title->starts_with(name))
                return ConfigError(ConfigError::DialogAlreadyOpen{std::string(step), name});
        }
    }
    return std::nullopt;
}

}  // namespace qv::automation
