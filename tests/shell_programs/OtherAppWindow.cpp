// A window of another process on the X display, for the tests that need one: it names its
// process (_NET_WM_PID) as applications do, prints its window id on one line and stays until its
// standard input closes.

#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>

#include "tests/support/X11Display.h"

int main() {
    int number = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &number);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const xcb_screen_t* screen = qv::test::x11::screenNumber(connection, number);
    if (!screen) return 1;

    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t background = screen->white_pixel;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 100, 100, 240, 120, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL,
                      &background);
    const uint32_t pid = uint32_t(getpid());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window,
                        qv::test::x11::atom(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                        &pid);
    const char title[] = "Another application";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, sizeof title - 1, title);
    xcb_map_window(connection, window);
    xcb_flush(connection);

    std::printf("%u\n", window);
    std::fflush(stdout);
    char buffer[64];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    xcb_disconnect(connection);
    return 0;
}
