#pragma once

// An X client that takes the CLIPBOARD selection and never answers a request for it, as does a
// program that hangs, is busy or quits before answering. It holds the selection until destroyed;
// a client that asks it for the clipboard's contents waits for its own time-out.

#include <xcb/xcb.h>

namespace qv::test {

class SilentClipboardOwner {
public:
    // Connects to $DISPLAY; takes nothing yet.
    SilentClipboardOwner();
    ~SilentClipboardOwner();
    SilentClipboardOwner(const SilentClipboardOwner&) = delete;
    SilentClipboardOwner& operator=(const SilentClipboardOwner&) = delete;

    // Takes the selection (again): every take is a change of owner that the display announces
    // to the other clients. False when the display is out of reach or gave it to no one.
    bool take();

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = XCB_NONE;
    xcb_atom_t clipboard_ = XCB_ATOM_NONE;
};

}  // namespace qv::test
