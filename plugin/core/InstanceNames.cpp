/*
 * Hands out names unique among current holders from one mutex-guarded set: claim inserts and
 * release erases, so a released number can be claimed again, and numbering starts at 1 each time.
 */
#include "plugin/core/InstanceNames.h"

namespace quorvelle {

InstanceNames& InstanceNames::shared() {
    static InstanceNames names;
    return names;
}

std::string InstanceNames::claim(const std::string& preferred) {
    std::lock_guard lock(mutex_);
    if (!preferred.empty() && taken_.insert(preferred).second) return preferred;
    for (int number = 1;; ++number) {
        std::string name = kPrefix + std::to_string(number);
        if (taken_.insert(name).second) return name;
    }
}

void InstanceNames::release(const std::string& name) {
    std::lock_guard lock(mutex_);
    taken_.erase(name);
}

}  // namespace quorvelle
