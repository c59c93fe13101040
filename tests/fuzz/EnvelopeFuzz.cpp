// The envelope reader on any file held in memory (libsndfile through virtual I/O): a result or
// a failure, never a crash; every value within 0...1; and a BW64 file reads exactly as the same
// bytes under RF64.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/learn/BouncedWaveformAnalyzer.h"

namespace {

using qv::BouncedWaveformAnalyzer;

void checkResult(const qv::Result<std::vector<float>>& result) {
    if (result.ok()) {
        if (result.value().empty()) __builtin_trap();
        for (float value : result.value()) {
            if (!(value >= 0.0f && value <= 1.0f)) __builtin_trap();
        }
        return;
    }
    const auto failure = BouncedWaveformAnalyzer::failureOf(result.error());
    if (failure != BouncedWaveformAnalyzer::Failure::unreadable &&
        failure != BouncedWaveformAnalyzer::Failure::empty &&
        failure != BouncedWaveformAnalyzer::Failure::badFormat)
        __builtin_trap();
    // A header no bounce has is always said.
    if (failure == BouncedWaveformAnalyzer::Failure::badFormat && result.error().message.empty())
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto result = BouncedWaveformAnalyzer::envelopeOfBytes(bytes);
    checkResult(result);
    if (bytes.starts_with("RF64")) {
        std::string renamed(bytes);
        renamed.replace(0, 4, "BW64");
        const auto bw64 = BouncedWaveformAnalyzer::envelopeOfBytes(renamed);
        if (bw64.ok() != result.ok()) __builtin_trap();
        if (result.ok() && bw64.value() != result.value()) __builtin_trap();
    }
    return 0;
}
