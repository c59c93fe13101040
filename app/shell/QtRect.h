#pragma once

#include <QRect>
#include <QSize>

#include "app/shell/WindowGeometry.h"

namespace qv {

// A Qt rectangle in the placement rules' terms.
inline geometry::Rect toRect(const QRect& r) {
    return {double(r.x()), double(r.y()), double(r.width()), double(r.height())};
}

inline geometry::Size toSize(QSize s) { return {double(s.width()), double(s.height())}; }

}  // namespace qv
