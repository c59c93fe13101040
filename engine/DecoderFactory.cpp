#include "engine/DecoderFactory.h"

#include "engine/FFmpegDecoder.h"
#include "engine/VideoDecoder.h"

namespace qv {

Result<std::shared_ptr<FrameDecoding>> DecoderFactory::open(
    const std::string& path, const EngineSettings& settings,
    const std::shared_ptr<const std::atomic<bool>>& cancelled) {
    const auto given = [&] { return cancelled && cancelled->load(); };
    if (auto platform = VideoDecoder::open(path, cancelled.get()); platform && !given()) {
        std::shared_ptr<VideoDecoder> decoder = std::move(platform).value();
        // Closing a refused decoder releases its decompression session.
        if (probeDecodesFrame(*decoder)) return std::shared_ptr<FrameDecoding>(std::move(decoder));
    }
    if (given()) return FFmpegDecoderError::openFailed("opening cancelled");
    auto fallback = FFmpegDecoder::open(path, settings, cancelled);
    if (!fallback) return fallback.error();
    // The fallback passes the same check: a movie neither decoder shows a picture of is an
    // error, not a reel that stays black.
    std::shared_ptr<FFmpegDecoder> decoder = std::move(fallback).value();
    if (!probeDecodesFrame(*decoder)) return FFmpegDecoderError::noDecodableFrame(path);
    return std::shared_ptr<FrameDecoding>(std::move(decoder));
}

}  // namespace qv
