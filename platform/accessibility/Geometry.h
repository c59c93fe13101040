#pragma once

// Screen geometry shared by the accessibility layer, synthetic input and the window list: points
// and sizes in screen points, y pointing down from the top of the main screen.

namespace qv::ax {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;
    bool operator==(const Rect&) const = default;
    bool contains(Point point) const {
        return point.x >= origin.x && point.y >= origin.y && point.x < origin.x + size.width &&
               point.y < origin.y + size.height;
    }
    Point center() const { return {origin.x + size.width / 2, origin.y + size.height / 2}; }
};

}  // namespace qv::ax
