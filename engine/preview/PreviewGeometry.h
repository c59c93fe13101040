#pragma once

#include <optional>
#include <string_view>

namespace qv {

// A rectangle in drawable pixels, origin at the top left.
struct PreviewRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const PreviewRect&, const PreviewRect&) = default;
};

struct PreviewColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    friend bool operator==(const PreviewColor&, const PreviewColor&) = default;
};

// Where a tw × th frame goes in a dw × dh drawable: scaled to fit whole, centred, the rest left
// to the clear colour (letterbox or pillarbox). Nothing when a side is empty: the whole drawable.
std::optional<PreviewRect> aspectFitViewport(double drawableWidth, double drawableHeight,
                                             int frameWidth, int frameHeight);

// The colour around and before the first frame: black for the pop-out window, the console's dark
// blue-grey for every other label.
PreviewColor previewClearColor(std::string_view label);

}  // namespace qv
