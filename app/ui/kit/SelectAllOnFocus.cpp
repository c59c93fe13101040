/*
 * Filters the target's FocusIn events and selects its text depending on the focus reason and on
 * whether focus came before; the event itself still reaches the item.
 */
#include "app/ui/kit/SelectAllOnFocus.h"

#include <QFocusEvent>
#include <QMetaObject>

#include <utility>

namespace qv::ui {

SelectAllOnFocus::SelectAllOnFocus(QObject* parent) : QObject(parent) {}

SelectAllOnFocus::~SelectAllOnFocus() {
    if (target_) target_->removeEventFilter(this);
}

void SelectAllOnFocus::setTarget(QQuickItem* target) {
    if (target_ == target) return;
    if (target_) target_->removeEventFilter(this);
    target_ = target;
    if (target_) target_->installEventFilter(this);
    emit targetChanged();
}

bool SelectAllOnFocus::eventFilter(QObject* watched, QEvent* event) {
    if (watched != target_ || event->type() != QEvent::FocusIn) return false;
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // Any first focus uses this up, even a click that selects nothing: when the window is
    // activated later, the selection stays, while Tab still selects all.
    const bool first = !std::exchange(focusedBefore_, true);
    // The window coming back to the front leaves the selection as the user left it.
    const bool byKeyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                            reason == Qt::ShortcutFocusReason;
    // Called by name, since a QQuickItem has no selectAll of its own: the target's type must offer
    // it.
    if (reason != Qt::MouseFocusReason && (first || byKeyboard))
        QMetaObject::invokeMethod(target_, "selectAll");
    return false;
}

}  // namespace qv::ui
