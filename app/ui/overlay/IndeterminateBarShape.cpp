/*
 * Draws one still frame of the sweeping bar from a size and a phase; a changed phase schedules a
 * repaint, and the movement comes from whoever keeps changing it.
 */
#include "app/ui/overlay/IndeterminateBarShape.h"

#include <QPainter>
#include <QPainterPath>

#include "app/ui/kit/SmoothRect.h"
#include "app/ui/overlay/OverlayTheme.h"

namespace qv::ui {

IndeterminateBarShape::IndeterminateBarShape(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void IndeterminateBarShape::setPhase(qreal phase) {
    if (phase == phase_) return;
    phase_ = phase;
    emit phaseChanged();
    update();
}

void IndeterminateBarShape::paint(QPainter* painter) { draw(*painter, size(), phase_); }

void IndeterminateBarShape::draw(QPainter& painter, QSizeF size, qreal phase) {
    const qreal w = size.width();
    const qreal h = size.height();
    if (w <= 0 || h <= 0) return;
    const QPainterPath bar = SmoothRect::continuousPath(QRectF(0, 0, w, h), h / 2);
    // At width 620 the highlight is 198.4 wide. Phase -0.32 puts it just off the left end and
    // phase 1 just off the right, so a sweep between them starts and ends with no highlight
    // showing.
    const QPainterPath highlight =
        SmoothRect::continuousPath(QRectF(w * phase, 0, kHighlightShare * w, h), h / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.07f));
    painter.drawPath(bar);
    painter.setBrush(OverlayTheme::accent());
    painter.drawPath(highlight.intersected(bar));
    painter.restore();
}

}  // namespace qv::ui
