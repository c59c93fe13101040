#pragma once

#include "platform/accessibility/WindowList.h"

namespace qv::ax {

// The window list on Linux: none of our display's windows belongs to Pro Tools, so no list.
// Thread: any (no state).
class LinuxWindowList final : public WindowList {
public:
    std::optional<std::vector<WindowDescription>> onScreenWindows() override;
};

}  // namespace qv::ax
