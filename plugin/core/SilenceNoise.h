#pragma once

// Noise at a very low level added to silent blocks, so that hosts which sleep on silence keep
// the insert (and the transport reports) running. Triangular noise with peak `level`.
// Thread: audio (real-time: no lock, no allocation).

#include <cstdint>

namespace quorvelle {

constexpr uint32_t kNoiseSeedInitial = 0x9e3779b9u;

// One xorshift draw.
inline uint32_t nextNoiseDraw(uint32_t& x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// Adds the noise to every sample, sample index first, channel second (so the draws interleave
// like the samples of a frame). Returns false and leaves everything alone when the block is not
// quieter than `level` or has no sample or no channel.
bool addNoiseIfQuiet(float* const* channels, int numChannels, int numSamples, float blockPeak,
                     float level, uint32_t& seed);

}  // namespace quorvelle
