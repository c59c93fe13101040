/*
 * Limits hits to a circle centred at (radius_, radius_): radius 14 rejects (0, 0), about 19.8 from
 * (14, 14).
 */
#include "app/ui/kit/CircleMask.h"

#include "app/ui/kit/HoverRegions.h"

namespace qv::ui {

void CircleMask::setRadius(qreal radius) {
    if (radius == radius_) return;
    radius_ = radius;
    emit radiusChanged();
}

bool CircleMask::contains(const QPointF& point) const {
    return withinRadius(QPointF(radius_, radius_), point, radius_);
}

}  // namespace qv::ui
