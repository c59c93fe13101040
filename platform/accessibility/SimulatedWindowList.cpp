/*
 * Hands out copies of a window list that tests set, under one lock.
 */
#include "platform/accessibility/SimulatedWindowList.h"

namespace qv::ax {

void SimulatedWindowList::setWindows(std::optional<std::vector<WindowDescription>> windows) {
    std::lock_guard lock(mutex_);
    windows_ = std::move(windows);
}

int SimulatedWindowList::copies() const {
    std::lock_guard lock(mutex_);
    return copies_;
}

std::optional<std::vector<WindowDescription>> SimulatedWindowList::onScreenWindows() {
    std::lock_guard lock(mutex_);
    // Counted even when the list is absent, so failed requests show up too.
    ++copies_;
    return windows_;
}

}  // namespace qv::ax
