/*
 * Plays the host side of the X system tray protocol over its own xcb connection. The constructor
 * takes the tray selection and announces itself; dockRequests() later drains the event queue and
 * collects the icon windows that asked to dock. If the constructor stops early, running_ stays
 * false and dockRequests() returns an empty list.
 */
#include "tests/support/FakeSystemTray.h"

#include "tests/support/X11Display.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

namespace qv::test {
namespace {

// The tray protocol's opcode for an icon that asks to be docked.
constexpr uint32_t kRequestDock = 0;

}  // namespace

FakeSystemTray::FakeSystemTray() {
    int number = 0;
    connection_ = xcb_connect(nullptr, &number);
    // xcb_connect returns a connection object even on failure, and that too must be released, so
    // the destructor disconnects in either case.
    if (xcb_connection_has_error(connection_)) return;
    xcb_screen_t* screen = x11::screenNumber(connection_, number);
    if (!screen) return;

    window_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t selection =
        x11::atom(connection_, "_NET_SYSTEM_TRAY_S" + std::to_string(number));
    opcodeAtom_ = x11::atom(connection_, "_NET_SYSTEM_TRAY_OPCODE");
    xcb_set_selection_owner(connection_, window_, selection, XCB_CURRENT_TIME);
    // Setting the owner brings no reply, so success is learned by asking who owns the selection
    // now.
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, selection), nullptr);
    running_ = owner && owner->owner == window_;
    std::free(owner);
    if (!running_) return;

    // What a tray host says when it starts: clients waiting for a tray dock their icons now.
    xcb_client_message_event_t manager{};
    manager.response_type = XCB_CLIENT_MESSAGE;
    manager.format = 32;
    manager.window = screen->root;
    manager.type = x11::atom(connection_, "MANAGER");
    manager.data.data32[0] = XCB_CURRENT_TIME;
    manager.data.data32[1] = selection;
    manager.data.data32[2] = window_;
    xcb_send_event(connection_, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&manager));
    // xcb buffers requests; without the flush the announcement could stay unsent.
    xcb_flush(connection_);
}

FakeSystemTray::~FakeSystemTray() {
    if (window_ && !xcb_connection_has_error(connection_))
        xcb_destroy_window(connection_, window_);
    xcb_disconnect(connection_);
}

const std::vector<uint32_t>& FakeSystemTray::dockRequests() {
    if (!running_) return docked_;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The top bit marks events sent by another client, as dock requests are: 0xa1 & 0x7f gives
        // 0x21, a client message.
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == opcodeAtom_ && message->data.data32[1] == kRequestDock)
                docked_.push_back(message->data.data32[2]);
        }
        std::free(event);
    }
    return docked_;
}

}  // namespace qv::test
