/*
 * Turns a position into the kind of region under it by running plain geometry tests in a fixed
 * order, so the first hit wins where regions overlap.
 */
#include "app/ui/kit/HoverRegions.h"

#include <cmath>

namespace qv::ui {

bool rectHolds(const QRectF& rect, QPointF point) {
    // A rectangle of negative width, say -10 from x 30, is tested as 20 to 30; one of zero width
    // or height holds nothing.
    const QRectF r = rect.normalized();
    return !r.isEmpty() && point.x() >= r.left() && point.x() < r.right() &&
           point.y() >= r.top() && point.y() < r.bottom();
}

bool withinRadius(QPointF centre, QPointF point, double radius) {
    return std::hypot(point.x() - centre.x(), point.y() - centre.y()) <= radius;
}

std::optional<HoverRegions::Kind> HoverRegions::kind(QPointF at) const {
    if (tcCorner && withinRadius(*tcCorner, at, kHitRadius)) return Kind::TcHandle;
    if (tcRect && rectHolds(*tcRect, at)) return Kind::TcBox;
    for (const QPointF& point : resizePoints) {
        if (withinRadius(point, at, kHitRadius)) return Kind::BandHandle;
    }
    for (const QRectF& rect : bandRects) {
        if (rectHolds(rect, at)) return Kind::BandBody;
    }
    return std::nullopt;
}

}  // namespace qv::ui
