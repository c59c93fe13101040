#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace qv {

class HostClock;

// What the MIDI input hears from the DAW, as four events.
struct MidiEvents {
    // A locate target, time code seconds.
    std::function<void(double seconds)> onLocate;
    // Published rate, time code in seconds, host time (ns) that time code belongs to.
    std::function<void(double rate, double seconds, uint64_t hostNs)> onRateUpdate;
    // +1 fast forward, -1 rewind.
    std::function<void(int direction)> onWind;
    // Stop, play or deferred play ended a wind.
    std::function<void()> onWindEnd;
};

// Decodes the MIDI byte stream of the DAW's Machine Control and Time Code port: MMC commands in
// universal real-time system-exclusive messages (any device identifier) and MTC quarter frames,
// with system real-time bytes interleaved anywhere. State carries over from one feed() to the
// next. Allocates nothing but the diagnostic lines, which are written only while diagnostic
// logging is on.
// Thread: one thread at a time (the MIDI input's); the events are called on it.
class MidiByteMachine {
public:
    // Longest system-exclusive message kept, 0xF0 and 0xF7 included; a longer one is dropped
    // (anyone on the machine can write to the port) and bytes are ignored until the next 0xF0.
    static constexpr size_t kMaxSysexBytes = 256;

    // `sessionPullDown` is asked each time time code becomes seconds; `clock` gives the host time
    // of each completed quarter-frame cycle.
    MidiByteMachine(MidiEvents events, const HostClock& clock,
                    std::function<bool()> sessionPullDown);

    void feed(std::span<const uint8_t> bytes);

private:
    void feedByte(uint8_t byte);
    void handleSysex(std::span<const uint8_t> message);
    void handleQuarterFrame(uint8_t data);
    double timecodeSeconds(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames,
                           int rateCode, bool pullDown) const;

    // immutable after construction
    MidiEvents events_;
    const HostClock& clock_;
    std::function<bool()> sessionPullDown_;

    // The message being collected; empty (size 0) when none is open.
    std::array<uint8_t, kMaxSysexBytes> sysex_{};
    size_t sysexSize_ = 0;
    std::array<uint8_t, 8> mtcPieces_{};
    bool pendingQuarterFrame_ = false;
    std::optional<uint64_t> lastCycleHostNs_;
    std::optional<double> lastCycleSeconds_;
    double rateEstimate_ = 1.0;
};

}  // namespace qv
