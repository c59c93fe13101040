#pragma once

// How the waveform card's reports of its swap line combine into the console's swapLineY: each
// report that is not 0 replaces the value so far and a 0 leaves it, so the last non-zero report
// wins and the value is 0 only while every report was 0.
// Thread: any (pure).

namespace qv::ui {

struct SwapLineKey {
    static constexpr double defaultValue = 0.0;

    static constexpr double reduce(double value, double next) { return next != 0.0 ? next : value; }
};

}  // namespace qv::ui
