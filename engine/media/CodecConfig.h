#pragma once

// Internal to the media layer.

#include "engine/ffmpeg/FFmpegHandles.h"
#include "engine/media/FormatDescription.h"

namespace qv::media {

struct CodecParametersDeleter {
    void operator()(AVCodecParameters* parameters) const { avcodec_parameters_free(&parameters); }
};

// The codec parameters of a track, copied from the container at opening, with the track's time
// base and first timestamp (sample times are relative to it).
struct CodecConfig {
    std::unique_ptr<AVCodecParameters, CodecParametersDeleter> parameters;
    AVRational timeBase{1, 1};
    int64_t startTimestamp = 0;
};

// A codec context opened for a track's samples, with the threading that decodes its codec
// fastest; empty with the codec's status on failure.
Result<ffmpeg::CodecContextPtr> openCodec(const CodecConfig& config);

}  // namespace qv::media
