#pragma once

#include "engine/PixelBuffer.h"
#include "engine/base/Result.h"
#include "engine/media/FormatDescription.h"
#include "engine/media/SampleGenerator.h"

#include <functional>
#include <memory>

namespace qv::media {

enum class DecodeFlags : unsigned {
    none = 0,
    // The frame may be decoded after decodeFrame() returns, together with later ones.
    enableAsynchronousDecompression = 1,
};

// Decodes the samples of one format description into 8-bit BGRA pictures. Samples submitted
// with asynchronous decompression are decoded together (the codec's frame threads work on them
// side by side); waitForAsynchronousFrames() returns once every submitted sample's handler has
// run. A handler receives 0 and the picture, or a negative status and no picture.
// Handlers run on the thread that calls decodeFrame() or waitForAsynchronousFrames().
// Thread: one thread at a time.
class DecompressionSession {
public:
    using OutputHandler = std::function<void(int status, PixelBuffer image)>;

    // The error's code is the codec's negative status.
    static Result<std::unique_ptr<DecompressionSession>> create(const FormatDescription& format,
                                                                int width, int height);
    ~DecompressionSession();
    DecompressionSession(const DecompressionSession&) = delete;
    DecompressionSession& operator=(const DecompressionSession&) = delete;

    // 0 when the sample was taken; a negative status when the codec refused it (its handler is
    // then never called).
    int decodeFrame(const Sample& sample, DecodeFlags flags, OutputHandler handler);
    void waitForAsynchronousFrames();
    // Drops every pending handler; decodeFrame() refuses everything afterwards.
    void invalidate();
    // Waits for the submitted samples, then gives back the codec (with its threads) and the
    // picture buffers while the session is idle; the next decodeFrame() opens them again.
    void releaseResources();

private:
    struct Impl;
    explicit DecompressionSession(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace qv::media
