#pragma once

// Internal to the engine: public headers never include this.

#include "engine/PixelBuffer.h"
#include "engine/ffmpeg/FFmpegHandles.h"

namespace qv::ffmpeg {

// Converts decoded pictures of one size to 8-bit BGRA with the cheapest scaling mode (only the
// pixel format changes). BT.601 coefficients for BT.470BG and SMPTE 170M pictures, BT.709
// otherwise; the source range as the picture declares it, full range out. The conversion context
// is kept while the source pixel format stays the same. A picture is converted in horizontal
// slices on swscale's own threads (one per core), which the context keeps: a 10-bit 4:2:2
// picture takes longer to convert than to decode on slice threads, so a single thread would
// leave the decoder waiting on it. Destroying the converter ends those threads.
// Thread: one thread at a time.
class BgraConverter {
public:
    BgraConverter(int width, int height) : width_(width), height_(height) {}

    // Fills `destination` (at least width × height) from `picture`. False for a picture of
    // another size, a format swscale cannot convert or a failed conversion.
    bool convert(const AVFrame& picture, const PixelBuffer& destination);

private:
    bool prepare(const AVFrame& picture);

    int width_;
    int height_;
    SwsContextPtr context_;
    int lastSourceFormat_ = -999;  // no pixel format has this value
};

}  // namespace qv::ffmpeg
