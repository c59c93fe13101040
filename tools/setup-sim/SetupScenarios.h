#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/protools-sim/ProToolsSetupContents.h"

namespace qv::sim {

enum class SetupKind { machineControl, mtcGenerator };

// One named situation a set-up meets: the simulated Pro Tools' contents and what surrounds the
// run. The set-up tests and setup-sim share the list.
struct SetupScenario {
    std::string name;
    SetupKind kind = SetupKind::machineControl;
    std::string summary;
    SetupContentsSpec proTools;
    bool trusted = true;
    bool proToolsRunning = true;
    // The run's stop is requested this long after the run starts.
    std::optional<int64_t> stopAfterNs = std::nullopt;
};

const std::vector<SetupScenario>& setupScenarios();
const SetupScenario* findSetupScenario(std::string_view name);
std::string_view setupKindName(SetupKind kind);

}  // namespace qv::sim
