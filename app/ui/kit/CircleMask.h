#pragma once

#include <QObject>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

namespace qv::ui {

// A containment mask that keeps an item's hits within `radius` of the centre of a square item
// 2 × radius wide (a point exactly that far still hits): `Item { containmentMask: CircleMask {
// radius: 14 } }`.
// Thread: main.
class CircleMask : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit CircleMask(QObject* parent = nullptr) : QObject(parent) {}

    qreal radius() const { return radius_; }
    void setRadius(qreal radius);

    // `point` in the masked item's coordinates.
    Q_INVOKABLE bool contains(const QPointF& point) const;

signals:
    void radiusChanged();

private:
    qreal radius_ = 0;
};

}  // namespace qv::ui
