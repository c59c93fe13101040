#pragma once

// The chunk list of a WAV file, walked the same way for both readers of a bounce: the file
// watch's header probe and the envelope analysis. So both see the same format and data chunk.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/Result.h"

namespace qv {

// What the walk found: "RIFF", or "RF64" and "BW64" (the same layout under two names, the
// 64-bit data size in "ds64"), then "WAVE"; the first "fmt " chunk and the first "data" chunk
// after it, as libsndfile takes them. Offsets are those of the chunks' bodies.
struct WavChunks {
    bool is64 = false;
    uint32_t riffSize = 0;
    std::optional<uint64_t> ds64DataSize;
    int64_t fmtOffset = 0;
    uint32_t fmtSize = 0;
    int64_t dataOffset = 0;
    uint32_t dataSize = 0;
};

// The fields of a "fmt " chunk that say how much audio a second is.
struct WavFormat {
    int64_t channels = 0;
    int64_t sampleRate = 0;
    int64_t bitsPerSample = 0;
    bool operator==(const WavFormat&) const = default;
};

// No bounce has more channels or a higher rate than these.
inline constexpr int64_t kMaxWavChannels = 64;
inline constexpr int64_t kMaxWavSampleRate = 768000;
// No sample format has more bits than 64-bit float.
inline constexpr int64_t kMaxWavBitsPerSample = 64;
// A "fmt " chunk shorter than the first or longer than the second is not a sample format.
inline constexpr uint32_t kMinWavFmtBytes = 16;
inline constexpr uint32_t kMaxWavFmtBytes = 1024;

// Reads exactly `count` bytes at `offset` into `out`; false when they are not all there or the
// read failed.
using WavReadExactly = std::function<bool(int64_t offset, void* out, int64_t count)>;

// Error::code of a failed walk.
enum class WavWalkFailure : int {
    // Not "RIFF", "RF64" or "BW64" with "WAVE": Error::message is a French detail for the log.
    notWav = 1,
    // Bytes within the file could not be read: a French detail for the log.
    readFailed = 2,
    // A WAV file whose chunk list gives no samples to read (no "fmt " or "data" chunk, one cut
    // short or out of order): Error::message is the sentence the user reads of what is wrong.
    malformed = 3,
};

// Walks the chunks of a file of `length` bytes from byte 12, pad bytes included, up to the first
// "data" chunk.
// Thread: any; no state.
Result<WavChunks> walkWavChunks(int64_t length, const WavReadExactly& read);

// The channel count, rate and bits per sample of a "fmt " chunk's body (kMinWavFmtBytes at
// least).
WavFormat wavFormatOf(std::string_view fmtBody);

// What is wrong with a format no bounce has, in a sentence for the user ("The file's header
// claims 0 channels at 48000 Hz.", "... 0 bits per sample."); nothing for a plausible one.
std::optional<std::string> implausibleWavFormat(const WavFormat& format);

}  // namespace qv
