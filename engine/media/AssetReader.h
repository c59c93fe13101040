#pragma once

#include "engine/DecodedFrame.h"
#include "engine/MediaTime.h"
#include "engine/base/Result.h"
#include "engine/media/Asset.h"

#include <memory>
#include <optional>

namespace qv::media {

// What a reader delivers for its track: decoded pictures in 8-bit BGRA.
struct TrackOutputSettings {
    enum class PixelFormat { bgra };
    PixelFormat pixelFormat = PixelFormat::bgra;
    // Pictures are handed out in the reader's own buffers either way; kept for the contract.
    bool alwaysCopiesSampleData = false;
};

// Reads the first video track of an asset from a start time to the end, decoding in presentation
// order: the first picture is the one shown at the start time, the others follow it.
// Thread: one thread at a time.
class AssetReader {
public:
    enum class Status { unknown, reading, completed, failed, cancelled };

    // `previous`, a reader of the same asset that is done with, hands over its open file, codec
    // (with its threads) and picture buffers: a reader made at every seek then costs a seek,
    // not an opening. A reader of another asset is simply released.
    static Result<std::unique_ptr<AssetReader>> create(
        std::shared_ptr<const Asset> asset, std::unique_ptr<AssetReader> previous = nullptr);
    ~AssetReader();
    AssetReader(const AssetReader&) = delete;
    AssetReader& operator=(const AssetReader&) = delete;

    // One track output per reader, before reading starts.
    bool canAddOutput(const TrackOutputSettings& settings) const;
    void addOutput(const TrackOutputSettings& settings);
    // Reading starts at `start` and runs to the end of the track.
    void setTimeRangeFrom(MediaTime start);
    bool startReading();
    Status status() const;
    // Why reading failed; nothing while it has not.
    std::optional<Error> error() const;
    // Stops reading; the open file and codec stay for a reader that takes them over.
    void cancelReading();
    // Stops reading and gives back the codec (with its threads) and the idle picture buffers;
    // the file stays open for a reader that takes it over.
    void releaseDecoding();

    // The next picture; nothing at the end (status completed), after a failure (status failed)
    // or when the reader is not reading.
    std::optional<DecodedFrame> copyNextSampleBuffer();

private:
    struct Impl;
    explicit AssetReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace qv::media
