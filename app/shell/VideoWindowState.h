#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/shell/WindowGeometry.h"

namespace qv {

// The pop-out video window's frame as text and as the session's message. Frames are in Qt's
// space: (x, y) is the top-left corner of the window's frame, y pointing down.

// The stored form of a frame, origin then size: "{{200, 140.5}, {960, 540}}". Numbers are the
// shortest text that reads back to the same double, whatever the locale.
std::string rectText(const geometry::Rect& frame);

// Reads what rectText() writes (blanks around the numbers are optional). Nothing for text that
// does not parse, a number that is not finite, or a width or height no more than 1: such a stored
// frame counts as absent.
std::optional<geometry::Rect> parseRectText(std::string_view text);

// The line that tells the session the window's frame and pin state:
// {"type":"set_view_state","x":200.0,"y":140.5,"w":960.0,"h":540.0,"pinned":false}
// Nothing when a number is not finite (such a frame is never sent).
std::optional<std::string> setViewStateLine(const geometry::Rect& frame, bool pinned);

}  // namespace qv
