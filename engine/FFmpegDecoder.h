#pragma once

#include "engine/FrameDecoding.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/Result.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace qv {

// Settings read when a decoder opens: the codec's thread count (0 lets FFmpeg choose) and thread
// type (FFmpeg's flags: 1 frame, 2 slice, 3 both).
inline constexpr std::string_view kDecoderThreadCountKey = "decoderThreadCount";
inline constexpr std::string_view kDecoderThreadTypeKey = "decoderThreadType";

// The codes of the FFmpeg decoder's errors (Error::code); each error's message is its English
// text for the user.
enum class FFmpegDecoderErrorCode : int {
    openFailed = 1,
    allocationFailed = 2,
    seekFailed = 3,
    noVideoStream = 4,
    noDecodableFrame = 5,
};

struct FFmpegDecoderError {
    // "FFmpeg couldn't open the file: <reason>."
    static Error openFailed(std::string_view reason);
    // "FFmpeg allocation failed (<what>)."
    static Error allocationFailed(std::string_view what);
    // "FFmpeg seek failed: <reason>."
    static Error seekFailed(std::string_view reason);
    // "FFmpeg found no decodable video stream in the file."
    static Error noVideoStream();
    // "No picture could be decoded from the movie <name>: the file may be damaged."
    static Error noDecodableFrame(std::string_view path);
};

// The fallback decoder: reads a movie with FFmpeg, decodes its best video stream and converts
// every picture to BGRA in buffers of its own pool, with presentation times relative to the
// stream's start. Opens only absolute paths of local regular files, and no playlist or reference
// format (those would read other files).
// Thread: opened on any thread, then used from one thread at a time (FrameDecoding).
class FFmpegDecoder final : public FrameDecoding {
public:
    // Opens, probes and describes the movie. Thread count and type come from the settings
    // `decoderThreadCount` and `decoderThreadType`.
    // `cancelled`, when given, abandons the opening's reads once it is true (the decoder keeps
    // it, since FFmpeg keeps asking it).
    static Result<std::shared_ptr<FFmpegDecoder>> open(
        const std::string& path, const EngineSettings& settings = EngineSettings::current(),
        std::shared_ptr<const std::atomic<bool>> cancelled = nullptr);

    ~FFmpegDecoder() override;
    FFmpegDecoder(const FFmpegDecoder&) = delete;
    FFmpegDecoder& operator=(const FFmpegDecoder&) = delete;

    const VideoInfo& info() const override { return info_; }
    MediaTime duration() const override { return duration_; }
    float frameRate() const override { return frameRate_; }
    Size naturalSize() const override { return naturalSize_; }

    // Restarts at the key frame at or before `time` (a time before zero counts as zero).
    Result<void> seek(MediaTime time) override;
    std::optional<DecodedFrame> nextFrame() override;
    bool didReachEnd() const override;
    // Closes the codec context (its threads and frame pools) and frees the idle picture
    // buffers; the next seek() opens the codec again.
    void releaseResources() override;

private:
    struct Impl;
    explicit FFmpegDecoder(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> impl_;
    // immutable after open()
    VideoInfo info_;
    MediaTime duration_ = MediaTime::zero();
    float frameRate_ = 0;
    Size naturalSize_;
};

}  // namespace qv
