#pragma once

// The keys a focused control uses are its own: buttons, switches and check boxes take Space;
// sliders, spin boxes and lists take the arrow keys. Installed once on the application, for every
// window: such a control accepts the key's ShortcutOverride, so shortcuts and the application's
// own key rules (the transport's Space and arrows, which ask the focus first) leave it the key.
// Return on buttons is ReturnPressesButtons'; text fields claim their keys themselves.
// Thread: main.

#include <QObject>

class QQuickItem;

namespace qv::ui {

class ControlKeys : public QObject {
    Q_OBJECT

public:
    // Installs the filter on the running application, once however often it is called.
    static void installOnce();

    // Whether `item`, an enabled and shown item with the active focus, uses `key` itself
    // (modifiers are not looked at: the controls do not look at them either).
    static bool uses(const QQuickItem* item, int key);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

}  // namespace qv::ui
