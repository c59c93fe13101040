#pragma once

#include "engine/MediaTime.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qv::media {

// Where one compressed sample lies in its file, with its time relative to the track's start.
// The container's index gives decode times; for the intra-frame codecs that cursors serve, a
// sample is shown at its decode time.
struct SampleEntry {
    int64_t position = 0;
    int size = 0;
    MediaTime time;
    bool keyFrame = false;
};

// A track's samples in decode order, copied from the container's index at opening.
struct SampleIndex {
    std::vector<SampleEntry> entries;
};

// A position in a track's samples that steps in decode order.
// Thread: one thread at a time (a value over an immutable index).
class SampleCursor {
public:
    SampleCursor(std::shared_ptr<const SampleIndex> index, size_t position)
        : index_(std::move(index)), position_(position) {}

    const SampleEntry& sample() const { return index_->entries[position_]; }
    MediaTime presentationTime() const { return sample().time; }

    // Moves `count` samples forward in decode order, stopping at the last sample; answers how
    // many samples it moved (0 at the last sample).
    int64_t stepInDecodeOrder(int64_t count);

private:
    std::shared_ptr<const SampleIndex> index_;
    size_t position_;
};

}  // namespace qv::media
