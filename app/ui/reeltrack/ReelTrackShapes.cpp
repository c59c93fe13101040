/*
 * Builds two outlines as painter paths, computed from nothing but the rectangle passed in and the
 * struct's own sizes.
 */
#include "app/ui/reeltrack/ReelTrackShapes.h"

namespace qv::ui {

QPainterPath PlayheadMarker::path(const QRectF& r) const {
    const qreal m = r.center().x();
    QPainterPath path;
    path.moveTo(m - headWidth / 2, r.top());
    path.lineTo(m + headWidth / 2, r.top());
    path.lineTo(m + stemWidth / 2, r.top() + headHeight);
    path.lineTo(m + stemWidth / 2, r.bottom());
    path.lineTo(m - stemWidth / 2, r.bottom());
    path.lineTo(m - stemWidth / 2, r.top() + headHeight);
    path.closeSubpath();
    return path;
}

QPainterPath DiagonalHatch::path(const QRectF& r) const {
    QPainterPath path;
    if (spacing <= 0) return path;
    const qreal height = r.height();
    // Starting one height to the left makes the first line end at the top-left corner: a 20 by 10
    // rectangle with spacing 7 gives x0 = -10, -3, 4, 11 and 18.
    for (qreal x0 = -height; x0 < r.width(); x0 += spacing) {
        path.moveTo(r.left() + x0, r.bottom());
        path.lineTo(r.left() + x0 + height, r.top());
    }
    return path;
}

}  // namespace qv::ui
