/*
 * Turns focus moves into scrolling through two chained connections: the flickable's window change
 * selects the window to listen to, and that window's focus change leads to a new contentY. Both
 * are replaced whenever their source changes, so a stale window can't scroll the view.
 */
#include "app/ui/kit/FocusInView.h"

#include <QQuickWindow>

#include <algorithm>

namespace qv::ui {

FocusInView::FocusInView(QObject* parent) : QObject(parent) {}

void FocusInView::setFlickable(QQuickItem* flickable) {
    if (flickable_ == flickable) return;
    disconnect(windowConnection_);
    flickable_ = flickable;
    if (flickable_ != nullptr)
        windowConnection_ =
            connect(flickable_, &QQuickItem::windowChanged, this, &FocusInView::followWindow);
    // Called directly as well, since a flickable already in a window emits no windowChanged for
    // it.
    followWindow();
    emit flickableChanged();
}

void FocusInView::followWindow() {
    QQuickWindow* window = flickable_ != nullptr ? flickable_->window() : nullptr;
    if (window == window_) return;
    disconnect(focusConnection_);
    window_ = window;
    if (window_ != nullptr)
        focusConnection_ =
            connect(window_, &QQuickWindow::activeFocusItemChanged, this, &FocusInView::focusMoved);
}

qreal FocusInView::scrolledTo(qreal top, qreal bottom, qreal contentY, qreal viewHeight,
                              qreal contentHeight) {
    qreal y = contentY;
    if (bottom > y + viewHeight) y = bottom - viewHeight;
    // Tested second so that the top wins: a span of 50 to 250 in a view 100 high at 0 first gives
    // 150, then 50.
    if (top < y) y = top;
    // The inner max keeps the upper bound from falling below 0 when the content is shorter than
    // the view; std::clamp needs ordered bounds.
    return std::clamp(y, qreal(0), std::max(qreal(0), contentHeight - viewHeight));
}

void FocusInView::focusMoved() {
    if (flickable_ == nullptr || window_ == nullptr) return;
    QQuickItem* focused = window_->activeFocusItem();
    // The window losing the keyboard leaves no focused item; getting it back gives the same item
    // its focus again, which is no move: the view stays where the user left it.
    if (focused == nullptr || focused == lastFocused_) return;
    // Noted even for an item outside the flickable, so coming back from there counts as a move.
    lastFocused_ = focused;
    if (!flickable_->isAncestorOf(focused)) return;
    auto* content = flickable_->property("contentItem").value<QQuickItem*>();
    if (content == nullptr) return;
    const QRectF span =
        focused->mapRectToItem(content, QRectF(-kMargin, -kMargin, focused->width() + 2 * kMargin,
                                               focused->height() + 2 * kMargin));
    const qreal contentY = flickable_->property("contentY").toReal();
    const qreal y = scrolledTo(span.top(), span.bottom(), contentY, flickable_->height(),
                               flickable_->property("contentHeight").toReal());
    if (y != contentY) flickable_->setProperty("contentY", y);
}

}  // namespace qv::ui
