#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "engine/base/Result.h"

namespace qv {

// A MIDI input port that other programs on the machine write to.
// Thread: open() and destruction on one thread; the handler runs on the input's own thread.
class MidiInput {
public:
    // The bytes of one or more whole MIDI messages (a long system-exclusive message may come in
    // several pieces), in arrival order.
    using BytesHandler = std::function<void(std::span<const uint8_t> bytes)>;

    // Once destruction returns, the handler is never called again.
    virtual ~MidiInput() = default;

    // Creates the client `clientName` with one writable port `portName` and hands what arrives
    // there to `onBytes`. Called at most once.
    virtual Result<void> open(const std::string& clientName, const std::string& portName,
                              BytesHandler onBytes) = 0;
};

}  // namespace qv
