#include "app/shell/WindowGeometry.h"

#include <algorithm>

namespace qv::geometry {

std::optional<Rect> placementScreen(const std::optional<Rect>& windowScreen,
                                    const std::optional<Rect>& consoleScreen,
                                    const std::optional<Rect>& primaryScreen) {
    if (windowScreen) return windowScreen;
    if (consoleScreen) return consoleScreen;
    return primaryScreen;
}

Rect centeredFrame(Size size, const std::optional<Rect>& visibleFrame) {
    if (!visibleFrame) return {0, 0, size.width, size.height};
    const Rect& v = *visibleFrame;
    return {v.x + (v.width - size.width) / 2, v.y + (v.height - size.height) / 2, size.width,
            size.height};
}

AuxLeftEdges auxLeftEdges(const Rect& console, bool showHelp, bool showSettings, double helpWidth,
                          double settingsWidth) {
    const double midX = console.midX();
    if (showHelp && showSettings) return {midX - kPanelGap - helpWidth, midX + kPanelGap};
    if (showHelp) return {midX - helpWidth / 2, std::nullopt};
    if (showSettings) return {std::nullopt, midX - settingsWidth / 2};
    return {};
}

Rect pose(Size size, double leftEdge, double consoleMidY, const std::optional<Rect>& visibleFrame) {
    double x = leftEdge;
    double y = consoleMidY - size.height / 2;
    if (visibleFrame) {
        const Rect& v = *visibleFrame;
        // The last bound wins: the right edge for a window too wide, the top for one too tall.
        x = std::min(std::max(x, v.left()), v.right() - size.width);
        y = std::max(std::min(y, v.bottom() - size.height), v.top());
    }
    return {x, y, size.width, size.height};
}

}  // namespace qv::geometry
