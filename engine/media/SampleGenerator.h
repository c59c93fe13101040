#pragma once

#include "engine/MediaTime.h"
#include "engine/base/Result.h"
#include "engine/media/Asset.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qv::media {

// One compressed sample as stored in the file.
struct Sample {
    MediaTime presentationTime;
    // The sample's `size` bytes followed by at least the zero padding that decoders may read
    // past the end.
    std::vector<uint8_t> data;
    int size = 0;
};

// Hands out the compressed sample at a cursor, read straight from the file at the place the
// container's index gives: random access without demuxing anything else.
// Thread: one thread at a time; samplesRead() from any thread.
class SampleGenerator {
public:
    static Result<std::unique_ptr<SampleGenerator>> create(std::shared_ptr<const Asset> asset);
    ~SampleGenerator();
    SampleGenerator(const SampleGenerator&) = delete;
    SampleGenerator& operator=(const SampleGenerator&) = delete;

    // Reads the sample into `buffer` when one is given (the data of a sample its caller is done
    // with): a 2160p sample is over a megabyte, which a new buffer would take fresh pages for
    // and zero.
    Result<Sample> createSample(const SampleCursor& cursor, std::vector<uint8_t> buffer = {});

    // How many samples this generator has read since it was created.
    uint64_t samplesRead() const;

private:
    struct Impl;
    explicit SampleGenerator(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace qv::media
