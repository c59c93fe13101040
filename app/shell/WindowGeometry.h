#pragma once

#include <optional>
#include <vector>

namespace qv::geometry {

// Placement rules of the console and its two auxiliary windows, as pure functions over
// rectangles in Qt's space (logical pixels, y pointing down: `y` is the top edge).

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double left() const { return x; }
    double top() const { return y; }
    double right() const { return x + width; }
    double bottom() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    bool operator==(const Rect&) const = default;
};

// The gap between a window and its neighbour.
inline constexpr double kPanelGap = 8.0;

// The screen a window is placed on: its own, else the console's, else the primary one; nothing
// when there is no screen at all. Each argument is the visible frame of that screen, if any.
std::optional<Rect> placementScreen(const std::optional<Rect>& windowScreen,
                                    const std::optional<Rect>& consoleScreen,
                                    const std::optional<Rect>& primaryScreen);

// The console's frame: `size` centred in the visible frame, or at (0, 0) without a screen.
Rect centeredFrame(Size size, const std::optional<Rect>& visibleFrame);

// Left edges of the help and settings windows over the console: both side by side with a
// 2 × kPanelGap gap centred on the console's vertical centre line (help on the left), or the one
// shown centred on it. Nothing for a window that is not to be shown.
struct AuxLeftEdges {
    std::optional<double> help;
    std::optional<double> settings;
    bool operator==(const AuxLeftEdges&) const = default;
};
AuxLeftEdges auxLeftEdges(const Rect& console, bool showHelp, bool showSettings, double helpWidth,
                          double settingsWidth);

// One auxiliary window of `size` with the given left edge, vertically centred on `consoleMidY`
// and kept on the visible frame: a window too wide keeps its right edge on the frame's right
// edge, one too tall keeps its top edge on the frame's top. Unclamped without a screen.
Rect pose(Size size, double leftEdge, double consoleMidY, const std::optional<Rect>& visibleFrame);

}  // namespace qv::geometry
