#pragma once

#include <cstdint>
#include <memory>

class QScreen;

namespace qv {
class VsyncSource;
}

namespace qv::ui {

// A screen's display number: 1 + its index in the application's screen list, 0 for none.
// Thread: main.
uint32_t displayNumberOf(const QScreen* screen);

// A vsync source for the preview views: a thread of its own ticking at the refresh rate of the
// screen it is aimed at (the primary screen until then). Thread: main.
std::unique_ptr<VsyncSource> makeScreenVsyncSource();

}  // namespace qv::ui
