#pragma once

#include <xcb/xcb.h>

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Small looks at the X display ($DISPLAY) for the tests, through connections of their own.
namespace qv::test::x11 {

// The atom of that name, made if need be; XCB_ATOM_NONE when the server does not answer.
xcb_atom_t atom(xcb_connection_t* connection, const std::string& name);
// The screen of that number; nullptr when there is none.
xcb_screen_t* screenNumber(xcb_connection_t* connection, int number);

}  // namespace qv::test::x11

namespace qv::test {

// The client windows from the bottom of the stack to its top, as the window manager reports them
// (_NET_CLIENT_LIST_STACKING); empty without a window manager.
std::vector<uint32_t> clientStackingOrder();

// A window of that process and title that the window manager manages and that is mapped (a
// hidden window leaves the manager's client list). Asked through a connection of its own, which
// an error about a window that goes meanwhile does not end.
std::optional<uint32_t> shownClientWindow(pid_t pid, const std::string& title);

// What the screen shows where a window stands, against what the window itself holds.
struct ScreenRead {
    // Pixels of the window's area inside the screen, and how many of them the screen shows as
    // the window holds them.
    int pixels = 0;
    int matching = 0;
    // How many of the window's own pixels are not black.
    int nonBlack = 0;
};
// Reads the root window (the screen as shown) and the window itself (XGetImage of both) over the
// window's area; nothing when the window is gone or unmapped. Obscured parts of a window read as
// undefined, so the window is to be on top where it is read.
std::optional<ScreenRead> readScreenAt(uint32_t window);

}  // namespace qv::test
