#pragma once

#include <string>

#include "engine/Uuid.h"

namespace qv {

// A newer version found by the version check; the console offers it.
struct AvailableUpdate {
    Uuid id;
    std::string latestVersion;
    std::string currentVersion;
    std::string downloadURL;

    bool operator==(const AvailableUpdate&) const = default;
};

}  // namespace qv
