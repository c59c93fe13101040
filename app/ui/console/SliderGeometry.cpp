/*
 * Holds a slider's inputs and derives its drawing positions and drag values from them through
 * SliderMath. Nothing derived is stored: the setters go through assign(), whose one changed()
 * signal tells QML to read the centres again.
 */
#include "app/ui/console/SliderGeometry.h"

#include <vector>

namespace qv::ui {

template <typename T>
void SliderGeometry::assign(T& member, const T& value) {
    // An equal value stops here, so a binding that writes the same number again causes no further
    // round of updates.
    if (member == value) return;
    member = value;
    emit changed();
}

void SliderGeometry::setWidth(qreal value) { assign(width_, value); }
void SliderGeometry::setThumbDiameter(qreal value) { assign(thumbDiameter_, value); }
void SliderGeometry::setValue(qreal value) { assign(value_, value); }
void SliderGeometry::setFrom(qreal value) { assign(spec_.lower, value); }
void SliderGeometry::setTo(qreal value) { assign(spec_.upper, value); }
void SliderGeometry::setStep(qreal value) { assign(spec_.step, value); }

QList<qreal> SliderGeometry::detents() const {
    return QList<qreal>(spec_.detents.begin(), spec_.detents.end());
}

void SliderGeometry::setDetents(const QList<qreal>& values) {
    // The vectors compare element by element, so a mere reordering counts as a change; settling a
    // drag depends on that order.
    assign(spec_.detents, std::vector<double>(values.begin(), values.end()));
}

qreal SliderGeometry::thumbCentre() const {
    return SliderMath::thumbCentre(value_, spec_, width_, thumbDiameter_);
}

QList<qreal> SliderGeometry::detentCentres() const {
    QList<qreal> centres;
    for (double t : spec_.detents)
        centres.append(SliderMath::detentCentre(t, spec_, width_, thumbDiameter_));
    return centres;
}

qreal SliderGeometry::valueAt(qreal x) const {
    return SliderMath::valueAtPointer(x, spec_, width_, thumbDiameter_);
}

}  // namespace qv::ui
