#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "app/link/MidiByteMachine.h"

namespace qv {

class HostClock;
class MidiInput;

// The application's MIDI input: Machine Control commands and MIDI Time Code from the DAW,
// turned into four events. The model creates one, last in its constructor, and keeps it for
// its lifetime. Construction never fails: without a MIDI port the listener stays silent.
// Thread: constructed and destroyed on the main thread; the callbacks run on the MIDI input
// thread; sessionPullDown is shared under its own lock.
class MMCListener {
public:
    using Callbacks = MidiEvents;

    static constexpr char kClientName[] = "QuorvelleProMMC";
    static constexpr char kPortName[] = "Quorvelle Pro";

    // Listens on the ALSA sequencer port "Quorvelle Pro" of the client "QuorvelleProMMC".
    explicit MMCListener(Callbacks callbacks);
    // Listens on `input`; quarter-frame cycles are stamped with `clock`, which must outlive
    // the listener.
    MMCListener(Callbacks callbacks, std::unique_ptr<MidiInput> input, const HostClock& clock);
    ~MMCListener();
    MMCListener(const MMCListener&) = delete;
    MMCListener& operator=(const MMCListener&) = delete;

    // Pull-down of the session's timecode convention: time code rates × 1000/1001 when true.
    void setSessionPullDown(bool pullDown);
    bool sessionPullDown() const;

    // Whether the input port exists.
    bool hasPort() const { return input_ != nullptr; }
    // Says in the synchronisation log why there is no port (nothing when there is one). The
    // application says it once, after its launch has started the log afresh: the listener is
    // made before that.
    void noteMissingPort() const;

private:
    mutable std::mutex pullDownMutex_;
    bool sessionPullDown_ = false;  // guarded by pullDownMutex_

    // The MIDI input thread's; outlives the input, whose thread feeds it.
    std::unique_ptr<MidiByteMachine> machine_;
    // Empty when the port could not be opened.
    std::unique_ptr<MidiInput> input_;
    // Why the port could not be opened; empty when it was. Immutable after construction.
    std::string missingPortNote_;
};

}  // namespace qv
