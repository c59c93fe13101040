#pragma once

// Element trees for the simulated accessibility layer: an application's windows described in
// JSON, or one generated wide window, so tests and simulations can show what Pro Tools' windows
// hold without building each element by hand.

#include <sys/types.h>

#include <string_view>
#include <vector>

#include "engine/base/Result.h"
#include "platform/accessibility/SimulatedAccessibility.h"

namespace qv::ax {

// Replaces the application's window list by the windows of `json`: an array of elements, each an
// object whose text fields "role", "subrole", "title", "description" and "value" become the
// attributes AXRole, AXSubrole, AXTitle, AXDescription and AXValue, and whose "children" (an
// array of such objects) becomes AXChildren. Answers the windows, or an Error saying what is
// wrong with the description (nothing is changed then).
Result<std::vector<Element>> loadElementTree(SimulatedAccessibility& ax, pid_t pid,
                                             std::string_view json);

// Builds one standard window holding `elementCount` elements in all (the window included), none
// of them a track row: groups of up to 64 children, breadth first. Answers the window, which the
// caller places in the application's window list.
Element addGeneratedWindow(SimulatedAccessibility& ax, pid_t pid, int elementCount);

}  // namespace qv::ax
