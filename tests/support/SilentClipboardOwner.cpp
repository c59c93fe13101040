/*
 * Owns the clipboard through a tiny window that is never mapped, and reads no events, so requests
 * for the contents stay unanswered. The constructor prepares the window and the atom; take()
 * refuses if either is missing.
 */
#include "tests/support/SilentClipboardOwner.h"

#include <cstdlib>

#include "tests/support/X11Display.h"

namespace qv::test {

SilentClipboardOwner::SilentClipboardOwner() {
    int number = 0;
    connection_ = xcb_connect(nullptr, &number);
    // A failed connection is still an object to disconnect, which the destructor does.
    if (xcb_connection_has_error(connection_)) return;
    xcb_screen_t* screen = x11::screenNumber(connection_, number);
    if (!screen) return;
    window_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    clipboard_ = x11::atom(connection_, "CLIPBOARD");
}

SilentClipboardOwner::~SilentClipboardOwner() {
    // The window goes with the connection, and the selection with the window.
    if (connection_) xcb_disconnect(connection_);
}

bool SilentClipboardOwner::take() {
    if (window_ == XCB_NONE || clipboard_ == XCB_ATOM_NONE) return false;
    xcb_set_selection_owner(connection_, window_, clipboard_, XCB_CURRENT_TIME);
    // Setting the owner has no reply, so the display is asked who holds the selection now.
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, clipboard_), nullptr);
    const bool owns = reply && reply->owner == window_;
    std::free(reply);
    return owns;
}

}  // namespace qv::test
