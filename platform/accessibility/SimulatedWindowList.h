#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "platform/accessibility/WindowList.h"

namespace qv::ax {

// The window server's list on the simulated desktop, as tests describe it. It is kept apart
// from SimulatedAccessibility's windows on purpose: the two may disagree, as they can on a real
// system. Counts how often the list was copied.
// Thread: any (locks inside).
class SimulatedWindowList final : public WindowList {
public:
    // Nothing: the list cannot be had (the default is an empty list).
    void setWindows(std::optional<std::vector<WindowDescription>> windows);
    int copies() const;

    std::optional<std::vector<WindowDescription>> onScreenWindows() override;

private:
    mutable std::mutex mutex_;
    // guarded by mutex_
    std::optional<std::vector<WindowDescription>> windows_ = std::vector<WindowDescription>{};
    int copies_ = 0;
};

}  // namespace qv::ax
