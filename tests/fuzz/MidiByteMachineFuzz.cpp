// The MIDI byte machine on arbitrary bytes: nothing it hands on is out of range, a message
// longer than the system-exclusive cap never becomes an event, and how the stream is cut into
// packets changes nothing.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/link/MidiByteMachine.h"
#include "engine/base/HostClock.h"

namespace {

class StepClock final : public qv::HostClock {
public:
    int64_t nowNs() const override { return nowNs_; }
    void advance(int64_t ns) { nowNs_ += ns; }

private:
    int64_t nowNs_ = 1'000'000'000;
};

struct Recorder {
    std::vector<std::string> events;

    qv::MidiEvents callbacks() {
        qv::MidiEvents e;
        e.onLocate = [this](double seconds) {
            // Hours up to 31, minutes and seconds up to 63: well within a day and a half.
            if (!std::isfinite(seconds) || seconds < 0 || seconds > 200'000) __builtin_trap();
            events.push_back("L" + std::to_string(seconds));
        };
        e.onRateUpdate = [this](double rate, double seconds, uint64_t hostNs) {
            if (!(rate >= 0 && rate <= 4.0) || !std::isfinite(seconds)) __builtin_trap();
            events.push_back("R" + std::to_string(rate) + "@" + std::to_string(hostNs));
        };
        e.onWind = [this](int direction) {
            if (direction != 1 && direction != -1) __builtin_trap();
            events.push_back(direction > 0 ? "F" : "B");
        };
        e.onWindEnd = [this] { events.push_back("E"); };
        return e;
    }
};

// Longest run of bytes from an 0xF0 to the next 0xF7 that no other 0xF0 interrupts, real-time
// bytes and quarter frames left out: an upper bound on what the machine may accept.
bool hasAcceptableMessage(std::span<const uint8_t> bytes) {
    size_t open = 0;
    bool pendingQuarterFrame = false;
    for (const uint8_t b : bytes) {
        if (b >= 0xF8) continue;
        if (pendingQuarterFrame) {
            pendingQuarterFrame = false;
            continue;
        }
        if (b == 0xF0) {
            open = 1;
        } else if (b == 0xF1) {
            pendingQuarterFrame = true;
        } else if (open > 0) {
            ++open;
            if (b == 0xF7) {
                if (open <= qv::MidiByteMachine::kMaxSysexBytes) return true;
                open = 0;
            }
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first byte picks the packet size, the second the time between packets; the rest is
    // the stream.
    const size_t packetBytes = 1 + data[0] % 32;
    const int64_t stepNs = int64_t(data[1]) * 1'000'000;
    const std::span<const uint8_t> stream(data + 2, size - 2);

    StepClock chunkedClock;
    StepClock byteClock;
    Recorder chunked;
    Recorder byByte;
    qv::MidiByteMachine a(chunked.callbacks(), chunkedClock, [] { return false; });
    qv::MidiByteMachine b(byByte.callbacks(), byteClock, [] { return false; });
    for (size_t at = 0; at < stream.size(); at += packetBytes) {
        const auto packet = stream.subspan(at, std::min(packetBytes, stream.size() - at));
        a.feed(packet);
        for (const uint8_t byte : packet) b.feed(std::span<const uint8_t>(&byte, 1));
        chunkedClock.advance(stepNs);
        byteClock.advance(stepNs);
    }
    if (chunked.events != byByte.events) __builtin_trap();

    // Machine Control events come only from a message within the cap.
    size_t commands = 0;
    for (const std::string& event : chunked.events) commands += event[0] != 'R';
    if (commands > 0 && !hasAcceptableMessage(stream)) __builtin_trap();
    return 0;
}
