/*
 * Paints a block in three layers over one shared path: fill, optional hatch, then outline, so the
 * outline stays on top of the hatch. The properties are plain members that the paint reads
 * directly.
 */
#include "app/ui/reeltrack/ReelBlockFrame.h"

#include <QPainter>
#include <QPen>

#include "app/ui/kit/SmoothRect.h"
#include "app/ui/reeltrack/ReelTrackShapes.h"

namespace qv::ui {

ReelBlockFrame::ReelBlockFrame(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // All the properties notify through this one signal, so a change of any of them schedules a
    // repaint.
    connect(this, &ReelBlockFrame::appearanceChanged, this, [this] { update(); });
}

void ReelBlockFrame::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    // For an item 100 wide the path runs from 0.5 to 99.5, and its 1-point stroke covers 0 to 100.
    const QRectF bounds(0, 0, width(), height());
    // The 1-point outline centred half a point inside the bounds.
    const QPainterPath outline = SmoothRect::continuousPath(bounds.adjusted(0.5, 0.5, -0.5, -0.5),
                                                            kRadius);
    painter->fillPath(outline, fillColor_);
    if (hatched_) {
        // Without the save and restore, the hatch's clip would cut off the outer half of the
        // outline's stroke.
        painter->save();
        painter->setClipPath(outline);
        painter->setPen(QPen(hatchColor_, 1));
        painter->drawPath(DiagonalHatch{kHatchSpacing}.path(bounds));
        painter->restore();
    }
    QPen pen(strokeColor_, 1);
    pen.setMiterLimit(10);
    pen.setJoinStyle(Qt::MiterJoin);
    if (dashed_) pen.setDashPattern({3, 2});  // in units of the pen's width: 3 on, 2 off
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(outline);
}

}  // namespace qv::ui
