#include "tests/support/FakeSystemTray.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace qv::test {
namespace {

xcb_atom_t atom(xcb_connection_t* connection, const std::string& name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.c_str()), nullptr);
    const xcb_atom_t value = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return value;
}

xcb_screen_t* screenNumber(xcb_connection_t* connection, int number) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; it.rem && i < number; ++i) xcb_screen_next(&it);
    return it.rem ? it.data : nullptr;
}

// The tray protocol's opcode for an icon that asks to be docked.
constexpr uint32_t kRequestDock = 0;

}  // namespace

FakeSystemTray::FakeSystemTray() {
    int number = 0;
    connection_ = xcb_connect(nullptr, &number);
    if (xcb_connection_has_error(connection_)) return;
    xcb_screen_t* screen = screenNumber(connection_, number);
    if (!screen) return;

    window_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t selection = atom(connection_, "_NET_SYSTEM_TRAY_S" + std::to_string(number));
    opcodeAtom_ = atom(connection_, "_NET_SYSTEM_TRAY_OPCODE");
    xcb_set_selection_owner(connection_, window_, selection, XCB_CURRENT_TIME);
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
    manager.type = atom(connection_, "MANAGER");
    manager.data.data32[0] = XCB_CURRENT_TIME;
    manager.data.data32[1] = selection;
    manager.data.data32[2] = window_;
    xcb_send_event(connection_, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&manager));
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
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == opcodeAtom_ && message->data.data32[1] == kRequestDock)
                docked_.push_back(message->data.data32[2]);
        }
        std::free(event);
    }
    return docked_;
}

std::vector<uint32_t> clientStackingOrder() {
    int number = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &number);
    std::vector<uint32_t> order;
    xcb_screen_t* screen =
        xcb_connection_has_error(connection) ? nullptr : screenNumber(connection, number);
    if (screen) {
        const xcb_atom_t stacking = atom(connection, "_NET_CLIENT_LIST_STACKING");
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, screen->root, stacking, XCB_ATOM_WINDOW, 0, 4096),
            nullptr);
        if (reply && reply->format == 32) {
            const auto* windows = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            order.assign(windows, windows + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    xcb_disconnect(connection);
    return order;
}

}  // namespace qv::test
