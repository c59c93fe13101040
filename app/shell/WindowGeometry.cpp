/*
 * Rectangle arithmetic that decides where windows go; no state is kept and no window is touched,
 * so results depend on the arguments alone. A remembered video frame goes through
 * frameClampedToAScreen(), which picks a screen by overlap and then shrinks and shifts the frame
 * into it. A new video window takes defaultVideoWindowFrame(), which chooses a screen and hands
 * its visible part to defaultFrameOn(). The aspect functions work as a pair: videoAspect() lets
 * through only sizes that aspectTrimmedFrame() can divide by. An empty optional means there is no
 * answer, and callers must test for it.
 */
#include "app/shell/WindowGeometry.h"

#include <algorithm>

namespace qv::geometry {

Rect intersection(const Rect& a, const Rect& b) {
    const double left = std::max(a.left(), b.left());
    const double top = std::max(a.top(), b.top());
    const double right = std::min(a.right(), b.right());
    const double bottom = std::min(a.bottom(), b.bottom());
    // Touching edges count as no overlap. Without this return, rectangles apart by 10 in both
    // dimensions would give -10 × -10, an area of +100 that looks like a real overlap.
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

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
    // Nothing is clamped here: a size of 1200 on a visible width of 1000 starts 100 left of the
    // visible frame.
    return {v.x + (v.width - size.width) / 2, v.y + (v.height - size.height) / 2, size.width,
            size.height};
}

Rect fittedCenteredFrame(Size size, Size minimum, const std::optional<Rect>& visibleFrame) {
    if (!visibleFrame) return {0, 0, size.width, size.height};
    const Rect& v = *visibleFrame;
    // The minimum is applied last so that it beats the screen: 900 wanted on a 600 wide screen
    // with a minimum of 700 gives 700.
    const Size fitted{std::max(std::min(size.width, v.width), minimum.width),
                      std::max(std::min(size.height, v.height), minimum.height)};
    const Rect centred = centeredFrame(fitted, v);
    // The left and top bounds come last and so win. With 700 on a screen from 0 to 600, the
    // centred x of -50 becomes -100 by the right bound, then 0 by the left one.
    return {std::max(std::min(centred.x, v.right() - fitted.width), v.left()),
            std::max(std::min(centred.y, v.bottom() - fitted.height), v.top()), fitted.width,
            fitted.height};
}

AuxLeftEdges auxLeftEdges(const Rect& console, bool showHelp, bool showSettings, double helpWidth,
                          double settingsWidth) {
    const double midX = console.midX();
    // With midX 500, a gap of 8 and a help width of 300, help spans 192 to 492 and settings start
    // at 508.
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

namespace {

// The video window's default width on a screen, and its cap.
constexpr double kDefaultWidthShare = 0.8;
// Takes effect from a visible width of 1600, where the share reaches 1280.
constexpr double kDefaultWidthCap = 1280;
// A frame no larger than this in a dimension is not a frame.
constexpr double kMinimumFrameSide = 1.0;
// What a remembered frame leaves free of its screen's visible frame, in each dimension.
constexpr double kClampMargin = 2.0;
// A trim of no more than this is left undone.
constexpr double kAspectSlack = 1.0;

}  // namespace

std::optional<size_t> screenOverlappingMost(const Rect& frame, const std::vector<Screen>& screens,
                                            bool useVisible) {
    std::optional<size_t> best;
    // Below any real overlap, so the first screen is picked even with an area of 0. A result
    // therefore does not prove that the frame is on that screen.
    double bestArea = -1;
    for (size_t i = 0; i < screens.size(); ++i) {
        const double area =
            intersection(frame, useVisible ? screens[i].visible : screens[i].frame).area();
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

std::optional<Rect> frameClampedToAScreen(const Rect& r, const std::vector<Screen>& screens) {
    // Written as negated comparisons so that NaN, which fails every comparison, is refused too.
    if (!(r.width > kMinimumFrameSide) || !(r.height > kMinimumFrameSide)) return std::nullopt;
    const std::optional<size_t> pick = screenOverlappingMost(r, screens, true);
    if (!pick) return std::nullopt;
    const Rect& v = screens[*pick].visible;
    // The pick may be a screen the frame does not meet at all, so the overlap is checked again.
    if (!(intersection(r, v).area() > 0)) return std::nullopt;
    const double w = std::min(r.width, v.width - kClampMargin);
    const double h = std::min(r.height, v.height - kClampMargin);
    // The margin keeps w below the visible width, so the two bounds cannot cross. A 2000 wide
    // frame on a screen from 0 to 1920 becomes 1918 wide, with x held between 0 and 2.
    const double x = std::min(std::max(r.x, v.left()), v.right() - w);
    const double y = std::min(std::max(r.y, v.top()), v.bottom() - h);
    return Rect{x, y, w, h};
}

std::optional<size_t> secondaryScreen(const std::vector<Screen>& screens) {
    const bool anyPrimary =
        std::any_of(screens.begin(), screens.end(), [](const Screen& s) { return s.primary; });
    for (size_t i = 0; i < screens.size(); ++i) {
        if (!anyPrimary) return i;
        if (!screens[i].primary) return i;
    }
    return std::nullopt;
}

Rect defaultFrameOn(const Rect& v) {
    // A visible width of 1440 gives 1152 × 648; from 1600 upwards the result stays 1280 × 720.
    const double w = std::min(kDefaultWidthShare * v.width, kDefaultWidthCap);
    const double h = w * 9 / 16;
    return {v.midX() - w / 2, v.midY() - h / 2, w, h};
}

std::optional<Rect> defaultVideoWindowFrame(const std::vector<Screen>& screens) {
    if (screens.empty()) return std::nullopt;
    if (const auto target = secondaryScreen(screens)) return defaultFrameOn(screens[*target].visible);
    for (const Screen& s : screens)
        if (s.primary) return defaultFrameOn(s.visible);
    return defaultFrameOn(screens.front().visible);
}

std::optional<Size> videoAspect(const std::optional<Size>& sessionFormat,
                                const std::optional<Size>& loadedVideo) {
    // The choice is made before the check: a session format that is present but too small yields
    // nothing and does not fall back to the loaded video.
    const std::optional<Size>& format = sessionFormat ? sessionFormat : loadedVideo;
    if (!format || !(format->width >= 1) || !(format->height >= 1)) return std::nullopt;
    return format;
}

std::optional<Rect> aspectTrimmedFrame(const Rect& frame, const Rect& content, Size aspect) {
    // Needs a non-zero aspect in both dimensions. For 16:9, content of 1600 × 1000 expects 900 and
    // loses 100 in height; content of 1600 × 800 cannot hold 900, so its width drops to about
    // 1422.
    const double expectedHeight = content.width * aspect.height / aspect.width;
    Size trimmed;
    double slack;
    if (expectedHeight <= content.height) {
        trimmed = {content.width, expectedHeight};
        slack = content.height - expectedHeight;
    } else {
        trimmed = {content.height * aspect.width / aspect.height, content.height};
        slack = content.width - trimmed.width;
    }
    if (!(slack > kAspectSlack)) return std::nullopt;
    // The window's chrome around the content stays as it is; the top edge stays where it is.
    return Rect{frame.x, frame.y, frame.width - (content.width - trimmed.width),
                frame.height - (content.height - trimmed.height)};
}

}  // namespace qv::geometry
