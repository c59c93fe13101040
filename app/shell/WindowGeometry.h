#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace qv::geometry {

// Placement rules of the shell's windows (the console, its two auxiliary windows and the pop-out
// video window), as pure functions over rectangles in Qt's space (logical pixels, y pointing down:
// `y` is the top edge).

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
    double area() const { return width * height; }
    Size size() const { return {width, height}; }
    bool operator==(const Rect&) const = default;
};

// The overlap of two rectangles; an empty one (zero area) when they do not meet.
Rect intersection(const Rect& a, const Rect& b);

// The gap between a window and its neighbour.
inline constexpr double kPanelGap = 8.0;

// The screen a window is placed on: its own, else the console's, else the primary one; nothing
// when there is no screen at all. Each argument is the visible frame of that screen, if any.
std::optional<Rect> placementScreen(const std::optional<Rect>& windowScreen,
                                    const std::optional<Rect>& consoleScreen,
                                    const std::optional<Rect>& primaryScreen);

// The console's frame: `size` centred in the visible frame, or at (0, 0) without a screen.
Rect centeredFrame(Size size, const std::optional<Rect>& visibleFrame);

// A window's frame of `size` (decorations included) for the visible frame: shrunk to fit it,
// never below `minimum`, centred on it, then kept inside it; where even the minimum does not
// fit, its left and top edges win, so the title bar stays within reach. At (0, 0) and of `size`
// without a screen.
Rect fittedCenteredFrame(Size size, Size minimum, const std::optional<Rect>& visibleFrame);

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

// --- The pop-out video window ---

// One connected screen, in the platform's screen order.
struct Screen {
    Rect frame;    // the whole screen
    Rect visible;  // without the panels (Qt's available geometry)
    bool primary = false;
};

// The screen whose rectangle (`useVisible`: its visible frame, else its whole frame) has the
// largest overlap with `frame`; a later screen replaces the pick only with a strictly larger
// area, so ties go to the earlier screen. Nothing without screens; the first screen when none
// overlaps.
std::optional<size_t> screenOverlappingMost(const Rect& frame, const std::vector<Screen>& screens,
                                            bool useVisible);

// A remembered or session frame moved and shrunk into the visible frame of the screen it
// overlaps most (at most 2 points smaller than that frame in each dimension); nothing for a frame
// no more than 1 point wide or high, one that overlaps no screen, or no screen at all.
std::optional<Rect> frameClampedToAScreen(const Rect& frame, const std::vector<Screen>& screens);

// The screen a new video window goes to: the first one that is not the primary screen (the first
// one when none is primary); nothing with a single screen or none.
std::optional<size_t> secondaryScreen(const std::vector<Screen>& screens);

// The default frame on a visible frame: width min(0.8 × its width, 1280), 16:9, centred.
Rect defaultFrameOn(const Rect& visibleFrame);

// The default frame of the video window: on the secondary screen, else on the primary screen,
// else on the first; nothing without screens.
std::optional<Rect> defaultVideoWindowFrame(const std::vector<Screen>& screens);

// The picture's aspect lock: the session format, else the loaded video's; nothing (free resizing)
// without a format or when the one chosen is less than 1 wide or high.
std::optional<Size> videoAspect(const std::optional<Size>& sessionFormat,
                                const std::optional<Size>& loadedVideo);

// The window frame trimmed to the aspect: the content keeps its width and takes the matching
// height when that fits, else keeps its height and takes the matching width; the frame keeps its
// top edge, so the window only ever shrinks in one dimension. Nothing when the trim would be no
// more than 1 point. `content` is the content rectangle inside `frame`.
std::optional<Rect> aspectTrimmedFrame(const Rect& frame, const Rect& content, Size aspect);

}  // namespace qv::geometry
