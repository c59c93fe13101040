/*
 * Places a frame inside a drawable and picks the colour shown around it.
 */
#include "engine/preview/PreviewGeometry.h"

#include <algorithm>

namespace qv {

std::optional<PreviewRect> aspectFitViewport(double dw, double dh, int tw, int th) {
    // The negated comparisons also refuse a NaN side.
    if (!(dw > 0) || !(dh > 0) || tw < 1 || th < 1) return std::nullopt;
    // A 1920 × 1080 frame in a 1000 × 1000 drawable becomes 1000 × 562.5 at y = 218.75.
    const double scale = std::min(dw / tw, dh / th);
    const double w = scale * tw;
    const double h = scale * th;
    return PreviewRect{(dw - w) * 0.5, (dh - h) * 0.5, w, h};
}

PreviewColor previewClearColor(std::string_view label) {
    if (label == "popout") return {0, 0, 0, 1};
    return {0.039, 0.047, 0.059, 1};
}

}  // namespace qv
