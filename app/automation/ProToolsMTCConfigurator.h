#pragma once

#include "app/automation/ConfigError.h"

namespace qv::automation {

// The MIDI Time Code generator set-up of Pro Tools: makes Pro Tools generate MTC to this
// application's MIDI port and arms it from the Edit window, driving it through a SetupToolkit.
// Its set-up errors are ConfigError.
class ProToolsMTCConfigurator {
public:
    using ConfigError = automation::ConfigError;
};

}  // namespace qv::automation
