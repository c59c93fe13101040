#pragma once

#include <memory>

#include "platform/midi/MidiInput.h"

namespace qv {

// The ALSA sequencer: a client with one port that any sequencer client may write to or
// subscribe to. A thread of its own reads the events and hands them on as MIDI bytes. Fails
// without opening anything where the machine has no sequencer device (/dev/snd/seq).
class AlsaSequencerInput final : public MidiInput {
public:
    AlsaSequencerInput();
    ~AlsaSequencerInput() override;
    AlsaSequencerInput(const AlsaSequencerInput&) = delete;
    AlsaSequencerInput& operator=(const AlsaSequencerInput&) = delete;

    Result<void> open(const std::string& clientName, const std::string& portName,
                      BytesHandler onBytes) override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace qv
