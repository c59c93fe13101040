#pragma once

#include <xcb/xcb.h>

#include <cstdint>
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

}  // namespace qv::test
