#pragma once

#include <optional>

#include "platform/midi/MidiInput.h"

namespace qv {

// A MIDI input driven by the test: send() hands bytes to the handler on the caller's thread.
// Refuses to open when given an error.
class SimulatedMidiInput final : public MidiInput {
public:
    explicit SimulatedMidiInput(std::optional<Error> refusal = std::nullopt);

    Result<void> open(const std::string& clientName, const std::string& portName,
                      BytesHandler onBytes) override;

    // Nothing happens unless the input is open.
    void send(std::span<const uint8_t> bytes) const;

    bool isOpen() const { return static_cast<bool>(onBytes_); }
    const std::string& clientName() const { return clientName_; }
    const std::string& portName() const { return portName_; }

private:
    std::optional<Error> refusal_;
    BytesHandler onBytes_;
    std::string clientName_;
    std::string portName_;
};

}  // namespace qv
