#include "app/ui/kit/ControlKeys.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>

namespace qv::ui {
namespace {

bool isArrow(int key) {
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up ||
           key == Qt::Key_Down;
}

// A control that moves its value or its current row with the arrows, known by what it is to a
// screen reader (the console's slider rows are items of their own, not Qt Quick's Slider), or a
// list's row (the list gives its current row the focus and takes the arrows that row leaves).
bool movesWithArrows(const QQuickItem& item) {
    for (const QQuickItem* here = &item; here; here = here->parentItem()) {
        if (here->inherits("QQuickItemView")) return true;
    }
    QAccessibleInterface* accessible =
        QAccessible::queryAccessibleInterface(const_cast<QQuickItem*>(&item));
    if (!accessible) return false;
    switch (accessible->role()) {
        case QAccessible::Slider:
        case QAccessible::SpinBox:
        case QAccessible::List:
            return true;
        default:
            return false;
    }
}

}  // namespace

void ControlKeys::installOnce() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || app->findChild<ControlKeys*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new ControlKeys(app));
}

bool ControlKeys::uses(const QQuickItem* item, int key) {
    if (item == nullptr || !item->hasActiveFocus() || !item->isEnabled() || !item->isVisible())
        return false;
    if (key == Qt::Key_Space) return item->inherits("QQuickAbstractButton");
    if (isArrow(key)) return movesWithArrows(*item);
    return false;
}

bool ControlKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride) return false;
    auto* item = qobject_cast<QQuickItem*>(watched);
    if (!uses(item, static_cast<QKeyEvent*>(event)->key())) return false;
    // Accepted: the key comes to the control as a key press, not to a shortcut.
    event->accept();
    return true;
}

}  // namespace qv::ui
