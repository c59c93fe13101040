#pragma once

#include "engine/DecodedFrame.h"
#include "engine/MediaTime.h"
#include "engine/VideoInfo.h"
#include "engine/base/Result.h"

#include <optional>

namespace qv {

// A picture size before any rounding.
struct Size {
    double width = 0;
    double height = 0;
};

// The contract of every movie decoder. A decoder is shared by reference and lives as long as its
// owner keeps it.
// Thread: info(), duration(), frameRate() and naturalSize() never change after opening and may be
// read from any thread; seek(), nextFrame() and didReachEnd() are called from one thread at a
// time (the decoder has no lock).
class FrameDecoding {
public:
    virtual ~FrameDecoding() = default;

    virtual const VideoInfo& info() const = 0;
    // The movie's duration as the container gives it.
    virtual MediaTime duration() const = 0;
    virtual float frameRate() const = 0;
    virtual Size naturalSize() const = 0;

    // Drops whatever is buffered and restarts reading so that the next frame is the one shown at
    // `time` or an earlier one, later frames following in presentation order. Fails with the
    // decoder's own error when reading cannot be restarted.
    virtual Result<void> seek(MediaTime time) = 0;
    // The next frame, or nothing at the end of the movie or on a failure the decoder swallows.
    virtual std::optional<DecodedFrame> nextFrame() = 0;
    // True once everything until the next seek has been delivered: tells the end of the movie
    // from a passing failure when nextFrame() gives nothing.
    virtual bool didReachEnd() const = 0;
    // Gives back what decoding holds beyond the open movie (codec contexts and their threads,
    // picture buffers) while the decoder is left idle; seek() takes them again. Until that seek
    // nextFrame() gives nothing. Called from the thread that decodes.
    virtual void releaseResources() {}
};

// Seeks to zero and decodes one frame: true when a frame came. Every failure gives false. Leaves
// the decoder after its first frame.
bool probeDecodesFrame(FrameDecoding& decoder);

}  // namespace qv
