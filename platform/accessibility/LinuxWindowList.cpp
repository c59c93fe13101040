/*
 * Always answers that there is no window list, not an empty one.
 */
#include "platform/accessibility/LinuxWindowList.h"

namespace qv::ax {

std::optional<std::vector<WindowDescription>> LinuxWindowList::onScreenWindows() {
    return std::nullopt;
}

}  // namespace qv::ax
