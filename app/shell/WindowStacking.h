#pragma once

class QWindow;

namespace qv {

// Whether `window` is in front: shown, not minimised, and on X11 with no mapped window above it
// in the display's stacking order that overlaps it (menus, tooltips and hints, which the window
// manager does not stack, are not counted). Off X11 a shown window counts as in front.
// Thread: main (it asks Qt's connection to the display and waits for the answers).
bool windowInFront(const QWindow& window);

}  // namespace qv
