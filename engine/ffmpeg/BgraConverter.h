#pragma once

// Internal to the engine: public headers never include this.

#include "engine/PixelBuffer.h"
#include "engine/ffmpeg/FFmpegHandles.h"

namespace qv::ffmpeg {

// How many threads convert a picture: the caller's alone, or swscale's own, one per core.
enum class ConversionThreads { caller, perCore };

// One per core, unless the codec predicts pictures from earlier ones and decodes on frame
// threads: those go on with the next pictures while one is converted, and more threads would
// only compete with them. On slice threads the codec waits for the conversion, which for a 10-bit
// 4:2:2 picture takes longer than decoding; the frame threads of an intra-only codec (ProRes,
// DNxHR) decode such pictures faster than one thread converts them.
ConversionThreads conversionThreadsBeside(const AVCodecContext& codec);

// Converts decoded pictures of one size to 8-bit BGRA with the cheapest scaling mode (only the
// pixel format changes). BT.601 coefficients for BT.470BG and SMPTE 170M pictures, BT.709
// otherwise; the source range as the picture declares it, full range out. The conversion context
// is kept while the source pixel format stays the same. On ConversionThreads::perCore, swscale
// converts a picture in horizontal slices on threads of its own, which live with the context:
// destroying the converter ends them.
// Thread: one thread at a time.
class BgraConverter {
public:
    BgraConverter(int width, int height, ConversionThreads threads)
        : width_(width), height_(height), threads_(threads) {}

    // Fills `destination` (at least width × height) from `picture`. False for a picture of
    // another size, a format swscale cannot convert or a failed conversion.
    bool convert(const AVFrame& picture, const PixelBuffer& destination);

private:
    bool prepare(const AVFrame& picture);

    int width_;
    int height_;
    ConversionThreads threads_;
    SwsContextPtr context_;
    int lastSourceFormat_ = -999;  // no pixel format has this value
};

}  // namespace qv::ffmpeg
