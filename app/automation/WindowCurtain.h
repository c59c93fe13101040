#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/automation/AppWindows.h"
#include "platform/accessibility/Accessibility.h"
#include "platform/accessibility/WindowList.h"

namespace qv::automation {

class SetupToolkit;

// Clears the screen for a Pro Tools set-up: lower() hides every visible window of this
// application and pushes Pro Tools' video window (the video engine's picture window) far off
// screen, so nothing covers the menus and dialogs the set-up drives; raise() brings all of it
// back. A second lower() while the curtain is down changes nothing; the first raise() ends the
// lowering for everyone.
//
// One curtain, owned by the application delegate, serves both set-ups; the quit path raises it
// when it is still down. Nothing is kept across a crash. The video window's handling logs each
// failure to the engine's log and leaves the window where it is; nothing here reports failure.
//
// Also holds the functions with which the MTC set-up stages Pro Tools' own windows.
// Thread: main.
class WindowCurtain {
public:
    using LogSink = std::function<void(std::string_view)>;

    // The off-screen place of the video window.
    static constexpr ax::Point kOffScreen{-30000, -30000};
    // Windows of the video engine this narrow or low, or less, are not its picture.
    static constexpr double kMinVideoSide = 100;

    // Every service outlives the curtain. `log` receives the video window's lines.
    WindowCurtain(AppWindows& windows, ax::Accessibility& accessibility,
                  ax::WindowList& windowList, LogSink log);

    void lower();
    void raise();
    // Whether a lower() hid windows or moved the video window that no raise() has brought back.
    bool isDown() const { return !hidden_.empty() || movedVideoWindow_.has_value(); }

    void hideProToolsVideo();
    void showProToolsVideo();

    // The application element's focused window ("AXFocusedWindow").
    static std::optional<ax::Element> frontmostWindow(const SetupToolkit& toolkit,
                                                      const ax::Element& application);
    // "AXMinimized" as a flag; false when it cannot be read as one.
    static bool isMinimized(const SetupToolkit& toolkit, const ax::Element& window);
    // Minimises every window whose display title begins with none of the prefixes and is not
    // minimised yet; answers those, in window order.
    static std::vector<ax::Element> minimizeProTools(const SetupToolkit& toolkit,
                                                     const ax::Element& application,
                                                     const std::vector<std::string>& keepPrefixes);

    // A point as the log lines write it: "(704.0, 450.0)".
    static std::string pointText(ax::Point point);

private:
    struct VideoCandidate {
        ax::Rect rect;
        pid_t pid = 0;
    };
    struct MovedWindow {
        ax::Element element;
        ax::Point origin;
    };

    std::optional<VideoCandidate> proToolsVideoWindowRect() const;
    std::optional<ax::Element> axContainingWindow(const ax::Element& element) const;
    std::optional<ax::Point> axPosition(const ax::Element& element) const;
    void log(const std::string& line) const;

    AppWindows& windows_;
    ax::Accessibility& accessibility_;
    ax::WindowList& windowList_;
    LogSink log_;

    // The windows lower() hid, front to back.
    std::vector<AppWindowId> hidden_;
    std::optional<AppWindowId> previousKeyWindow_;
    std::optional<MovedWindow> movedVideoWindow_;
};

}  // namespace qv::automation
