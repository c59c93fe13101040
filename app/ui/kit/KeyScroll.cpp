/*
 * Filters the events of one Flickable: a key press goes through scrolledTo(), a pure calculation,
 * and the result is written to contentY, while focus events only update visualFocus and pass on. A
 * key that scrolls is consumed, even when the view is already at its limit.
 */
#include "app/ui/kit/KeyScroll.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include <algorithm>

namespace qv::ui {

KeyScroll::KeyScroll(QObject* parent) : QObject(parent) {}

void KeyScroll::setFlickable(QQuickItem* flickable) {
    if (flickable_ == flickable) return;
    if (flickable_) flickable_->removeEventFilter(this);
    flickable_ = flickable;
    if (flickable_) flickable_->installEventFilter(this);
    emit flickableChanged();
}

std::optional<qreal> KeyScroll::scrolledTo(int key, qreal contentY, qreal viewHeight,
                                           qreal contentHeight) {
    // Content shorter than the view gives 0, which also keeps the bounds of the clamp below in
    // order.
    const qreal end = std::max(qreal(0), contentHeight - viewHeight);
    // A view of 400 pages by 360; one of 30 still moves by a full line, never backwards.
    const qreal page = std::max(kLine, viewHeight - kLine);
    qreal y = contentY;
    switch (key) {
        case Qt::Key_Up:
            y -= kLine;
            break;
        case Qt::Key_Down:
            y += kLine;
            break;
        case Qt::Key_PageUp:
            y -= page;
            break;
        case Qt::Key_PageDown:
            y += page;
            break;
        case Qt::Key_Home:
            y = 0;
            break;
        case Qt::Key_End:
            y = end;
            break;
        default:
            return std::nullopt;
    }
    return std::clamp(y, qreal(0), end);
}

void KeyScroll::setVisualFocus(bool shown) {
    if (shown == visualFocus_) return;
    visualFocus_ = shown;
    emit visualFocusChanged();
}

bool KeyScroll::eventFilter(QObject* watched, QEvent* event) {
    if (watched != flickable_) return false;
    if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            setVisualFocus(true);
        return false;
    }
    if (event->type() == QEvent::FocusOut) {
        setVisualFocus(false);
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Shift, Ctrl and the like leave the key to others; the keypad flag is let through, since it
    // only says where the key sits.
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    // QQuickFlickable is not a public class, so its position is reached by property name.
    const std::optional<qreal> y =
        scrolledTo(key->key(), flickable_->property("contentY").toReal(), flickable_->height(),
                   flickable_->property("contentHeight").toReal());
    if (!y) return false;
    flickable_->setProperty("contentY", *y);
    setVisualFocus(true);
    return true;
}

}  // namespace qv::ui
