#include "app/ui/kit/ReturnPressesButtons.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>

namespace qv::ui {
namespace {

bool isBareReturn(const QKeyEvent* key) {
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace

void ReturnPressesButtons::installOnce() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr ||
        app->findChild<ReturnPressesButtons*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new ReturnPressesButtons(app));
}

bool ReturnPressesButtons::presses(const QQuickItem* item) {
    return item != nullptr && item->inherits("QQuickAbstractButton") &&
           !item->inherits("QQuickMenuItem") && !item->inherits("QQuickMenuBarItem") &&
           item->hasActiveFocus() && item->isEnabled() && item->isVisible();
}

bool ReturnPressesButtons::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!isBareReturn(key)) return false;
    auto* item = qobject_cast<QQuickItem*>(watched);
    if (!presses(item)) return false;
    if (type == QEvent::ShortcutOverride) {
        // Accepted: the key comes to the button as a key press, not to a shortcut.
        event->accept();
        return true;
    }
    // The whole press at the key's press: the click may move the focus (a sheet comes up), and
    // the key's release then goes elsewhere.
    if (type == QEvent::KeyPress && !key->isAutoRepeat()) {
        QKeyEvent spacePress(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QKeyEvent spaceRelease(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier,
                               QStringLiteral(" "));
        QCoreApplication::sendEvent(item, &spacePress);
        QCoreApplication::sendEvent(item, &spaceRelease);
    }
    return true;
}

}  // namespace qv::ui
