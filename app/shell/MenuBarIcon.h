#pragma once

#include <QIcon>
#include <QImage>
#include <QRectF>

class QPainter;

namespace qv {

// The application's status-area icon, drawn from shapes on a 128 × 128 grid (y down): a dark
// rounded square, three white bars left of a red playhead with its downward head, three blue bars
// right of it. Every shape scales with the size drawn.
class MenuBarIcon {
public:
    // The status item's size, logical pixels.
    static constexpr int kStatusItemSize = 18;

    static void draw(QPainter& painter, const QRectF& rect);
    // The icon at `size` logical pixels × the device pixel ratio, with that ratio set.
    static QImage image(int size, qreal devicePixelRatio = 1.0);
    // The status item's icon, at 18 logical pixels for the screens' ratios.
    static QIcon statusIcon();
};

}  // namespace qv
