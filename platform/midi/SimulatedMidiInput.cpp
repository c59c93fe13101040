/*
 * Stores the handler given to open() and calls it directly from send().
 */
#include "platform/midi/SimulatedMidiInput.h"

namespace qv {

SimulatedMidiInput::SimulatedMidiInput(std::optional<Error> refusal)
    : refusal_(std::move(refusal)) {}

Result<void> SimulatedMidiInput::open(const std::string& clientName, const std::string& portName,
                                      BytesHandler onBytes) {
    // A refusal returns before anything is stored, so isOpen() stays false and send() does
    // nothing.
    if (refusal_) return *refusal_;
    clientName_ = clientName;
    portName_ = portName;
    onBytes_ = std::move(onBytes);
    return {};
}

void SimulatedMidiInput::send(std::span<const uint8_t> bytes) const {
    if (onBytes_) onBytes_(bytes);
}

}  // namespace qv
