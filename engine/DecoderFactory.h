#pragma once

#include "engine/FrameDecoding.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/Result.h"

#include <atomic>
#include <memory>
#include <string>

namespace qv {

// Picks the decoder for a movie: the platform decoder when it opens the file and decodes a first
// frame from it, else the FFmpeg decoder when it does. Writes nothing to any log.
// Thread: any (holds nothing between calls).
struct DecoderFactory {
    // The decoder comes back sought to zero with its first frame already read; a consumer that
    // wants the first frame seeks before its first read. When the FFmpeg decoder cannot open the
    // file, its error (the platform decoder's is never reported); when it opens it but decodes
    // no frame either, FFmpegDecoderErrorCode::noDecodableFrame.
    // `cancelled`, once true, abandons the opening (its reads are interrupted); the error then
    // says so.
    static Result<std::shared_ptr<FrameDecoding>> open(
        const std::string& path, const EngineSettings& settings = EngineSettings::current(),
        const std::shared_ptr<const std::atomic<bool>>& cancelled = nullptr);
};

}  // namespace qv
