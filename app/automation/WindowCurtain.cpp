/*
 * Hides this application's windows and moves the video engine's window off screen, then undoes
 * both. lower() records the key window and the visible windows before hiding them; raise() replays
 * that record and clears it. The video window is found in two steps: the window list gives a
 * rectangle and a process, then a hit test at the rectangle's centre gives the accessibility
 * element that can be moved. The static functions at the end use none of this state and work
 * through the toolkit's accessibility service.
 */
#include "app/automation/WindowCurtain.h"

#include <QString>

#include "app/automation/SetupToolkit.h"
#include "engine/base/NumberText.h"

namespace qv::automation {

namespace {

// Compared with an owner name already turned to lower case, so this text has to stay in lower
// case.
constexpr std::string_view kVideoEngineOwner = "avid video engine";
constexpr std::string_view kWindowRole = "AXWindow";
constexpr std::string_view kWindowAttribute = "AXWindow";
constexpr std::string_view kTopLevelAttribute = "AXTopLevelUIElement";
constexpr std::string_view kFocusedWindowAttribute = "AXFocusedWindow";

}  // namespace

WindowCurtain::WindowCurtain(AppWindows& windows, ax::Accessibility& accessibility,
                             ax::WindowList& windowList, LogSink log)
    : windows_(windows),
      accessibility_(accessibility),
      windowList_(windowList),
      log_(std::move(log)) {}

std::string WindowCurtain::pointText(ax::Point point) {
    return "(" + numberText(point.x) + ", " + numberText(point.y) + ")";
}

void WindowCurtain::log(const std::string& line) const {
    if (log_) log_(line);
}

void WindowCurtain::lower() {
    // Already down: the video window is not looked at again either.
    if (!hidden_.empty()) return;
    // Read while the windows are still up, since hiding them may change which one is key.
    previousKeyWindow_ = windows_.keyWindow();
    hidden_ = windows_.visibleWindows();
    for (const AppWindowId& window : hidden_) windows_.orderOut(window);
    hideProToolsVideo();
}

void WindowCurtain::raise() {
    // Back to front, so the window that was in front ends in front.
    for (auto window = hidden_.rbegin(); window != hidden_.rend(); ++window)
        windows_.orderFront(*window);
    // Done after the loop, so that ordering the windows in does not have the last word on which
    // one is key.
    if (previousKeyWindow_) windows_.makeKey(*previousKeyWindow_);
    // Emptying both records makes a later lower() start afresh and keeps a later raise() from
    // making a stale window key.
    hidden_.clear();
    previousKeyWindow_.reset();
    showProToolsVideo();
}

// Picks the picture window by size, as the engine may own several. With 640 × 360 and 1280 × 720
// listed, the areas are 230400 and 921600, so the second is taken. Nothing is returned when the
// list cannot be read or no entry passes the filters.
std::optional<WindowCurtain::VideoCandidate> WindowCurtain::proToolsVideoWindowRect() const {
    const std::optional<std::vector<ax::WindowDescription>> list = windowList_.onScreenWindows();
    if (!list) return std::nullopt;
    std::optional<VideoCandidate> largest;
    for (const ax::WindowDescription& entry : *list) {
        // The code below dereferences all six fields, so an entry lacking one is passed over.
        if (!entry.ownerName || !entry.ownerPid || !entry.x || !entry.y || !entry.width ||
            !entry.height)
            continue;
        // A match anywhere in the name is enough, in upper or lower case.
        if (!QString::fromStdString(*entry.ownerName)
                 .toLower()
                 .contains(QString::fromUtf8(kVideoEngineOwner.data(),
                                             static_cast<qsizetype>(kVideoEngineOwner.size()))))
            continue;
        // Both sides must exceed the limit: 100 × 400 is dropped, 101 × 101 stays.
        if (!(*entry.width > kMinVideoSide && *entry.height > kMinVideoSide)) continue;
        const VideoCandidate candidate{ax::Rect{{*entry.x, *entry.y}, {*entry.width, *entry.height}},
                                       *entry.ownerPid};
        const auto area = [](const ax::Rect& rect) { return rect.size.width * rect.size.height; };
        // Of equal areas the first listed stays.
        if (!largest || area(candidate.rect) > area(largest->rect)) largest = candidate;
    }
    return largest;
}

// Tries the element's window, then its top-level element, and last the element itself if its role
// is a window. An attribute that cannot be read, or holds something other than an element, only
// leads to the next attempt.
std::optional<ax::Element> WindowCurtain::axContainingWindow(const ax::Element& element) const {
    for (std::string_view attribute : {kWindowAttribute, kTopLevelAttribute}) {
        Result<ax::Value> value = accessibility_.attributeValue(element, attribute);
        if (value) {
            if (const auto* window = std::get_if<ax::Element>(&value.value())) return *window;
        }
    }
    Result<ax::Value> role = accessibility_.attributeValue(element, ax::kRoleAttribute);
    const auto* text = role ? std::get_if<std::string>(&role.value()) : nullptr;
    if (text && *text == kWindowRole) return element;
    return std::nullopt;
}

std::optional<ax::Point> WindowCurtain::axPosition(const ax::Element& element) const {
    Result<ax::Value> value = accessibility_.attributeValue(element, ax::kPositionAttribute);
    const auto* point = value ? std::get_if<ax::Point>(&value.value()) : nullptr;
    return point ? std::optional(*point) : std::nullopt;
}

void WindowCurtain::hideProToolsVideo() {
    // Without this a second call could record the off-screen place as the origin, and the window
    // would never come back.
    if (movedVideoWindow_) return;
    const std::optional<VideoCandidate> candidate = proToolsVideoWindowRect();
    if (!candidate) return;
    // For a window at (64, 90) of 1280 × 720 the point is (64 + 640, 90 + 360) = (704, 450).
    const ax::Point centre = candidate->rect.center();
    const Result<ax::Element> hit = accessibility_.elementAtPosition(static_cast<float>(centre.x),
                                                                     static_cast<float>(centre.y));
    if (!hit) {
        log("WindowCurtain : ⚠️ fenêtre vidéo Pro Tools introuvable par AX à " +
            pointText(centre));
        return;
    }
    // When no containing window can be found the hit element itself goes on to the process check.
    const ax::Element window = axContainingWindow(hit.value()).value_or(hit.value());
    // Another application's window may lie over the centre and take the hit; comparing the process
    // with the listed one keeps that window from being moved.
    if (window.pid <= 0 || window.pid != candidate->pid) {
        log("WindowCurtain : ⚠️ l'élément AX à " + pointText(centre) +
            " n'appartient pas au helper vidéo (pid " + std::to_string(window.pid) + " ≠ " +
            std::to_string(candidate->pid) + ")");
        return;
    }
    // Read before the move, since showProToolsVideo() needs it; a window whose place is unknown is
    // left alone.
    const std::optional<ax::Point> origin = axPosition(window);
    if (!origin) {
        log("WindowCurtain : ⚠️ position AX de la fenêtre vidéo Pro Tools illisible");
        return;
    }
    if (!accessibility_.setAttributeValue(window, ax::kPositionAttribute, kOffScreen)) {
        log("WindowCurtain : ⚠️ kAXPosition en écriture refusé sur la fenêtre vidéo Pro Tools");
        return;
    }
    // Recorded only after the move was accepted, so isDown() and showProToolsVideo() do not count
    // a window that stayed in place.
    movedVideoWindow_ = MovedWindow{window, *origin};
    log("WindowCurtain : fenêtre vidéo Pro Tools poussée hors écran (origine " +
        pointText(*origin) + ")");
}

void WindowCurtain::showProToolsVideo() {
    if (!movedVideoWindow_) return;
    // Forgotten first: a window that does not go back is not tried again.
    const MovedWindow moved = *std::exchange(movedVideoWindow_, std::nullopt);
    if (accessibility_.setAttributeValue(moved.element, ax::kPositionAttribute, moved.origin)) {
        log("WindowCurtain : fenêtre vidéo Pro Tools remise à " + pointText(moved.origin));
    } else {
        log("WindowCurtain : fenêtre vidéo Pro Tools ⚠️ NON remise (kAXPosition refusé)");
    }
}

std::optional<ax::Element> WindowCurtain::frontmostWindow(const SetupToolkit& toolkit,
                                                          const ax::Element& application) {
    Result<ax::Value> value =
        toolkit.services().accessibility.attributeValue(application, kFocusedWindowAttribute);
    const auto* window = value ? std::get_if<ax::Element>(&value.value()) : nullptr;
    return window ? std::optional(*window) : std::nullopt;
}

bool WindowCurtain::isMinimized(const SetupToolkit& toolkit, const ax::Element& window) {
    Result<ax::Value> value =
        toolkit.services().accessibility.attributeValue(window, ax::kMinimizedAttribute);
    const bool* flag = value ? std::get_if<bool>(&value.value()) : nullptr;
    return flag && *flag;
}

std::vector<ax::Element> WindowCurtain::minimizeProTools(
    const SetupToolkit& toolkit, const ax::Element& application,
    const std::vector<std::string>& keepPrefixes) {
    std::vector<ax::Element> minimized;
    for (const ax::Element& window : toolkit.allWindows(application)) {
        // A window without a readable title counts as "", which begins with no prefix but an empty
        // one, so it is normally minimised. An empty prefix in the list keeps every window.
        const std::string title = toolkit.axDisplayString(window).value_or("");
        bool kept = false;
        for (const std::string& prefix : keepPrefixes) kept = kept || title.starts_with(prefix);
        // A window that was minimised beforehand stays out of the answer, so a caller restoring
        // the answered windows does not open it.
        if (kept || isMinimized(toolkit, window)) continue;
        // Whether Pro Tools takes it is not looked at.
        (void)toolkit.services().accessibility.setAttributeValue(window, ax::kMinimizedAttribute,
                                                                  true);
        // Added even if the request was refused: the answer means asked, not done.
        minimized.push_back(window);
    }
    return minimized;
}

}  // namespace qv::automation
