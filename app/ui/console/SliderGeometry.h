#pragma once

// Behind the console's BrandSlider: the thumb's centre and the detent marks' centres on the
// control's current width, and the value a drag sets with the pointer at a point of the
// control (SliderMath). The slider item sets the inputs; everything else is read-only.
// Thread: main.

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>

#include "app/ui/console/SliderMath.h"

namespace qv::ui {

class SliderGeometry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY changed)
    Q_PROPERTY(qreal thumbDiameter READ thumbDiameter WRITE setThumbDiameter NOTIFY changed)
    Q_PROPERTY(qreal value READ value WRITE setValue NOTIFY changed)
    Q_PROPERTY(qreal from READ from WRITE setFrom NOTIFY changed)
    Q_PROPERTY(qreal to READ to WRITE setTo NOTIFY changed)
    // 0 or less: continuous.
    Q_PROPERTY(qreal step READ step WRITE setStep NOTIFY changed)
    Q_PROPERTY(QList<qreal> detents READ detents WRITE setDetents NOTIFY changed)
    Q_PROPERTY(qreal thumbCentre READ thumbCentre NOTIFY changed)
    Q_PROPERTY(QList<qreal> detentCentres READ detentCentres NOTIFY changed)

public:
    explicit SliderGeometry(QObject* parent = nullptr) : QObject(parent) {}

    qreal width() const { return width_; }
    void setWidth(qreal value);
    qreal thumbDiameter() const { return thumbDiameter_; }
    void setThumbDiameter(qreal value);
    qreal value() const { return value_; }
    void setValue(qreal value);
    qreal from() const { return spec_.lower; }
    void setFrom(qreal value);
    qreal to() const { return spec_.upper; }
    void setTo(qreal value);
    qreal step() const { return spec_.step; }
    void setStep(qreal value);
    QList<qreal> detents() const;
    void setDetents(const QList<qreal>& values);

    qreal thumbCentre() const;
    QList<qreal> detentCentres() const;

    // The value that a drag with the pointer at `x` (control coordinates) sets.
    Q_INVOKABLE qreal valueAt(qreal x) const;

signals:
    void changed();

private:
    template <typename T>
    void assign(T& member, const T& value);

    SliderSpec spec_;
    qreal width_ = 0;
    qreal thumbDiameter_ = 14;
    qreal value_ = 0;
};

}  // namespace qv::ui
