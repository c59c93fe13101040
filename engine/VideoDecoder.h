#pragma once

#include "engine/FrameDecoding.h"
#include "engine/base/Result.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv {

namespace media {
class Asset;
class AssetReader;
class DecompressionSession;
class SampleCursor;
class SampleGenerator;
class Track;
struct FormatDescription;
}  // namespace media

// The codes of the platform decoder's own errors (Error::code). Its callers drop them.
enum class VideoDecoderErrorCode : int {
    // The reader refused its track output or did not start; the message is the reader's error,
    // when it gave one.
    cannotStartReading = 201,
    noVideoTrack = 202,
};

// The decoder tried first for every movie, on the engine's media layer (engine/media): it opens
// only what that layer opens. Intra-frame movies (ProRes, DNxHD, DNxHR) are read on the cursor
// path: a cursor placed at the wanted time, one compressed sample read per frame and decoded in
// batches (one sample right after a seek, then four, or until the codec's frame threads give a
// picture), so any frame is reached directly. Every other movie, and any seek whose cursor is
// refused, is read by a reader from the wanted time to the end. The choice is made again at
// every seek.
// Thread: opened on any thread, then used from one thread at a time (FrameDecoding).
class VideoDecoder final : public FrameDecoding {
public:
    // Which way the last seek reads.
    enum class ReadPath { none, cursor, reader };

    // `cancelled`, when given, abandons the opening's reads once it is true.
    static Result<std::shared_ptr<VideoDecoder>> open(const std::string& path,
                                                      const std::atomic<bool>* cancelled = nullptr);

    // The description of a movie from its video track's format descriptions (only the first
    // counts), its natural size, nominal frame rate, duration and start timecode.
    static VideoInfo makeInfo(const std::vector<media::FormatDescription>& formats, Size size,
                              float frameRate, double durationSeconds,
                              std::optional<std::string> startTimecode);

    // Waits for the session's outstanding frames, then invalidates it.
    ~VideoDecoder() override;
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    const VideoInfo& info() const override { return info_; }
    MediaTime duration() const override { return duration_; }
    float frameRate() const override { return frameRate_; }
    Size naturalSize() const override { return naturalSize_; }

    Result<void> seek(MediaTime time) override;
    std::optional<DecodedFrame> nextFrame() override;
    bool didReachEnd() const override;
    void releaseResources() override;

    // For tests and diagnostics: the path of the last seek, and how many compressed samples the
    // cursor path has read since opening.
    ReadPath readPath() const;
    uint64_t compressedSamplesRead() const;

private:
    class CollecteLot;

    VideoDecoder(std::shared_ptr<const media::Asset> asset, MediaTime duration, float frameRate,
                 Size naturalSize, VideoInfo info);
    std::optional<DecodedFrame> prochaineImageParCurseur();
    const media::Track& track() const;

    std::shared_ptr<const media::Asset> asset_;
    // immutable after open()
    MediaTime duration_;
    float frameRate_;
    Size naturalSize_;
    VideoInfo info_;
    // reading state, used by one thread at a time
    std::unique_ptr<media::AssetReader> reader_;
    // The reader whose decoding releaseResources() gave back, kept for its open file.
    std::unique_ptr<media::AssetReader> idleReader_;
    std::unique_ptr<media::SampleCursor> curseur_;
    std::unique_ptr<media::SampleGenerator> generateur_;
    std::unique_ptr<media::DecompressionSession> sessionVT_;
    // Where the session's pictures land since the last seek.
    std::shared_ptr<CollecteLot> collecte_;
    std::vector<DecodedFrame> lot_;
    // The last sample's buffer, which the next one is read into.
    std::vector<uint8_t> tamponEchantillon_;
    bool curseurEpuise_ = false;
    bool premiereApresSeek_ = false;
};

}  // namespace qv
