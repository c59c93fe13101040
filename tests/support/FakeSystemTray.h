#pragma once

#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace qv::test {

// A system tray of the tests' own on the X display ($DISPLAY): a connection of its own that owns
// the tray selection of its screen (_NET_SYSTEM_TRAY_S<n>), announces it as a tray host does (the
// MANAGER message to the root window) and notes every icon window that asks to be docked
// (SYSTEM_TRAY_REQUEST_DOCK). It docks nothing: the icons stay where their clients put them.
// The selection is given up when it goes, as when a tray host quits.
// Thread: the test's; poll() reads what has arrived without waiting.
class FakeSystemTray {
public:
    FakeSystemTray();
    ~FakeSystemTray();
    FakeSystemTray(const FakeSystemTray&) = delete;
    FakeSystemTray& operator=(const FakeSystemTray&) = delete;

    // Whether it reached the display and owns the selection.
    bool running() const { return running_; }
    // Reads the requests that have arrived; the icon windows that asked to be docked so far.
    const std::vector<uint32_t>& dockRequests();

private:
    xcb_connection_t* connection_ = nullptr;
    uint32_t window_ = 0;
    uint32_t opcodeAtom_ = 0;
    bool running_ = false;
    std::vector<uint32_t> docked_;
};

}  // namespace qv::test
