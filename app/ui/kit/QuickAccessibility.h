#pragma once

// What a screen reader reads of the module's Qt Quick items where Qt 6.4 leaves it out. Qt's own
// accessible object of an item reports every item as usable and shows an item as soon as the
// item itself is visible and not fully transparent. Ours, which stands in for it (a factory
// installed ahead of Qt's, once per process, by UiEngine), reports:
//   - a control that cannot be used (its `enabled` is false, or a parent's is) as not sensitive,
//     and tells the change when it comes and goes;
//   - an item under a fully transparent parent (a faded-out message, a flash between pulses) as
//     not showing, as the screen shows it;
//   - the item that draws a popup (a sheet's dialog, a menu) named by the popup's `spokenName`
//     property where it declares one (a popup is not an item: Qt reads no Accessible name of
//     it);
//   - an item of a menu bar as a menu item (Qt 6.4 gives it the bar's role);
// A value control (a slider) reads its value, range and step from its `value`, `minimumValue`,
// `maximumValue` and `stepSize` properties, and tells each change of `value`, as Qt has it. A
// scroll bar reads how far through the content its view is, 0 to 100 (its `position` over the
// share of the content that does not show), and tells each change.
// Everything else is Qt's.
// Thread: main.

#include <QObject>
#include <QPointer>

class QQuickItem;

namespace qv::ui {

class QuickAccessibility {
public:
    // Installs the factory on the running application, once however often it is called.
    static void installOnce();

    // Whether `item` is drawn at all: it and every parent are visible and none is fully
    // transparent.
    static bool isShown(const QQuickItem* item);
};

// Tells assistive technology that an item's name or usability changed (one per item whose
// accessible object watches it; the item owns it).
class AccessibleChangeNotifier : public QObject {
    Q_OBJECT

public:
    explicit AccessibleChangeNotifier(QQuickItem* item);

public slots:
    void watchProperties();
    void nameChanged();
    void enabledChanged();
    void valueChanged();

private:
    QPointer<QQuickItem> item_;
};

}  // namespace qv::ui
