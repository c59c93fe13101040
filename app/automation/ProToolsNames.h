#pragma once

// What both Pro Tools set-ups name and do alike.

#include <string>
#include <vector>

#include "app/automation/SetupToolkit.h"
#include "app/link/MMCListener.h"
#include "engine/base/MainExecutorAwait.h"

namespace qv::automation {

// The application's MIDI port, as Pro Tools lists it.
inline const std::string kProToolsPort = MMCListener::kPortName;
// Where Pro Tools' MIDI port pop-ups list it.
inline std::vector<std::string> portPath() { return {"Predefined", kProToolsPort}; }
inline const std::string kPeripherals = "Peripherals";

// A wait on the main executor that the run's stop ends early.
inline MainExecutorWait pause(const SetupToolkit& toolkit, int64_t delayNs) {
    return waitFor(toolkit.services().main, delayNs, toolkit.stopToken());
}

}  // namespace qv::automation
