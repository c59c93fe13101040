#include "app/ui/kit/QuickAccessibility.h"

#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickitem_p.h>
#include <QAccessible>
#include <QMetaProperty>
#include <QQuickItem>

#include <algorithm>

namespace qv::ui {
namespace {

constexpr const char* kSpokenName = "spokenName";
// A scroll bar's range as a reader speaks it: how far through the content the view is, in
// hundredths.
constexpr double kScrollRange = 100.0;

bool isScrollBar(const QQuickItem* item) { return item->inherits("QQuickScrollBar"); }

// How far a scroll bar can move: 1 less the visible share of the content (0 when it all shows).
double scrollTravel(const QQuickItem* bar) {
    return std::max(0.0, 1.0 - bar->property("size").toDouble());
}

// The popup (a Popup or Menu of QtQuick.Controls, not an item) that `item` draws, when it names
// itself by a `spokenName` property; else null.
QObject* namingPopup(const QQuickItem* item) {
    if (!item->inherits("QQuickPopupItem")) return nullptr;
    QObject* popup = item->parent();
    if (!popup || popup->metaObject()->indexOfProperty(kSpokenName) < 0) return nullptr;
    return popup;
}

class QuickItemAccessible final : public QAccessibleQuickItem {
public:
    explicit QuickItemAccessible(QQuickItem* item) : QAccessibleQuickItem(item) {
        // One per item, also when its accessible object is made again.
        if (!item->findChild<AccessibleChangeNotifier*>(QString(), Qt::FindDirectChildrenOnly))
            new AccessibleChangeNotifier(item);
    }

    QAccessible::Role role() const override {
        const QAccessible::Role role = QAccessibleQuickItem::role();
        // Qt 6.4 gives a menu bar's items the bar's own role.
        if (role == QAccessible::MenuBar && item()->inherits("QQuickMenuBarItem"))
            return QAccessible::MenuItem;
        return role;
    }

    // A popup's spoken name names the item that draws it (Qt 6.4 reads the Accessible properties
    // of items only, and a popup is none).
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            if (const QObject* popup = namingPopup(item()))
                return popup->property(kSpokenName).toString();
        }
        return QAccessibleQuickItem::text(kind);
    }

    // A scroll bar (Qt 6.4 reads a value, range and step from properties it does not have, and
    // says 0 in 0..0): how far through the content the view is, 0 to 100, which a reader can
    // also set.
    QVariant currentValue() const override {
        if (!isScrollBar(item())) return QAccessibleQuickItem::currentValue();
        const double travel = scrollTravel(item());
        if (travel <= 0) return 0.0;
        const double position = item()->property("position").toDouble();
        return std::clamp(position / travel, 0.0, 1.0) * kScrollRange;
    }
    void setCurrentValue(const QVariant& value) override {
        if (!isScrollBar(item())) return QAccessibleQuickItem::setCurrentValue(value);
        const double share = std::clamp(value.toDouble() / kScrollRange, 0.0, 1.0);
        item()->setProperty("position", share * scrollTravel(item()));
    }
    QVariant minimumValue() const override {
        if (!isScrollBar(item())) return QAccessibleQuickItem::minimumValue();
        return 0.0;
    }
    QVariant maximumValue() const override {
        if (!isScrollBar(item())) return QAccessibleQuickItem::maximumValue();
        return kScrollRange;
    }
    QVariant minimumStepSize() const override {
        if (!isScrollBar(item())) return QAccessibleQuickItem::minimumStepSize();
        const double travel = scrollTravel(item());
        const double step = item()->property("stepSize").toDouble();
        if (travel <= 0 || step <= 0) return 0.0;
        return std::min(step / travel, 1.0) * kScrollRange;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleQuickItem::state();
        if (!item()->isEnabled()) state.disabled = true;
        if (!QuickAccessibility::isShown(item())) state.invisible = true;
        return state;
    }
};

QAccessibleInterface* quickItemFactory(const QString&, QObject* object) {
    // Asked with the most derived class first: it answers before Qt's own, which answers for
    // the class QQuickItem, and for the same items (those that use the Accessible properties).
    if (!object || !object->isQuickItemType()) return nullptr;
    auto* item = static_cast<QQuickItem*>(object);
    if (!QQuickItemPrivate::get(item)->isAccessible) return nullptr;
    return new QuickItemAccessible(item);
}

}  // namespace

void QuickAccessibility::installOnce() {
    static const bool installed = [] {
        QAccessible::installFactory(&quickItemFactory);
        return true;
    }();
    (void)installed;
}

bool QuickAccessibility::isShown(const QQuickItem* item) {
    for (; item; item = item->parentItem()) {
        if (!item->isVisible() || qFuzzyIsNull(item->opacity())) return false;
    }
    return true;
}

AccessibleChangeNotifier::AccessibleChangeNotifier(QQuickItem* item) : QObject(item), item_(item) {
    connect(item, &QQuickItem::enabledChanged, this, &AccessibleChangeNotifier::enabledChanged);
    // A scroll bar's value moves with its position and with the share of the content shown.
    if (isScrollBar(item)) {
        connect(item, SIGNAL(positionChanged()), this, SLOT(valueChanged()));
        connect(item, SIGNAL(sizeChanged()), this, SLOT(valueChanged()));
    }
    // An item's accessible object is often made while the item is being built, before the QML
    // properties of its popup exist: they are watched once it is complete.
    QMetaObject::invokeMethod(this, &AccessibleChangeNotifier::watchProperties,
                              Qt::QueuedConnection);
}

void AccessibleChangeNotifier::watchProperties() {
    QObject* popup = item_ ? namingPopup(item_) : nullptr;
    if (!popup) return;
    const QMetaProperty name =
        popup->metaObject()->property(popup->metaObject()->indexOfProperty(kSpokenName));
    if (!name.hasNotifySignal()) return;
    connect(popup, name.notifySignal(), this,
            staticMetaObject.method(staticMetaObject.indexOfSlot("nameChanged()")));
}

void AccessibleChangeNotifier::nameChanged() {
    if (!item_) return;
    QAccessibleEvent event(item_.data(), QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void AccessibleChangeNotifier::valueChanged() {
    if (!item_) return;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item_.data());
    if (!accessible || !accessible->valueInterface()) return;
    QAccessibleValueChangeEvent event(item_.data(), accessible->valueInterface()->currentValue());
    QAccessible::updateAccessibility(&event);
}

void AccessibleChangeNotifier::enabledChanged() {
    if (!item_) return;
    QAccessible::State changed;
    changed.disabled = true;
    QAccessibleStateChangeEvent event(item_, changed);
    QAccessible::updateAccessibility(&event);
}

}  // namespace qv::ui
