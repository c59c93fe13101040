#pragma once

#include "app/automation/ConfigError.h"

namespace qv::automation {

// The Machine Control set-up of Pro Tools: makes Pro Tools send MIDI Machine Control to this
// application's MIDI port through its own Preferences and Peripherals windows. Its flow is not
// here yet; it will drive Pro Tools through a SetupToolkit.
class ProToolsMIDIConfigurator {
public:
    using ConfigError = automation::ConfigError;
};

}  // namespace qv::automation
