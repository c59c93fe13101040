#pragma once

#include "app/automation/ConfigError.h"

namespace qv::automation {

// The Machine Control set-up of Pro Tools: makes Pro Tools send MIDI Machine Control to this
// application's MIDI port through its own Preferences and Peripherals windows, driving it
// through a SetupToolkit. Its set-up errors are ConfigError.
class ProToolsMIDIConfigurator {
public:
    using ConfigError = automation::ConfigError;
};

}  // namespace qv::automation
