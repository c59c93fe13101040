#include "engine/DecoderFactory.h"

#include "engine/FFmpegDecoder.h"
#include "engine/VideoDecoder.h"

namespace qv {

Result<std::shared_ptr<FrameDecoding>> DecoderFactory::open(const std::string& path,
                                                            const EngineSettings& settings) {
    if (auto platform = VideoDecoder::open(path)) {
        std::shared_ptr<VideoDecoder> decoder = std::move(platform).value();
        // Closing a refused decoder releases its decompression session.
        if (probeDecodesFrame(*decoder)) return std::shared_ptr<FrameDecoding>(std::move(decoder));
    }
    auto fallback = FFmpegDecoder::open(path, settings);
    if (!fallback) return fallback.error();
    return std::shared_ptr<FrameDecoding>(std::move(fallback).value());
}

}  // namespace qv
