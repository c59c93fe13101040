/*
 * Reads compressed samples by seeking to the byte range that the asset's index records. create()
 * opens the asset's path into a file of the generator's own; createSample() then seeks and reads
 * through that one byte stream, so calls share its position and must not overlap. Failures come
 * back as errors that carry the path, and the counter rises only for samples read whole.
 */
#include "engine/media/SampleGenerator.h"

#include "engine/ffmpeg/LocalMovieInput.h"
#include "engine/media/MediaError.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace qv::media {

struct SampleGenerator::Impl {
    std::shared_ptr<const Asset> asset;
    // Only its byte stream is used: samples are read at the places the index gives.
    ffmpeg::FormatContextPtr file;
    // Atomic so that samplesRead() can run beside createSample(); relaxed order is enough because
    // the count publishes no other data.
    std::atomic<uint64_t> samplesRead{0};
};

SampleGenerator::SampleGenerator(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SampleGenerator::~SampleGenerator() = default;

Result<std::unique_ptr<SampleGenerator>> SampleGenerator::create(
    std::shared_ptr<const Asset> asset) {
    auto opened = ffmpeg::openLocalMovie(asset->path());
    if (!opened) {
        return Error{static_cast<int>(MediaErrorCode::openFailed),
                     opened.error().message + ": " + asset->path()};
    }
    auto impl = std::make_unique<Impl>();
    impl->asset = std::move(asset);
    impl->file = std::move(opened).value();
    return std::unique_ptr<SampleGenerator>(new SampleGenerator(std::move(impl)));
}

Result<Sample> SampleGenerator::createSample(const SampleCursor& cursor,
                                             std::vector<uint8_t> buffer) {
    const SampleEntry& entry = cursor.sample();
    AVIOContext* io = impl_->file->pb;
    auto failed = [&](std::string_view reason) {
        return Error{static_cast<int>(MediaErrorCode::readFailed),
                     std::string(reason) + ": " + impl_->asset->path()};
    };
    if (io == nullptr || entry.size <= 0) return failed("no sample");
    // An index that points past the end of the file is not trusted with an allocation.
    const int64_t fileSize = avio_size(io);
    // Subtracting the size instead of adding it to the position cannot overflow. In a 1000-byte
    // file a 200-byte sample passes at 800 and is refused at 801. A negative file size means
    // unknown: the short-read test below then catches the overrun.
    if (entry.position < 0 || (fileSize >= 0 && entry.position > fileSize - entry.size)) {
        return failed("sample out of reach");
    }
    if (avio_seek(io, entry.position, SEEK_SET) < 0) return failed("sample out of reach");
    Sample sample;
    sample.presentationTime = entry.time;
    sample.size = entry.size;
    sample.data = std::move(buffer);
    const size_t size = static_cast<size_t>(entry.size);
    // Only grows: a larger recycled buffer keeps its length, so the sample's end is given by size,
    // not by data.size().
    if (sample.data.size() < size + AV_INPUT_BUFFER_PADDING_SIZE) {
        sample.data.resize(size + AV_INPUT_BUFFER_PADDING_SIZE);
    }
    const int read = avio_read(io, sample.data.data(), entry.size);
    if (read != entry.size) return failed("sample cut short");
    // A recycled buffer may hold old bytes here, so the padding is cleared after each read.
    std::fill_n(sample.data.begin() + static_cast<ptrdiff_t>(size), AV_INPUT_BUFFER_PADDING_SIZE,
                uint8_t{0});
    impl_->samplesRead.fetch_add(1, std::memory_order_relaxed);
    return sample;
}

uint64_t SampleGenerator::samplesRead() const {
    return impl_->samplesRead.load(std::memory_order_relaxed);
}

}  // namespace qv::media
