#include "tests/support/X11Display.h"

#include <cstdlib>

namespace qv::test::x11 {

xcb_atom_t atom(xcb_connection_t* connection, const std::string& name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.c_str()), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

xcb_screen_t* screenNumber(xcb_connection_t* connection, int number) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; it.rem && i < number; ++i) xcb_screen_next(&it);
    return it.rem ? it.data : nullptr;
}

}  // namespace qv::test::x11

namespace qv::test {

std::vector<uint32_t> clientStackingOrder() {
    int number = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &number);
    std::vector<uint32_t> order;
    xcb_screen_t* screen =
        xcb_connection_has_error(connection) ? nullptr : x11::screenNumber(connection, number);
    if (screen) {
        const xcb_atom_t stacking = x11::atom(connection, "_NET_CLIENT_LIST_STACKING");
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
