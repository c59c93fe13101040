#pragma once

// The window server's list of on-screen windows: what it says of each window's owner and bounds,
// which can differ from what the owner's accessibility elements say. The set-up automation
// corrects its clicks with it and the window curtain finds Pro Tools' video window in it.
//
// Backends: SimulatedWindowList (a list that tests describe) and LinuxWindowList (gives no list:
// the windows of our display are not Pro Tools').

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace qv::ax {

// One on-screen window as the window server describes it; every entry may be missing.
struct WindowDescription {
    std::optional<pid_t> ownerPid;
    std::optional<std::string> ownerName;
    // Bounds in global screen points, y pointing down.
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> width;
    std::optional<double> height;
    bool operator==(const WindowDescription&) const = default;
};

// Thread: any (locks inside).
class WindowList {
public:
    virtual ~WindowList() = default;
    // The on-screen windows, front to back; nothing when the list cannot be had.
    virtual std::optional<std::vector<WindowDescription>> onScreenWindows() = 0;
};

}  // namespace qv::ax
