#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

#include <QCoro/QCoroTask>

#include "app/automation/ConfigError.h"
#include "app/automation/SetupOutcome.h"
#include "app/automation/SetupRunFrame.h"

namespace qv::automation {

// The Machine Control set-up of Pro Tools: inside the run frame, opens Setup > Preferences...,
// ticks "Audio During Fast Forward/Rewind", "Machine Chases Memory Location" and "Machine
// Follows Edit Insertion/Scrub", sets the non-linear devices pop-up to cue, closes with OK; then
// opens Setup > Peripherals..., enables the MIDI Machine Control master with this application's
// MIDI port ("Quorvelle Pro" under "Predefined") and closes with OK. A check box is pressed only
// when it reads off. Nothing is rolled back after a failure.
//
// The Preferences flow writes French progress marks through the logs' diagnostic mark sink.
// Only the Getting Started window's Machine Control row runs it.
// Thread: main.
class ProToolsMIDIConfigurator {
public:
    using ConfigError = automation::ConfigError;

    static constexpr int64_t kAfterMenuNs = 500 * kNsPerMs;
    static constexpr int64_t kAfterTabNs = 300 * kNsPerMs;
    static constexpr int64_t kAfterPreferencesOkNs = 400 * kNsPerMs;
    static constexpr int64_t kAfterPeripheralsOkNs = 300 * kNsPerMs;

    explicit ProToolsMIDIConfigurator(SetupEnvironment environment)
        : environment_(std::move(environment)) {}

    // Done, failed with the ConfigError the user is shown, or cancelled when `stop` ended one
    // of its waits. The configurator must outlive the task.
    QCoro::Task<SetupOutcome> configure(std::stop_token stop = {});

private:
    static QCoro::Task<SetupOutcome> configurePreferences(SetupToolkit& toolkit,
                                                          ax::Element application);
    static QCoro::Task<SetupOutcome> configurePeripherals(SetupToolkit& toolkit,
                                                          ax::Element application);

    SetupEnvironment environment_;
};

}  // namespace qv::automation
