// Choosing a value in one of Pro Tools' pop-up buttons with synthetic input: type-ahead through
// the submenu first, the pointer when that has no effect.

#include <algorithm>

#include <QString>
#include <QTextBoundaryFinder>

#include "app/automation/SetupToolkit.h"
#include "engine/base/MainExecutorAwait.h"

namespace qv::automation {

namespace {

constexpr int64_t kMs = kNsPerMs;
constexpr int64_t kMenuOpenNs = 350 * kMs;
constexpr int64_t kAfterTypingNs = 200 * kMs;
constexpr int64_t kSubmenuOpenNs = 300 * kMs;
// One read plus 5 rereads 150 ms apart give a submenu about 750 ms to fill.
constexpr int64_t kSubmenuRereadNs = 150 * kMs;
constexpr int kSubmenuRereads = 5;
// The value is looked for over about 300 ms before Return is tried and about 800 ms after it.
constexpr int kChecksBeforeReturn = 3;
constexpr int kChecksAfterReturn = 8;
constexpr int64_t kValueCheckNs = 100 * kMs;
constexpr int64_t kAfterEscapeNs = 200 * kMs;
// An entry gets about 2 s to appear, 10 searches with 200 ms after each failed one.
constexpr int kSearches = 10;
constexpr int64_t kSearchRetryNs = 200 * kMs;
constexpr int64_t kAfterClickNs = 250 * kMs;
constexpr int kVerifyChecks = 5;
constexpr int64_t kVerifyCheckNs = 150 * kMs;
constexpr std::string_view kMenuRole = "AXMenu";

bool contains(const std::vector<std::string>& titles, const std::string& title) {
    return std::find(titles.begin(), titles.end(), title) != titles.end();
}

ConfigError notInFront(const std::string& step, const std::string& value) {
    return ConfigError::ActionFailed{step, "select \"" + value + "\" (Pro Tools is not in front)"};
}

}  // namespace

// The shortest start of the title that no other entry shares, ignoring case, so that typing it
// selects this entry alone. For "Bus 2" beside "Bus 1" the prefixes "B" to "Bus " are shared and
// the result is the whole "Bus 2"; beside "Out 1" it is just "B". It grows by whole perceived
// characters, so an accent is not cut from its letter.
std::string SetupToolkit::uniquePrefix(std::string_view title,
                                       const std::vector<std::string>& among) {
    const QString whole = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
    std::vector<QString> others;
    for (const std::string& other : among) {
        // Entries equal to the title are left out, or every prefix would count as shared. One that
        // differs only in case stays in, and then no prefix is unique.
        if (other != title) others.push_back(QString::fromStdString(other).toLower());
    }
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, whole);
    while (characters.toNextBoundary() != -1) {
        const QString prefix = whole.left(characters.position());
        if (prefix.isEmpty()) continue;
        const QString lowered = prefix.toLower();
        const bool shared = std::any_of(others.begin(), others.end(), [&](const QString& other) {
            return other.startsWith(lowered);
        });
        if (!shared) return prefix.toStdString();
    }
    // Reached when another entry begins with the entire title, as "Port 2" does for "Port", or
    // when the title is empty.
    return std::string(title);
}

void SetupToolkit::mark(const std::string& line) const {
    if (services_.logs.diagnosticMark) services_.logs.diagnosticMark(line);
}

// Tells where a key posted now would land. The frontmost application is checked first, because
// keys go there whatever menus exist elsewhere. A menu counts as open when the parent entry can be
// found in the application's windows or, failing that, when the focused element is a menu of the
// same process.
SetupToolkit::KeyTarget SetupToolkit::keyTarget(
    const ax::Element& application, const std::optional<std::string>& parentTitle) const {
    const std::optional<ax::RunningApplication> front =
        services_.accessibility.frontmostApplication();
    if (!front || front->pid != application.pid) return KeyTarget::notInFront;
    if (parentTitle && findAcrossWindows(application, *parentTitle)) return KeyTarget::menu;
    const Result<ax::Element> focused = services_.accessibility.focusedElement();
    if (focused && focused.value().pid == application.pid && axRole(focused.value()) == kMenuRole)
        return KeyTarget::menu;
    return KeyTarget::noMenu;
}

// Sends Escape only when a menu would receive it. The returned target was read before the key, so
// menu means that a menu was open, not that it has closed.
QCoro::Task<SetupToolkit::KeyTarget> SetupToolkit::escapeMenu(
    ax::Element application, std::optional<std::string> parentTitle) {
    const KeyTarget target = keyTarget(application, parentTitle);
    if (target == KeyTarget::menu) co_await postKeyHID(ax::kKeyCodeEscape, 0);
    co_return target;
}

// Rereads until the value is listed or the tries run out, and returns the last titles read either
// way; the caller must check for the value itself. After a stop the remaining rereads follow
// without pausing.
QCoro::Task<std::vector<std::string>> SetupToolkit::readSubmenu(ax::Element application,
                                                                 std::string parent,
                                                                 std::string value) {
    std::vector<std::string> titles = submenuItems(application, parent);
    for (int reread = 0; reread < kSubmenuRereads && !contains(titles, value); ++reread) {
        co_await waitFor(services_.main, kSubmenuRereadNs, stop_);
        titles = submenuItems(application, parent);
    }
    co_return titles;
}

// Uses the first pop-up button among the container's direct children; deeper ones are not looked
// at. When there is none, an optional choice counts as done.
QCoro::Task<SetupOutcome> SetupToolkit::selectPopupValueIn(ax::Element container,
                                                           std::vector<std::string> path,
                                                           std::string step, bool required) {
    for (const ax::Element& child : axChildren(container)) {
        if (axRole(child) == "AXPopUpButton") {
            co_return co_await selectPopupValue(child, std::move(path), std::move(step), required);
        }
    }
    if (required) co_return SetupOutcome::failed(ConfigError::ElementNotFound{step, "popup button"});
    co_return SetupOutcome::done();
}

// The last title of the path is the value and the one before it the entry whose submenu holds it.
// A path of two or more tries the keyboard and then the pointer; a path of one goes straight to
// the pointer. The step is carried along only to label errors.
QCoro::Task<SetupOutcome> SetupToolkit::selectPopupValue(ax::Element popup,
                                                         std::vector<std::string> path,
                                                         std::string step, bool required) {
    // Callers pass one or two titles; a path without a value has nothing to choose.
    if (path.empty())
        co_return SetupOutcome::failed(ConfigError::ElementNotFound{step, "popup menu item"});
    const std::string value = path.back();
    // The button already shows the value: nothing is opened or clicked.
    if (axDisplayString(popup) == value) co_return SetupOutcome::done();

    if (popup.pid <= 0)
        co_return SetupOutcome::failed(ConfigError::ElementNotFound{step, "popup button pid"});
    const ax::Element application = services_.accessibility.applicationElement(popup.pid);
    const std::optional<ax::Rect> frame = elementFrame(popup);
    if (!frame)
        co_return SetupOutcome::failed(ConfigError::ElementNotFound{step, "popup button frame"});
    const ax::Point centre = frame->center();

    co_await syntheticClick(centre);
    if (co_await waitFor(services_.main, kMenuOpenNs, stop_) == WaitEnd::stopped)
        co_return SetupOutcome::cancelled();

    if (path.size() >= 2) {
        size_t lastReadCount = 0;
        // An outcome here is final, whether done, failed or cancelled. An empty result means that
        // the keyboard changed nothing and the pointer may try.
        KeyboardEnd end = co_await selectByKeyboard(application, popup, path[path.size() - 2],
                                                    value, step, &lastReadCount);
        if (end) co_return std::move(*end);
        // The keyboard had no effect: open the menu afresh and point.
        if (co_await waitFor(services_.main, kAfterEscapeNs, stop_) == WaitEnd::stopped)
            co_return SetupOutcome::cancelled();
        // The keyboard attempt may have closed the menu with Escape, so the button is clicked
        // again before pointing.
        co_await syntheticClick(centre);
        if (co_await waitFor(services_.main, kMenuOpenNs, stop_) == WaitEnd::stopped)
            co_return SetupOutcome::cancelled();
    }
    co_return co_await selectByPointer(application, popup, std::move(path), std::move(step),
                                       required);
}

// Types the parent's title, opens its submenu with the right arrow, types the value's unique
// prefix and presses Return if the button does not show the value by then. Before each of these
// inputs the target is checked again, since the menu can close or another application come forward
// during a wait. An empty result hands over to the pointer.
QCoro::Task<SetupToolkit::KeyboardEnd> SetupToolkit::selectByKeyboard(
    ax::Element application, ax::Element popup, std::string parent, std::string value,
    std::string step, size_t* lastReadCount) {
    const auto fallbackLine = [&] {
        mark("popup " + value + " : chemin clavier sans effet (sous-menu lu : " +
             std::to_string(*lastReadCount) + " items) — repli souris");
    };
    // Before each key: it must reach Pro Tools' open menu. Without a menu the pointer takes
    // over (it finds every entry before it clicks); with Pro Tools elsewhere the keys would
    // reach another application, so the selection stops.
    std::optional<KeyTarget> blocked;
    // Also records why keys may not go, which blockedEnd reads; call blockedEnd only after this
    // has returned false.
    const auto keysMayGo = [&] {
        const KeyTarget target = keyTarget(application, parent);
        if (target != KeyTarget::menu) blocked = target;
        return target == KeyTarget::menu;
    };
    const auto blockedEnd = [&]() -> KeyboardEnd {
        if (blocked == KeyTarget::notInFront) return SetupOutcome::failed(notInFront(step, value));
        fallbackLine();
        return std::nullopt;
    };

    if (!keysMayGo()) co_return blockedEnd();
    co_await typeString(parent);
    if (co_await waitFor(services_.main, kAfterTypingNs, stop_) == WaitEnd::stopped)
        co_return SetupOutcome::cancelled();

    if (!keysMayGo()) co_return blockedEnd();
    co_await postKeyHID(ax::kKeyCodeRightArrow, 0);
    if (co_await waitFor(services_.main, kSubmenuOpenNs, stop_) == WaitEnd::stopped)
        co_return SetupOutcome::cancelled();

    // The prefix is worked out from the entries actually listed, so the submenu has to be read
    // before anything is typed into it.
    const std::vector<std::string> titles = co_await readSubmenu(application, parent, value);
    *lastReadCount = titles.size();
    // Typing now could select some other entry. The menu is closed instead, and the pointer path,
    // which reads the submenu again, decides whether the port is really missing.
    if (!contains(titles, value)) {
        fallbackLine();
        if (co_await escapeMenu(application, parent) == KeyTarget::notInFront)
            co_return SetupOutcome::failed(notInFront(step, value));
        co_return std::nullopt;
    }

    const std::string prefix = uniquePrefix(value, titles);
    mark("popup " + value + " : chemin clavier, préfixe « " + prefix + " » parmi " +
         std::to_string(titles.size()) + " ports");
    if (!keysMayGo()) co_return blockedEnd();
    co_await typeString(prefix);
    if (co_await waitFor(services_.main, kAfterTypingNs, stop_) == WaitEnd::stopped)
        co_return SetupOutcome::cancelled();

    // If typing alone has set the value, Return is not sent. A stop ends the pauses, not the
    // checks, so a value that has already arrived is still reported as done.
    for (int check = 0; check < kChecksBeforeReturn; ++check) {
        if (axDisplayString(popup) == value) co_return SetupOutcome::done();
        co_await waitFor(services_.main, kValueCheckNs, stop_);
    }
    if (!keysMayGo()) co_return blockedEnd();
    // Posts nothing once the run is stopped, so a stop during the checks above cannot confirm a
    // choice.
    co_await postKeyHID(ax::kKeyCodeReturn, 0);
    for (int check = 0; check < kChecksAfterReturn; ++check) {
        if (axDisplayString(popup) == value) co_return SetupOutcome::done();
        co_await waitFor(services_.main, kValueCheckNs, stop_);
    }
    fallbackLine();
    // Return closed the menu when it chose something: Escape only goes to a menu still open.
    if (co_await escapeMenu(application, parent) == KeyTarget::notInFront)
        co_return SetupOutcome::failed(notInFront(step, value));
    co_return std::nullopt;
}

// Walks the path from the first title to the last: with {"Predefined", port} it hovers over
// "Predefined" to open its submenu, then clicks the port. The click is not taken as success; the
// button has to show the value afterwards.
QCoro::Task<SetupOutcome> SetupToolkit::selectByPointer(ax::Element application,
                                                        ax::Element popup,
                                                        std::vector<std::string> path,
                                                        std::string step, bool required) {
    const std::string value = path.back();
    const std::optional<std::string> parent =
        path.size() >= 2 ? std::optional(path[path.size() - 2]) : std::nullopt;
    for (size_t index = 0; index < path.size(); ++index) {
        const std::string& title = path[index];
        const bool last = index + 1 == path.size();
        // The submenu is read before the last title is searched for, so that a missing port gives
        // an error listing what was offered instead of a plain "not found". This failure is
        // returned even when the choice is not required.
        if (last && parent) {
            const std::vector<std::string> offered = co_await readSubmenu(application, *parent,
                                                                          value);
            if (!contains(offered, value)) {
                if (co_await escapeMenu(application, parent) == KeyTarget::menu)
                    co_await waitFor(services_.main, kAfterEscapeNs, stop_);
                co_return SetupOutcome::failed(ConfigError::MidiPortMissing{step, value, offered});
            }
        }

        std::optional<FoundItem> found;
        // Tries again because a submenu may need time to appear after the hover. The search covers
        // all the application's windows and also yields the window that holds the entry, needed
        // for the correction below.
        for (int search = 0; search < kSearches && !found; ++search) {
            found = findAcrossWindows(application, title);
            if (!found) co_await waitFor(services_.main, kSearchRetryNs, stop_);
        }
        if (!found) {
            // Closes the menu in both cases below. A required entry then fails the step; an
            // optional one ends as done with the button's value left as it was.
            const KeyTarget escaped = co_await escapeMenu(application, parent);
            if (required) {
                // Pro Tools is not left tracking its menu while the run ends.
                if (escaped == KeyTarget::menu)
                    co_await waitFor(services_.main, kAfterEscapeNs, stop_);
                co_return SetupOutcome::failed(ConfigError::ElementNotFound{step, title});
            }
            if (escaped == KeyTarget::notInFront)
                co_return SetupOutcome::failed(notInFront(step, value));
            if (co_await waitFor(services_.main, kAfterEscapeNs, stop_) == WaitEnd::stopped)
                co_return SetupOutcome::cancelled();
            co_return SetupOutcome::done();
        }

        const std::optional<ax::Rect> itemFrame = elementFrame(found->item);
        if (!itemFrame)
            co_return SetupOutcome::failed(ConfigError::ElementNotFound{step, title + " frame"});
        // Worked out for each entry from its own window, since the parent and its submenu may lie
        // in different ones.
        const ax::Point correction = screenCorrection(found->window, application.pid);
        const ax::Point centre = itemFrame->center();
        const ax::Point target{centre.x + correction.x, centre.y + correction.y};
        if (!last) {
            // Pointing at the entry opens its submenu.
            co_await syntheticHoverPath(target, kClickHoverSteps);
            continue;
        }
        co_await syntheticClick(target);
        if (co_await waitFor(services_.main, kAfterClickNs, stop_) == WaitEnd::stopped)
            co_return SetupOutcome::cancelled();
    }

    // The button may take a moment to show the new value, so it is read 5 times over about 750 ms
    // before the selection counts as failed.
    for (int check = 0; check < kVerifyChecks; ++check) {
        if (axDisplayString(popup) == value) co_return SetupOutcome::done();
        co_await waitFor(services_.main, kVerifyCheckNs, stop_);
    }
    co_return SetupOutcome::failed(ConfigError::ActionFailed{
        step, "select \"" + value + "\" (still showing a different value)"});
}

}  // namespace qv::automation
