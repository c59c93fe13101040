#pragma once

// Return and Enter press the button that has the keyboard focus, as Space does: Qt Quick's
// buttons take Space only. Installed once on the application, for every window; the focused
// button claims the keys before shortcuts, so a sheet's default button (its Return shortcut)
// takes them only while the focus is not on another button. Menus, which handle their own keys,
// and every other item (text fields with their own Return) are left alone.
// Thread: main.

#include <QObject>

class QQuickItem;

namespace qv::ui {

class ReturnPressesButtons : public QObject {
    Q_OBJECT

public:
    // Installs the filter on the running application, once however often it is called.
    static void installOnce();

    // Whether Return on `item` presses it: an enabled button with the active focus, not a
    // menu's.
    static bool presses(const QQuickItem* item);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

}  // namespace qv::ui
