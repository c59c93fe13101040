#pragma once

// The console's menu bar from the keyboard, as on a Linux desktop: F10 opens the first menu with
// its first item current (and closes a menu that is open); Alt with a title's underlined letter
// opens that menu (the titles' mnemonics, handled by the bar's own items); in an open menu the
// arrow keys move between its items and, left and right, to the neighbouring menus; Return runs
// the current item and Escape closes the menu. A menu that a key opened (F10, Alt with a letter,
// Left or Right from the menu beside it) has its first enabled item current, so Return runs it;
// one the pointer opened has none, as Qt has it.
//
// It also keeps the bar's one rule for clicks whatever closed the last menu: a click on a title
// opens its menu. Qt 6.4's bar stays in its menu-open mode when a menu closes while the pointer
// rests on that menu's title (Escape after a click, for one): the next title the pointer reaches
// then opens on hover and the click on it closes it again. Here a menu that closes by itself
// leaves the bar in its closed mode, unless a press on a title closed it (that click decides, as
// Qt has it: a click on the open menu's title closes it).
//     MenuBarKeyboard { menuBar: bar }
// F10 is taken from the bar's window before its items see it, also while a menu is open (a
// window's shortcuts are blocked then).
// Thread: main.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>

class QQuickMenu;
class QQuickMenuBar;

namespace qv::ui {

class MenuBarKeyboard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // A MenuBar of QtQuick.Controls.
    Q_PROPERTY(QQuickItem* menuBar READ menuBar WRITE setMenuBar NOTIFY menuBarChanged)

public:
    explicit MenuBarKeyboard(QObject* parent = nullptr);

    QQuickItem* menuBar() const;
    void setMenuBar(QQuickItem* menuBar);

    // F10: the first menu opens with its first item current; with a menu open, it closes.
    Q_INVOKABLE void toggleFirstMenu();

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void menuBarChanged();

private:
    void watchMenus();
    void menuOpened();
    void menuClosed();
    static int firstItemIndex(const QQuickMenu& menu);
    bool anyMenuOpen() const;
    void followWindow();

    QPointer<QQuickMenuBar> bar_;
    QPointer<QQuickWindow> window_;
    // Whether the window's last input was a key (else the pointer's press or move).
    bool keyboardLast_ = false;
};

}  // namespace qv::ui
