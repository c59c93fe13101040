// The bounce file watch's WAV header probe on any bytes: never reads past what it was given,
// answers only from the first 8,192 bytes, and gives a data offset inside them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/learn/BounceWavProbe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto shape = qv::BounceWavProbe::probeBytes(bytes);
    if (shape) {
        if (shape->dataOffset < 20 ||
            shape->dataOffset > static_cast<int64_t>(qv::BounceWavProbe::kHeaderBytes))
            __builtin_trap();
        if (shape->dataOffset > static_cast<int64_t>(size)) __builtin_trap();
        if (!(shape->bytesPerSecond >= 0)) __builtin_trap();
        const std::string_view magic = bytes.substr(0, 4);
        if (magic != "RIFF" && magic != "RF64" && magic != "BW64") __builtin_trap();
    }
    // Bytes past the header never change the answer.
    if (size >= qv::BounceWavProbe::kHeaderBytes) {
        std::string longer(bytes);
        longer += "data\xff\xff\xff\xff";
        if (qv::BounceWavProbe::probeBytes(longer) != shape) __builtin_trap();
    }
    return 0;
}
