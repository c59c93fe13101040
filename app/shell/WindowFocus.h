#pragma once

#include <QQuickItem>
#include <QQuickWindow>

namespace qv {

// Leaves a window with no item holding the keyboard (a text field being edited stops editing):
// the focus is taken from the active item, and from each focus scope that inherits it, up to the
// window's content item. Thread: main.
inline void clearActiveFocus(QQuickWindow& window) {
    QQuickItem* content = window.contentItem();
    for (QQuickItem* item = window.activeFocusItem(); item && item != content;
         item = window.activeFocusItem()) {
        item->setFocus(false);
        // Nothing moved: the item keeps it by itself; stop rather than loop.
        if (window.activeFocusItem() == item) break;
    }
}

}  // namespace qv
