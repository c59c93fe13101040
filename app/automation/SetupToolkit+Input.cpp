// Synthetic pointer and key input, and the correction from accessibility to window-server
// coordinates.

#include <cmath>

#include <QString>
#include <QTextBoundaryFinder>

#include "app/automation/SetupToolkit.h"
#include "engine/base/MainExecutorAwait.h"

namespace qv::automation {

namespace {

using Type = ax::InputEvent::Type;

// The user-perceived characters (extended grapheme clusters) of a UTF-8 text, as UTF-16 units.
std::vector<std::u16string> graphemes(const std::string& text) {
    // Boundaries are looked for in UTF-16, where one perceived character may take several units:
    // an "e" followed by a combining accent is two units but one entry here, and so goes out as
    // one key press.
    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    std::vector<std::u16string> result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start) {
            result.emplace_back(reinterpret_cast<const char16_t*>(string.constData() + start),
                                static_cast<size_t>(end - start));
        }
        start = end;
    }
    return result;
}

}  // namespace

void SetupToolkit::post(const ax::InputEvent& event) { services_.input.post(event); }

// Each wait below ends at once when the run is stopped; what comes after it then depends on
// whether it would start new input (skipped) or release what was pressed (still posted).

QCoro::Task<void> SetupToolkit::syntheticHoverPath(ax::Point target, int steps) {
    // At least one step, so that the pointer reaches the target even when the caller asks for
    // none.
    steps = std::max(steps, 1);
    const ax::EventSource source = services_.input.eventSource();
    // With the pointer's position unknown the path starts at the target, and every step lands
    // there.
    const ax::Point start = services_.input.pointerLocation().value_or(target);
    for (int i = 1; i <= steps; ++i) {
        if (stopRequested()) co_return;
        // From (0, 0) to (100, 40) in 4 steps the pointer goes to (25, 10), (50, 20), (75, 30) and
        // then the target itself, taken as given so that rounding cannot leave it slightly off.
        const ax::Point step = i == steps ? target
                                          : ax::Point{start.x + (target.x - start.x) * i / steps,
                                                      start.y + (target.y - start.y) * i / steps};
        post(ax::InputEvent::mouse(Type::mouseMoved, step, source));
        co_await waitFor(services_.main, kHoverStepNs, stop_);
    }
}

QCoro::Task<void> SetupToolkit::syntheticClick(ax::Point point) {
    co_await syntheticHoverPath(point, kClickHoverSteps);
    // A stop may have cut the path short with the pointer still on its way, so no button goes
    // down.
    if (stopRequested()) co_return;
    const ax::EventSource source = services_.input.eventSource();
    post(ax::InputEvent::mouse(Type::leftMouseDown, point, source));
    co_await waitFor(services_.main, kClickHoldNs, stop_);
    // Posted even after a stop during the hold; without it the button would stay down for the
    // whole system.
    post(ax::InputEvent::mouse(Type::leftMouseUp, point, source));
}

QCoro::Task<void> SetupToolkit::typeString(std::string text) {
    const ax::EventSource source = services_.input.eventSource();
    for (std::u16string& character : graphemes(text)) {
        if (stopRequested()) co_return;
        // Key code 0 whatever the character: the text carries it. No flags of our own.
        post(ax::InputEvent::key(Type::keyDown, 0, character, std::nullopt, source));
        co_await waitFor(services_.main, kTypedKeyHoldNs, stop_);
        // The text is moved only here, its last use, because the key-down event above needed it as
        // well. The key-up follows a stop too, so no key stays pressed.
        post(ax::InputEvent::key(Type::keyUp, 0, std::move(character), std::nullopt, source));
        co_await waitFor(services_.main, kTypedKeyPauseNs, stop_);
    }
}

QCoro::Task<void> SetupToolkit::postKeyHID(uint16_t keyCode, uint64_t flags) {
    if (stopRequested()) co_return;
    const ax::EventSource source = services_.input.eventSource();
    post(ax::InputEvent::key(Type::keyDown, keyCode, {}, flags, source));
    co_await waitFor(services_.main, kKeyHoldNs, stop_);
    post(ax::InputEvent::key(Type::keyUp, keyCode, {}, flags, source));
}

// The offset to add to an accessibility point to get a window-server point. The two lists share no
// id here, so the window is recognised by its process and by a size within the tolerance in both
// directions; the first such entry wins. A frame at (100, 50) listed at (100, 78) gives (0, 28).
// Without a frame, a list or a match the offset is zero and points are used unchanged.
ax::Point SetupToolkit::screenCorrection(const ax::Element& window, pid_t pid) const {
    const std::optional<ax::Rect> frame = elementFrame(window);
    if (!frame) return {};
    const std::optional<std::vector<ax::WindowDescription>> list =
        services_.windows.onScreenWindows();
    if (!list) return {};
    for (const ax::WindowDescription& entry : *list) {
        if (entry.ownerPid != pid || !entry.x || !entry.y || !entry.width || !entry.height)
            continue;
        if (std::abs(*entry.width - frame->size.width) < kSameWindowTolerance &&
            std::abs(*entry.height - frame->size.height) < kSameWindowTolerance) {
            return ax::Point{*entry.x - frame->origin.x, *entry.y - frame->origin.y};
        }
    }
    return {};
}

}  // namespace qv::automation
