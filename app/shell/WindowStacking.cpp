#include "app/shell/WindowStacking.h"

#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <QRect>
#include <QWindow>

#include <cstdlib>
#include <memory>
#include <optional>

namespace qv {
namespace {

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPtr<Reply> owned(Reply* reply) {
    return ReplyPtr<Reply>(reply, &std::free);
}

// The window's top-level ancestor (the window manager's frame, if it has one): the child of the
// root window that holds it.
std::optional<xcb_window_t> topLevelOf(xcb_connection_t* connection, xcb_window_t window) {
    for (int depth = 0; depth < 16; ++depth) {
        auto tree = owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, window),
                                               nullptr));
        if (!tree) return std::nullopt;
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) return window;
        window = tree->parent;
    }
    return std::nullopt;
}

// A mapped, managed window's rectangle on the root window; none for one that is not shown or
// that the window manager leaves alone (override-redirect: menus, tooltips).
std::optional<QRect> shownRect(xcb_connection_t* connection, xcb_window_t window) {
    auto attributes = owned(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
        attributes->override_redirect || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
        return std::nullopt;
    auto geometry =
        owned(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!geometry) return std::nullopt;
    return QRect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                 geometry->height + 2 * geometry->border_width);
}

}  // namespace

bool windowInFront(const QWindow& window) {
    if (!window.isVisible() || (window.windowStates() & Qt::WindowMinimized)) return false;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection)) return true;
    const std::optional<xcb_window_t> top = topLevelOf(connection, xcb_window_t(window.winId()));
    if (!top) return true;
    const std::optional<QRect> own = shownRect(connection, *top);
    // Not mapped (yet): nothing shows of it.
    if (!own) return false;
    auto ownTree =
        owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, *top), nullptr));
    if (!ownTree) return true;
    auto siblings = owned(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, ownTree->root), nullptr));
    if (!siblings) return true;
    // The root's children, from the bottom of the stack to its top.
    const xcb_window_t* children = xcb_query_tree_children(siblings.get());
    const int count = xcb_query_tree_children_length(siblings.get());
    bool above = false;
    for (int i = 0; i < count; ++i) {
        if (children[i] == *top) {
            above = true;
            continue;
        }
        if (!above) continue;
        if (const std::optional<QRect> other = shownRect(connection, children[i]);
            other && other->intersects(*own))
            return false;
    }
    return true;
}

}  // namespace qv
