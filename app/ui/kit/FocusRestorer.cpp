#include "app/ui/kit/FocusRestorer.h"

#include <QQuickWindow>

namespace qv::ui {

void FocusRestorer::remember(QQuickItem* anyItem) {
    item_.clear();
    QQuickWindow* window = anyItem ? anyItem->window() : nullptr;
    if (!window)
        return;
    // Down the chain of focus scopes: each names the item that has the focus inside it.
    QQuickItem* item = window->contentItem();
    while (item && item->isFocusScope() && item->scopedFocusItem())
        item = item->scopedFocusItem();
    if (item != window->contentItem())
        item_ = item;
}

void FocusRestorer::restore() {
    if (item_)
        item_->forceActiveFocus(Qt::PopupFocusReason);
    item_.clear();
}

}  // namespace qv::ui
