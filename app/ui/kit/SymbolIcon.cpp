/*
 * Draws a named icon, asking IconArt for a fresh image on each paint() at the item's current size,
 * tint and the window's pixel ratio. Both setters store first, then schedule a repaint and signal;
 * an unchanged value does none of this.
 */
#include "app/ui/kit/SymbolIcon.h"

#include "app/ui/kit/IconArt.h"

#include <QPainter>
#include <QQmlInfo>
#include <QQuickWindow>

#include <cmath>

namespace qv::ui {

SymbolIcon::SymbolIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(16, 16);
    setAntialiasing(true);
}

void SymbolIcon::setName(const QString& name) {
    if (name_ == name)
        return;
    name_ = name;
    // An empty name is the unset state and gives no warning.
    if (!name_.isEmpty() && !valid())
        qmlWarning(this) << "no icon named \"" << name_ << "\"";
    update();
    emit nameChanged();
}

void SymbolIcon::setTint(const QColor& tint) {
    if (tint_ == tint)
        return;
    tint_ = tint;
    update();
    emit tintChanged();
}

bool SymbolIcon::valid() const {
    return !IconArt::path(name_).isEmpty();
}

void SymbolIcon::paint(QPainter* painter) {
    // Rounds up, so an item 15.2 wide asks for 16 and its edge is not cut short.
    const QSize size(static_cast<int>(std::ceil(width())), static_cast<int>(std::ceil(height())));
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QImage image = IconArt::render(name_, size, tint_, ratio);
    if (!image.isNull())
        painter->drawImage(QPointF(0, 0), image);
}

}  // namespace qv::ui
