#pragma once

#include <optional>

#include "engine/base/HostClock.h"
#include "platform/accessibility/SimulatedAccessibility.h"
#include "platform/accessibility/SimulatedSyntheticInput.h"
#include "platform/accessibility/SimulatedWindowList.h"

namespace qv::ax {

// One simulated desktop: its applications and their user interfaces, the input that reaches the
// application in front (stamped with `clock`'s time) and the window server's list.
// Thread: as its parts.
struct SimulatedDesktop {
    explicit SimulatedDesktop(const HostClock& clock, std::optional<Point> pointer = Point{})
        : input(accessibility, clock, pointer) {}

    SimulatedAccessibility accessibility;
    SimulatedSyntheticInput input;
    SimulatedWindowList windows;
};

}  // namespace qv::ax
