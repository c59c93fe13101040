/*
 * Watches one target item through an event filter: it accepts the shortcut query for Return first,
 * so the key press that follows arrives here and becomes `pressed`.
 */
#include "app/ui/kit/ReturnKeyClaim.h"

#include <QKeyEvent>

namespace qv::ui {

namespace {

// The cast needs a key event, so callers check the type first; Qt sends ShortcutOverride as a
// QKeyEvent too.
bool isReturn(const QEvent* event) {
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

ReturnKeyClaim::ReturnKeyClaim(QObject* parent) : QObject(parent) {}

ReturnKeyClaim::~ReturnKeyClaim() {
    // Null if the item was destroyed first, as the QPointer clears itself.
    if (target_)
        target_->removeEventFilter(this);
}

void ReturnKeyClaim::setTarget(QQuickItem* target) {
    if (target_ == target)
        return;
    if (target_)
        target_->removeEventFilter(this);
    target_ = target;
    if (target_)
        target_->installEventFilter(this);
    emit targetChanged();
}

bool ReturnKeyClaim::eventFilter(QObject* watched, QEvent* event) {
    if (watched != target_)
        return false;
    if (event->type() == QEvent::ShortcutOverride && isReturn(event)) {
        // Accepted: the shortcut map lets the key press come to the field.
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress && isReturn(event)) {
        emit pressed();
        return true;
    }
    return false;
}

}  // namespace qv::ui
