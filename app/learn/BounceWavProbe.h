#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// What the bounce file watch needs of a WAV file's header.
struct BounceWavShape {
    // Where the audio samples of the "data" chunk begin.
    int64_t dataOffset = 0;
    // Sample rate x channels x whole bytes per sample; 0 below 8 bits per sample.
    double bytesPerSecond = 0;
    bool operator==(const BounceWavShape&) const = default;
};

// Reads the header of a WAV file that may still be growing ("RIFF", "RF64" or "BW64" with
// "WAVE"): the chunks are walked as the envelope analysis walks them (walkWavChunks), within the
// first 8,192 bytes; the first "fmt " chunk gives the format, which must be one a bounce can have
// (implausibleWavFormat). No 64-bit size is read: the watch takes the amount written from the
// file's size.
// Thread: any; no state.
class BounceWavProbe {
public:
    static constexpr size_t kHeaderBytes = 8192;

    // Nothing when the file cannot be read, is not a regular file, or its header is not (yet)
    // complete and valid.
    static std::optional<BounceWavShape> probe(const std::string& path);
    // The same over the first bytes of a file (only the first kHeaderBytes are looked at).
    static std::optional<BounceWavShape> probeBytes(std::string_view head);
};

}  // namespace qv
