#pragma once

#include <QCursor>
#include <QImage>

class QScreen;

namespace qv::ui {

// The four cursors over the placement overlay, drawn in code: black lines with a white halo on a
// 30 × 30-point picture whose hot spot is its centre. Each is made on first use at the primary
// screen's device pixel ratio and kept for the life of the process (a later change of ratio
// keeps the first resolution).
// Thread: main (the cursors need the GUI application); draw() and side() on any thread.
class HandleCursor {
public:
    enum class Kind { VerticalMove, VerticalResize, DiagonalResize, FreeMove };

    static constexpr int kSidePoints = 30;
    static constexpr int kHotSpot = 15;

    // Over a band: a vertical double arrow.
    static const QCursor& move();
    // Over a band's handle: a short vertical bar between two brackets.
    static const QCursor& resize();
    // Over the timecode box's handle: a double arrow to the top-left and the bottom-right.
    static const QCursor& resizeDiagonal();
    // Over the timecode box: a four-way arrow.
    static const QCursor& moveFree();

    // The picture's side in pixels on `screen`: 30 times its device pixel ratio, truncated;
    // 60 without a screen.
    static int side(const QScreen* screen);
    // The picture of `kind`, `sidePx` pixels square, its device pixel ratio set so that it
    // measures 30 points; null when the image cannot be made.
    static QImage draw(Kind kind, int sidePx);
    // A new cursor of `kind` at the primary screen's ratio; the arrow when no picture can be
    // made.
    static QCursor make(Kind kind);
};

}  // namespace qv::ui
