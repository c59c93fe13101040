#pragma once

#include "engine/FrameDecoding.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/Result.h"

#include <memory>
#include <string>

namespace qv {

// Picks the decoder for a movie: the platform decoder when it opens the file and decodes a first
// frame from it, else the FFmpeg decoder. Writes nothing to any log.
// Thread: any (holds nothing between calls).
struct DecoderFactory {
    // A platform decoder comes back sought to zero with its first frame already read; a
    // consumer that wants the first frame seeks before its first read. When neither decoder
    // can be used, the FFmpeg decoder's error (the platform decoder's is never reported).
    static Result<std::shared_ptr<FrameDecoding>> open(
        const std::string& path, const EngineSettings& settings = EngineSettings::current());
};

}  // namespace qv
