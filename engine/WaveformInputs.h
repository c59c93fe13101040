#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace qv {

// The amplitudes of one band across the band's width for one frame. Value i stands at the band
// fraction firstOffsetFraction + i * stepFraction (0 = the band's left edge).
struct WaveformWindow {
    std::vector<float> values;  // oldest first, nominally 0 ... 1
    float firstOffsetFraction = 0.0f;
    float stepFraction = 0.0f;

    // n = max(count, 1) copies of value, each at the centre of one of n equal columns.
    static WaveformWindow uniform(float value, int count);
};

// One band's sample store as the tile renderer sees it. Both functions may be called on any
// compositing thread while the store is written; the store keeps each call consistent.
struct WaveformTileSource {
    // Absent when the band has no real samples; otherwise a counter that changes whenever the
    // samples (or anything that changes their values) change.
    std::function<std::optional<int64_t>()> generation;
    // The amplitudes at start + k * step for k = 0 ... count - 1, in seconds.
    std::function<std::vector<float>(double startSeconds, double stepSeconds, int count)> slice;
};

// What the tile renderer draws for one frame.
struct WaveformTileContext {
    double centerSeconds = 0.0;  // the time under the playhead
    double spanSeconds = 0.0;    // the time across the band's whole extent
    WaveformTileSource source;
};

}  // namespace qv
