#pragma once

#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

namespace qv::ui {

// Whether a rectangle holds a point: left and top edges in, right and bottom edges out, so two
// rectangles that touch never both hold it.
bool rectHolds(const QRectF& rect, QPointF point);
// Whether a point lies within `radius` of a centre (a point exactly that far is within).
bool withinRadius(QPointF centre, QPointF point, double radius);

// The regions over the console's preview that show a cursor of their own, in the overlay's
// coordinates (logical pixels, origin top-left, y downward), as the placement overlay gives them.
// Thread: any (a value).
struct HoverRegions {
    // What lies under a point, and so which cursor shows there.
    enum class Kind { BandBody, BandHandle, TcHandle, TcBox };

    static constexpr double kHitRadius = 14.0;

    std::vector<QRectF> bandRects;     // the visible bands, band 1 first
    std::vector<QPointF> resizePoints;  // their handles, band 1 first
    std::optional<QRectF> tcRect;       // the timecode box, absent while it is off
    std::optional<QPointF> tcCorner;    // its handle, absent while it is off

    // The first that matches: the box's handle, the box, a band's handle, a band; nothing
    // elsewhere. Every handle comes before every body, unlike the drag targets' stacking.
    std::optional<Kind> kind(QPointF at) const;
};

}  // namespace qv::ui
