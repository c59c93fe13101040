#pragma once

// The reel track's playhead: a PlayheadMarker filled with `color`, antialiased, over the item.
// Thread: main (paint() on the render thread, under the scene graph's sync).

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace qv::ui {

class PlayheadMarkerItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit PlayheadMarkerItem(QQuickItem* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

signals:
    void colorChanged();

private:
    QColor color_;
};

}  // namespace qv::ui
