#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace qv::automation {

// One window of this application, as AppWindows names it. A window that is gone keeps its id;
// calls with it do nothing.
struct AppWindowId {
    uint64_t value = 0;
    bool operator==(const AppWindowId&) const = default;
};

// This application's own windows, as far as the window curtain moves them: which are visible
// and in what order, which one takes the keys, and hiding, showing in front and activating one.
// Thread: main.
class AppWindows {
public:
    virtual ~AppWindows() = default;
    // The windows visible now, the front one first.
    virtual std::vector<AppWindowId> visibleWindows() = 0;
    // The window that takes the keys, if any.
    virtual std::optional<AppWindowId> keyWindow() = 0;
    // Hides the window.
    virtual void orderOut(AppWindowId window) = 0;
    // Shows the window in front of the others.
    virtual void orderFront(AppWindowId window) = 0;
    // Makes the window the one that takes the keys.
    virtual void makeKey(AppWindowId window) = 0;
};

}  // namespace qv::automation
