/*
 * Draws two random numbers per sample from the caller's seed and adds their scaled sum to a quiet
 * block.
 */
#include "plugin/core/SilenceNoise.h"

namespace quorvelle {

bool addNoiseIfQuiet(float* const* channels, int numChannels, int numSamples, float blockPeak,
                     float level, uint32_t& seed) {
    // Negated so that a NaN peak also leaves the block alone.
    if (!(blockPeak < level) || numChannels < 1 || numSamples < 1) return false;
    constexpr float kUnit = 1.0f / 4294967296.0f;  // 2^-32
    uint32_t x = seed;
    for (int i = 0; i < numSamples; ++i) {
        for (int ch = 0; ch < numChannels; ++ch) {
            const float u1 = static_cast<float>(nextNoiseDraw(x)) * kUnit - 0.5f;
            const float u2 = static_cast<float>(nextNoiseDraw(x)) * kUnit - 0.5f;
            // Each term lies in -0.5 to 0.5, so the sum stays within plus or minus level.
            channels[ch][i] += (u1 + u2) * level;
        }
    }
    seed = x;
    return true;
}

}  // namespace quorvelle
