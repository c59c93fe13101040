#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/DecodedFrame.h"

namespace qv {

// The bounded list of decoded frames of one movie, oldest first, between the decode pump that
// fills it and the outputs that pick frames by media time.
//
// Frames must be appended in ascending presentation time (the pump appends in decoding order
// and flushes before every seek); the ring neither sorts nor drops duplicates. A frame handed
// out carries its own buffer reference, so it stays usable after the ring drops it.
//
// Thread: any. Every operation takes the ring's lock for its whole duration and calls nothing
// outside the ring while holding it; dropping frames may return buffers to their pool, whose
// lock is a leaf. Lookups allocate nothing.
class FrameRingBuffer {
public:
    // A frame whose time is up to this much after the asked time counts as due.
    static constexpr double kLookupToleranceSeconds = 0.0005;

    // Capacities below 2 are raised to 2.
    explicit FrameRingBuffer(int capacity);

    // Adds the frame at the end, then drops the oldest frames beyond the capacity.
    void append(DecodedFrame frame);
    // Removes every frame (the storage is kept for reuse).
    void flush();

    // The newest frame not later than t + 0.5 ms; the oldest frame when t is at or before it;
    // the newest frame when t is past the end; empty for an empty ring.
    std::optional<DecodedFrame> frame(double mediaSeconds) const;

    struct FrameAndLatest {
        std::optional<DecodedFrame> frame;
        std::optional<double> latestSeconds;
    };
    // The lookup and the newest frame's time, from one instant.
    FrameAndLatest frameAndLatest(double mediaSeconds) const;

    // Drops the frames older than the one on screen at playhead − margin. The newest frame at or
    // before that cut stays, with everything after it; a ring of fewer than 2 frames is kept.
    void pruneBefore(double playheadSeconds, double keepMarginSeconds);

    std::optional<double> earliestSeconds() const;
    std::optional<double> latestSeconds() const;
    int count() const;
    int capacity() const noexcept { return capacity_; }

private:
    // Requires mutex_.
    std::optional<DecodedFrame> frameLocked(double mediaSeconds) const;

    const int capacity_;  // immutable after construction

    mutable std::mutex mutex_;
    std::vector<DecodedFrame> frames_;  // guarded by mutex_
};

}  // namespace qv
