#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/link/MidiByteMachine.h"
#include "engine/base/NumberText.h"

namespace qv::test {

using Bytes = std::vector<uint8_t>;

// MMC command to all devices: F0 7F 7F 06 <command> F7.
inline Bytes mmc(uint8_t command) { return {0xF0, 0x7F, 0x7F, 0x06, command, 0xF7}; }

// MMC LOCATE TARGET; the hours byte carries the rate code in bits 5 and 6
// (0: 24, 1: 25, 2: 30 drop-frame, 3: 30).
inline Bytes locate(int rateCode, uint8_t hh, uint8_t mm, uint8_t ss, uint8_t ff,
                    uint8_t subFrames = 0) {
    const auto hours = uint8_t((rateCode << 5) | hh);
    return {0xF0, 0x7F, 0x7F, 0x06, 0x44, 0x06, 0x01, hours, mm, ss, ff, subFrames, 0xF7};
}

// One quarter-frame data byte: piece in the high nibble, value in the low one.
inline uint8_t piece(int index, int nibble) { return uint8_t((index << 4) | (nibble & 0x0F)); }

// The eight quarter frames (F1 and a data byte each) of one time code, pieces 0 to 7.
inline std::vector<Bytes> quarterFrames(int rateCode, int hh, int mm, int ss, int ff) {
    const int values[8] = {ff & 0xF, ff >> 4, ss & 0xF, ss >> 4,
                           mm & 0xF, mm >> 4, hh & 0xF, (hh >> 4) | (rateCode << 1)};
    std::vector<Bytes> frames;
    for (int i = 0; i < 8; ++i) frames.push_back({0xF1, piece(i, values[i])});
    return frames;
}

// The events of a byte machine, one line each: "locate 3600.0", "rate 1.0 t 2.0 at <ns>",
// "wind 1", "wind -1", "windEnd".
struct EventLog {
    std::vector<std::string> lines;
    std::vector<double> locates;

    MidiEvents events() {
        MidiEvents e;
        e.onLocate = [this](double seconds) {
            locates.push_back(seconds);
            lines.push_back("locate " + numberText(seconds));
        };
        e.onRateUpdate = [this](double rate, double seconds, uint64_t hostNs) {
            lines.push_back("rate " + numberText(rate) + " t " + numberText(seconds) + " at " +
                            std::to_string(hostNs));
        };
        e.onWind = [this](int direction) { lines.push_back("wind " + std::to_string(direction)); };
        e.onWindEnd = [this] { lines.push_back("windEnd"); };
        return e;
    }
};

}  // namespace qv::test
