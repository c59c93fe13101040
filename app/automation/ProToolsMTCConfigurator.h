#pragma once

#include "app/automation/ConfigError.h"

namespace qv::automation {

// The MIDI Time Code generator set-up of Pro Tools: makes Pro Tools generate MTC to this
// application's MIDI port and arms it from the Edit window. Its flow is not here yet; it will
// drive Pro Tools through a SetupToolkit.
class ProToolsMTCConfigurator {
public:
    using ConfigError = automation::ConfigError;
};

}  // namespace qv::automation
