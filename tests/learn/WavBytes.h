#pragma once

// WAV files made in memory for the learn's tests, seeds and benchmark: RIFF, RF64 and BW64
// containers, PCM from 8 to 32 bits, 32- and 64-bit float, WAVE_FORMAT_EXTENSIBLE, extra chunks
// before the data and the data chunk's place.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace qv::test {

struct WavSpec {
    enum class Container { riff, rf64, bw64 };
    int64_t sampleRate = 48000;
    int channels = 1;
    int bits = 16;
    bool isFloat = false;
    bool extensible = false;
    Container container = Container::riff;
    // Chunks written between "fmt " and "data" (odd sizes get their pad byte).
    std::vector<std::pair<std::string, std::string>> extraChunks = {};
    // Writes "data" before "fmt ".
    bool dataFirst = false;
};

inline void putLe(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// One sample in -1...1 (beyond for float files) as the sample format encodes it.
inline void putSample(std::string& out, const WavSpec& spec, double value) {
    if (spec.isFloat) {
        if (spec.bits == 64) {
            uint64_t raw = 0;
            std::memcpy(&raw, &value, 8);
            putLe(out, raw, 8);
        } else {
            const float f = static_cast<float>(value);
            uint32_t raw = 0;
            std::memcpy(&raw, &f, 4);
            putLe(out, raw, 4);
        }
        return;
    }
    const double clamped = std::clamp(value, -1.0, 1.0);
    if (spec.bits == 8) {  // unsigned, 128 is silence
        putLe(out, static_cast<uint64_t>(std::lround(128 + clamped * 127)), 1);
        return;
    }
    const int64_t full = (int64_t{1} << (spec.bits - 1)) - 1;
    const int64_t v = std::llround(clamped * static_cast<double>(full));
    putLe(out, static_cast<uint64_t>(v), spec.bits / 8);
}

inline std::string chunk(const std::string& id, const std::string& body, uint32_t size) {
    std::string out = id;
    putLe(out, size, 4);
    out += body;
    if (body.size() % 2 == 1) out += '\0';
    return out;
}

inline std::string fmtBody(const WavSpec& spec) {
    const int blockAlign = spec.channels * spec.bits / 8;
    const uint16_t tag = spec.isFloat ? 3 : 1;
    std::string body;
    putLe(body, spec.extensible ? 0xFFFE : tag, 2);
    putLe(body, static_cast<uint64_t>(spec.channels), 2);
    putLe(body, static_cast<uint64_t>(spec.sampleRate), 4);
    putLe(body, static_cast<uint64_t>(spec.sampleRate * blockAlign), 4);
    putLe(body, static_cast<uint64_t>(blockAlign), 2);
    putLe(body, static_cast<uint64_t>(spec.bits), 2);
    if (spec.extensible) {
        putLe(body, 22, 2);
        putLe(body, static_cast<uint64_t>(spec.bits), 2);  // valid bits
        putLe(body, spec.channels == 2 ? 3 : 0, 4);        // channel mask
        putLe(body, tag, 2);                               // sub-format GUID
        body += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    return body;
}

// The header up to and including the data chunk's header, for `dataBytes` of audio.
inline std::string wavHeader(const WavSpec& spec, uint64_t dataBytes) {
    const bool big = spec.container != WavSpec::Container::riff;
    const std::string fmt =
        chunk("fmt ", fmtBody(spec), static_cast<uint32_t>(fmtBody(spec).size()));
    std::string extras;
    for (const auto& [id, body] : spec.extraChunks)
        extras += chunk(id, body, static_cast<uint32_t>(body.size()));
    std::string dataHeader = "data";
    putLe(dataHeader, big ? 0xFFFFFFFFu : static_cast<uint32_t>(dataBytes), 4);
    const uint64_t pad = dataBytes % 2;
    std::string afterWave;
    if (big) {
        std::string ds64;
        const uint64_t riffSize = 4 + 36 + fmt.size() + extras.size() + 8 + dataBytes + pad;
        putLe(ds64, riffSize, 8);
        putLe(ds64, dataBytes, 8);
        putLe(ds64, dataBytes / std::max(1, spec.channels * spec.bits / 8), 8);
        putLe(ds64, 0, 4);
        afterWave = chunk("ds64", ds64, 28);
    }
    if (spec.dataFirst) afterWave += chunk("data", "", 0);  // an empty data chunk first
    afterWave += fmt + extras + dataHeader;
    std::string out = spec.container == WavSpec::Container::riff   ? "RIFF"
                      : spec.container == WavSpec::Container::rf64 ? "RF64"
                                                                   : "BW64";
    putLe(out, big ? 0xFFFFFFFFu : static_cast<uint32_t>(4 + afterWave.size() + dataBytes + pad),
          4);
    out += "WAVE" + afterWave;
    return out;
}

// A whole file of `frames` frames; `sample(frame, channel)` gives each value.
inline std::string wavBytes(const WavSpec& spec, int64_t frames,
                            const std::function<double(int64_t, int)>& sample) {
    const uint64_t dataBytes = static_cast<uint64_t>(frames) * spec.channels * (spec.bits / 8);
    std::string out = wavHeader(spec, dataBytes);
    out.reserve(out.size() + dataBytes + 1);
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < spec.channels; ++c) putSample(out, spec, sample(f, c));
    if (dataBytes % 2 == 1) out += '\0';
    return out;
}

}  // namespace qv::test
