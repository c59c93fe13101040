/*
 * Stores a long run of samples as immutable chunks, so copies of a band share memory and a write
 * replaces only the chunks it touches. makeChunk() fixes a chunk's peak when it is built, and
 * peak() then compares one number per chunk.
 */
#include "app/model/SampleBand.h"

#include <algorithm>

namespace qv {

SampleBand::SampleBand(const std::vector<float>& samples) { write(0, samples); }

std::shared_ptr<const SampleBand::Chunk> SampleBand::makeChunk(std::vector<float> samples) {
    auto chunk = std::make_shared<Chunk>();
    // The peak starts at 0, so negative samples do not lower it, and a NaN fails the comparison.
    for (float sample : samples)
        if (sample > chunk->peak) chunk->peak = sample;
    chunk->samples = std::move(samples);
    return chunk;
}

void SampleBand::write(size_t first, const std::vector<float>& samples) {
    const size_t end = first + samples.size();
    if (end > size_) size_ = end;
    const size_t chunkCount = (size_ + kChunkSamples - 1) / kChunkSamples;
    if (chunks_.size() < chunkCount) chunks_.resize(chunkCount);
    // Each pass handles the part of the samples that falls in one chunk. Writing 10 samples at
    // 65530 puts 6 at the end of chunk 0, then 4 at the start of chunk 1.
    for (size_t at = first; at < end;) {
        const size_t index = at / kChunkSamples;
        const size_t offset = at % kChunkSamples;
        const size_t count = std::min(kChunkSamples - offset, end - at);
        // The chunk is shared with readers: a new one replaces it.
        std::vector<float> values = chunks_[index] ? chunks_[index]->samples : std::vector<float>();
        if (values.size() < offset + count) values.resize(offset + count, 0.0f);
        std::copy_n(samples.begin() + ptrdiff_t(at - first), count,
                    values.begin() + ptrdiff_t(offset));
        chunks_[index] = makeChunk(std::move(values));
        at += count;
    }
}

float SampleBand::peak() const {
    float peak = 0.0f;
    for (const auto& chunk : chunks_)
        if (chunk && chunk->peak > peak) peak = chunk->peak;
    return peak;
}

size_t SampleBand::heldSamples() const {
    size_t held = 0;
    for (const auto& chunk : chunks_)
        if (chunk) held += chunk->samples.size();
    return held;
}

std::vector<float> SampleBand::toVector() const {
    std::vector<float> values(size_, 0.0f);
    for (size_t index = 0; index < chunks_.size(); ++index) {
        if (!chunks_[index]) continue;
        const auto& samples = chunks_[index]->samples;
        const size_t from = index * kChunkSamples;
        // A chunk may be shorter than kChunkSamples; the rest of its stretch keeps the zeros the
        // vector was filled with.
        std::copy_n(samples.begin(), std::min(samples.size(), size_ - from),
                    values.begin() + ptrdiff_t(from));
    }
    return values;
}

}  // namespace qv
