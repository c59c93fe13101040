#include "app/ui/console/MenuBarKeyboard.h"

#include <QtQuickTemplates2/private/qquickmenu_p.h>
#include <QtQuickTemplates2/private/qquickmenubar_p.h>
#include <QtQuickTemplates2/private/qquickmenubar_p_p.h>
#include <QtQuickTemplates2/private/qquickmenubaritem_p.h>
#include <QtQuickTemplates2/private/qquickmenuitem_p.h>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickWindow>

namespace qv::ui {

MenuBarKeyboard::MenuBarKeyboard(QObject* parent) : QObject(parent) {}

QQuickItem* MenuBarKeyboard::menuBar() const { return bar_; }

void MenuBarKeyboard::setMenuBar(QQuickItem* menuBar) {
    auto* bar = qobject_cast<QQuickMenuBar*>(menuBar);
    if (bar == bar_) return;
    if (bar_) disconnect(bar_, nullptr, this, nullptr);
    bar_ = bar;
    if (bar_) {
        connect(bar_, &QQuickMenuBar::menusChanged, this, &MenuBarKeyboard::watchMenus);
        connect(bar_, &QQuickItem::windowChanged, this, &MenuBarKeyboard::followWindow);
        watchMenus();
    }
    followWindow();
    emit menuBarChanged();
}

void MenuBarKeyboard::followWindow() {
    QQuickWindow* window = bar_ ? bar_->window() : nullptr;
    if (window == window_) return;
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    if (window_) window_->installEventFilter(this);
}

bool MenuBarKeyboard::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) return QObject::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
            keyboardLast_ = false;
            break;
        case QEvent::KeyPress:
            // Alt with a title's letter comes as the Alt key's press, then a shortcut.
            keyboardLast_ = true;
            break;
        default:
            break;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::NoModifier) {
            toggleFirstMenu();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void MenuBarKeyboard::watchMenus() {
    for (int i = 0; i < bar_->count(); ++i) {
        if (QQuickMenu* menu = bar_->menuAt(i)) {
            // Unique: a menu watched once however often the list changes. Queued: a menu closes
            // in the middle of the bar's switch to another one, whose menu opens after.
            connect(menu, &QQuickPopup::closed, this, &MenuBarKeyboard::menuClosed,
                    Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
            connect(menu, &QQuickPopup::opened, this, &MenuBarKeyboard::menuOpened,
                    Qt::UniqueConnection);
        }
    }
}

bool MenuBarKeyboard::anyMenuOpen() const {
    for (int i = 0; i < bar_->count(); ++i) {
        if (const QQuickMenu* menu = bar_->menuAt(i); menu && menu->isVisible()) return true;
    }
    return false;
}

int MenuBarKeyboard::firstItemIndex(const QQuickMenu& menu) {
    for (int i = 0; i < menu.count(); ++i) {
        const auto* item = qobject_cast<const QQuickMenuItem*>(menu.itemAt(i));
        if (item && item->isEnabled() && item->isVisible()) return i;
    }
    return -1;
}

void MenuBarKeyboard::menuOpened() {
    auto* menu = qobject_cast<QQuickMenu*>(sender());
    // A menu the pointer opened has no current item until the pointer or a key makes one.
    if (!menu || !keyboardLast_ || menu->currentIndex() >= 0) return;
    if (const int first = firstItemIndex(*menu); first >= 0) menu->setCurrentIndex(first);
}

void MenuBarKeyboard::menuClosed() {
    if (!bar_) return;
    QQuickMenuBarPrivate* d = QQuickMenuBarPrivate::get(bar_);
    // Another menu took over (the pointer or an arrow key moved to its title).
    if (!d->popupMode || d->triggering || anyMenuOpen()) return;
    // A press on a title closed it: the click that ends it decides.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) return;
    d->popupMode = false;
    if (d->currentItem && !d->currentItem->isHovered()) d->activateItem(nullptr);
}

void MenuBarKeyboard::toggleFirstMenu() {
    if (!bar_) return;
    QQuickMenuBarPrivate* d = QQuickMenuBarPrivate::get(bar_);
    if (anyMenuOpen()) {
        if (d->currentItem && d->currentItem->menu()) d->currentItem->menu()->dismiss();
        return;
    }
    auto* first = qobject_cast<QQuickMenuBarItem*>(bar_->itemAt(0));
    if (!first) return;
    d->popupMode = false;
    d->activateItem(first);
    d->toggleCurrentMenu(true, true);
}

}  // namespace qv::ui
