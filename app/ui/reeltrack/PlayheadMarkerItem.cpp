/*
 * Fills the playhead shape, rebuilt at each paint from the item's current size, with one colour.
 */
#include "app/ui/reeltrack/PlayheadMarkerItem.h"

#include <QPainter>

#include "app/ui/reeltrack/ReelTrackShapes.h"

namespace qv::ui {

PlayheadMarkerItem::PlayheadMarkerItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void PlayheadMarkerItem::setColor(const QColor& color) {
    // An unchanged colour neither signals nor repaints, so a repeated binding write costs nothing.
    if (color_ == color) return;
    color_ = color;
    emit colorChanged();
    update();
}

void PlayheadMarkerItem::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(PlayheadMarker{}.path(QRectF(0, 0, width(), height())), color_);
}

}  // namespace qv::ui
