#pragma once

// The reel track's two drawn shapes, as outlines in the rectangle they are given (y down).
// Thread: any (pure functions).

#include <QPainterPath>
#include <QRectF>

namespace qv::ui {

// The playhead: a downward-pointing head `headWidth` wide at the top edge, narrowing over
// `headHeight` into a `stemWidth` stem that runs to the bottom edge, centred on the rectangle.
struct PlayheadMarker {
    qreal headWidth = 9;
    qreal headHeight = 6.4951905;
    qreal stemWidth = 1.5;

    QPainterPath path(const QRectF& rect) const;
};

// Parallel 45° lines rising to the right, `spacing` apart horizontally, covering the whole
// rectangle (corners included); meant to be stroked, clipped to the shape they fill.
struct DiagonalHatch {
    qreal spacing = 7;

    QPainterPath path(const QRectF& rect) const;
};

}  // namespace qv::ui
