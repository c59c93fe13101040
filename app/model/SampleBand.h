#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

// The samples of one waveform band by index (index 0 = session time 0). They are held in chunks
// of kChunkSamples that are immutable and shared between copies: a stretch never written costs
// no memory however far a segment lies, a copy costs one pointer per chunk, and writing a
// segment copies only the chunks it touches. Each chunk knows its peak, so the band's peak needs
// no pass over the samples.
// Thread: a value; a copy may be read on any thread while the original is written.
class SampleBand {
public:
    static constexpr size_t kChunkSamples = size_t{1} << 16;

    SampleBand() = default;
    explicit SampleBand(const std::vector<float>& samples);

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Sample k, or 0 outside the band and in a stretch never written.
    float operator[](size_t k) const { return at(int64_t(k)); }
    float at(int64_t k) const {
        if (k < 0 || uint64_t(k) >= size_) return 0.0f;
        const Chunk* chunk = chunks_[size_t(k) / kChunkSamples].get();
        if (chunk == nullptr) return 0.0f;
        const size_t offset = size_t(k) % kChunkSamples;
        return offset < chunk->samples.size() ? chunk->samples[offset] : 0.0f;
    }

    // Writes `samples` from index `first` on; the band grows (with zeros) to first + count.
    void write(size_t first, const std::vector<float>& samples);
    // The largest sample, 0 for an empty band or one of no positive sample (NaN never counts).
    float peak() const;
    // Samples held in memory: those of the chunks written, not the band's extent.
    size_t heldSamples() const;

    std::vector<float> toVector() const;
    bool operator==(const SampleBand& other) const { return toVector() == other.toVector(); }
    bool operator==(const std::vector<float>& values) const { return toVector() == values; }

private:
    struct Chunk {
        std::vector<float> samples;  // at most kChunkSamples; zeros beyond
        float peak = 0.0f;
    };
    static std::shared_ptr<const Chunk> makeChunk(std::vector<float> samples);

    std::vector<std::shared_ptr<const Chunk>> chunks_;  // null: never written
    size_t size_ = 0;
};

}  // namespace qv
