/*
 * Feeds the bytes of a MIDI input to a decoding machine, which fires the callbacks on the input's
 * thread and asks back here, under a lock, for the pull-down setting. A failed open leaves just a
 * note to log later.
 */
#include "app/link/MMCListener.h"

#include "engine/base/DiagnosticLogs.h"
#include "engine/base/HostClock.h"
#include "platform/midi/AlsaSequencerInput.h"

namespace qv {

MMCListener::MMCListener(Callbacks callbacks)
    : MMCListener(std::move(callbacks), std::make_unique<AlsaSequencerInput>(),
                  HostClock::system()) {}

// The machine's query captures `this`, so the mutex and flag it reads are declared before machine_
// and outlive it.
MMCListener::MMCListener(Callbacks callbacks, std::unique_ptr<MidiInput> input,
                         const HostClock& clock)
    : machine_(std::make_unique<MidiByteMachine>(std::move(callbacks), clock,
                                                 [this] { return sessionPullDown(); })) {
    MidiByteMachine* machine = machine_.get();
    const auto opened =
        input->open(kClientName, kPortName, [machine](auto bytes) { machine->feed(bytes); });
    if (!opened) {
        missingPortNote_ = "MIDI: no port \"" + std::string(kPortName) + "\" (" +
                           opened.error().message + "); MMC and MTC are not received";
        // `input` is destroyed on return and input_ stays null, so hasPort() reports false.
        return;
    }
    input_ = std::move(input);
}

void MMCListener::noteMissingPort() const {
    if (!missingPortNote_.empty()) SyncDiagnosticLog::log(missingPortNote_);
}

MMCListener::~MMCListener() {
    // The input's thread stops before the machine it feeds goes.
    input_.reset();
}

// Takes effect at the next locate or completed quarter-frame cycle; times already reported are not
// recomputed.
void MMCListener::setSessionPullDown(bool pullDown) {
    std::lock_guard lock(pullDownMutex_);
    sessionPullDown_ = pullDown;
}

bool MMCListener::sessionPullDown() const {
    std::lock_guard lock(pullDownMutex_);
    return sessionPullDown_;
}

}  // namespace qv
