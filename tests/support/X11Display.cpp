/*
 * Asks the X server about windows over short-lived connections. clientStackingOrder() reads the
 * window manager's list, shownClientWindow() picks from it the window of one process and title,
 * and readScreenAt() compares what the screen shows at a window with the window's own pixels. Each
 * of the three opens and closes its own connection, while atom() and screenNumber() work on the
 * caller's. Replies are allocated by xcb and freed here, by hand or through Reply.
 */
#include "tests/support/X11Display.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace qv::test::x11 {

// The 0 asks the server to create the atom when the name is new, so XCB_ATOM_NONE means that the
// request failed.
xcb_atom_t atom(xcb_connection_t* connection, const std::string& name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.c_str()), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

// Steps through the screens while any remain: number 1 on a display with one screen ends with rem
// 0 and gives null.
xcb_screen_t* screenNumber(xcb_connection_t* connection, int number) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; it.rem && i < number; ++i) xcb_screen_next(&it);
    return it.rem ? it.data : nullptr;
}

}  // namespace qv::test::x11

namespace qv::test {

// The list runs from the bottom window to the top one. It is empty when the display cannot be
// reached or the property is absent.
std::vector<uint32_t> clientStackingOrder() {
    int number = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &number);
    std::vector<uint32_t> order;
    xcb_screen_t* screen =
        xcb_connection_has_error(connection) ? nullptr : x11::screenNumber(connection, number);
    if (screen) {
        const xcb_atom_t stacking = x11::atom(connection, "_NET_CLIENT_LIST_STACKING");
        // The length is asked for in 32-bit units, so up to 4096 windows, but the value's length
        // comes back in bytes: 12 bytes are 3 windows.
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
    // xcb_connect() never returns null, and a connection in error has to be released as well.
    xcb_disconnect(connection);
    return order;
}


namespace {

// Asks for up to 1024 units of 4 bytes, 4096 bytes in all; a missing property or one of another
// format gives an empty string.
std::string stringProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, name, XCB_ATOM_ANY, 0, 1024), nullptr);
    std::string value;
    if (reply && reply->format == 8)
        value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                     size_t(xcb_get_property_value_length(reply)));
    std::free(reply);
    return value;
}

}  // namespace

std::optional<uint32_t> shownClientWindow(pid_t pid, const std::string& title) {
    const std::vector<uint32_t> clients = clientStackingOrder();
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    std::optional<uint32_t> found;
    if (!xcb_connection_has_error(connection)) {
        const xcb_atom_t pidAtom = x11::atom(connection, "_NET_WM_PID");
        const xcb_atom_t nameAtom = x11::atom(connection, "_NET_WM_NAME");
        for (const uint32_t window : clients) {
            xcb_get_property_reply_t* owner = xcb_get_property_reply(
                connection,
                xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            // A window without the property has a reply of format 0, which the checks turn down
            // before the value is read.
            const bool ours =
                owner && owner->format == 32 && xcb_get_property_value_length(owner) == 4 &&
                *static_cast<const uint32_t*>(xcb_get_property_value(owner)) == uint32_t(pid);
            std::free(owner);
            if (!ours || stringProperty(connection, window, nameAtom) != title) continue;
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, window), nullptr);
            const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            // No break here: later entries lie higher in the stack, so the topmost match wins.
            if (mapped) found = window;
        }
    }
    xcb_disconnect(connection);
    return found;
}

// Gives nothing when the window is not viewable, lies wholly off the screen, or either image
// cannot be had; otherwise the counts cover only its on-screen part.
std::optional<ScreenRead> readScreenAt(uint32_t window) {
    int number = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &number);
    xcb_screen_t* screen =
        xcb_connection_has_error(connection) ? nullptr : x11::screenNumber(connection, number);
    std::optional<ScreenRead> read;
    using Reply = std::unique_ptr<void, decltype(&std::free)>;
    const auto image = [&](xcb_drawable_t drawable, int x, int y, int width, int height) {
        return Reply(xcb_get_image_reply(connection,
                                         xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                                       drawable, int16_t(x), int16_t(y),
                                                       uint16_t(width), uint16_t(height), ~0u),
                                         nullptr),
                     &std::free);
    };
    // The requests are made even without a screen; a failed one gives a null reply, and all are
    // checked together before use.
    Reply attributes(xcb_get_window_attributes_reply(
                         connection, xcb_get_window_attributes(connection, window), nullptr),
                     &std::free);
    Reply geometry(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr),
                   &std::free);
    Reply place(xcb_translate_coordinates_reply(
                    connection,
                    xcb_translate_coordinates(connection, window, screen ? screen->root : 0, 0, 0),
                    nullptr),
                &std::free);
    const auto* mapped = static_cast<xcb_get_window_attributes_reply_t*>(attributes.get());
    const auto* size = static_cast<xcb_get_geometry_reply_t*>(geometry.get());
    const auto* origin = static_cast<xcb_translate_coordinates_reply_t*>(place.get());
    if (screen && mapped && mapped->map_state == XCB_MAP_STATE_VIEWABLE && size && origin) {
        // The part of the window inside the screen, which is all that the root can show.
        const int left = std::max<int>(origin->dst_x, 0);
        const int top = std::max<int>(origin->dst_y, 0);
        // With the window at x -50 and 200 wide, left is 0 and right 150: 150 columns are
        // compared, and the window's own image starts at its column 50.
        const int right = std::min<int>(origin->dst_x + size->width, screen->width_in_pixels);
        const int bottom = std::min<int>(origin->dst_y + size->height, screen->height_in_pixels);
        if (right > left && bottom > top) {
            const int width = right - left, height = bottom - top;
            Reply shown = image(screen->root, left, top, width, height);
            Reply own = image(window, left - origin->dst_x, top - origin->dst_y, width, height);
            const auto* a = static_cast<xcb_get_image_reply_t*>(shown.get());
            const auto* b = static_cast<xcb_get_image_reply_t*>(own.get());
            // Both 32 bits a pixel at depth 24, rows unpadded.
            const int count = width * height;
            // Guards the loop, which reads 4 bytes for each of `count` pixels from both images.
            if (a && b && xcb_get_image_data_length(a) >= count * 4 &&
                xcb_get_image_data_length(b) >= count * 4) {
                const auto* screenPixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(a));
                const auto* windowPixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(b));
                ScreenRead result;
                result.pixels = count;
                for (int i = 0; i < count; ++i) {
                    // At depth 24 the top byte carries no colour and may differ between the two
                    // images, so it is masked off.
                    const uint32_t pixel = windowPixels[i] & 0xffffffu;
                    result.matching += (screenPixels[i] & 0xffffffu) == pixel;
                    result.nonBlack += pixel != 0;
                }
                read = result;
            }
        }
    }
    xcb_disconnect(connection);
    return read;
}

}  // namespace qv::test
