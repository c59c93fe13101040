#include "engine/ffmpeg/PictureBuffers.h"

#include "engine/base/LargePages.h"
#include "engine/ffmpeg/FFmpegHandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
#include <libavutil/macros.h>
}

#include <array>
#include <climits>
#include <cstdint>
#include <mutex>

namespace qv::ffmpeg {

namespace {

// libavcodec reads up to 16 bytes past a plane and aligns planes for its SIMD code: every
// plane starts on this boundary and is followed by this much slack.
constexpr std::size_t kPlaneAlignment = 64;

// Pictures from this size on (720p 4:2:0 and up) get mappings in whole huge pages: a picture is
// rewritten at every use, so its last page's slack is worth the faults it saves, and the pool
// keeps the mappings while the codec runs. Smaller ones come from the heap, zeroed as
// libavcodec's own (a fresh mapping is zeroed by the system).
constexpr std::size_t kMappedPictureBytes = std::size_t{1} << 20;

void unmapPicture(void* opaque, uint8_t* data) {
    largePages::release(data, reinterpret_cast<std::uintptr_t>(opaque));
}

AVBufferRef* makePicture(void*, std::size_t bytes) {
    if (bytes < kMappedPictureBytes) return av_buffer_allocz(bytes);
    const std::size_t length = FFALIGN(bytes, largePages::kHugePageBytes);
    void* memory = largePages::allocate(length);
    if (memory == nullptr) return nullptr;
    AVBufferRef* buffer = av_buffer_create(static_cast<uint8_t*>(memory), bytes, unmapPicture,
                                           reinterpret_cast<void*>(std::uintptr_t{length}), 0);
    if (buffer == nullptr) largePages::release(memory, length);
    return buffer;
}

// One picture geometry and the pool of its mappings; a new geometry (a stream changing size or
// format) starts a new pool, the old one going once its pictures are returned.
class PicturePool {
public:
    ~PicturePool() { av_buffer_pool_uninit(&pool_); }

    int fill(AVCodecContext& context, AVFrame& frame) {
        std::lock_guard lock(mutex_);
        if (!pool_ || frame.format != format_ || frame.width != width_ || frame.height != height_) {
            const int laidOut = layOut(context, frame);
            if (laidOut < 0) return laidOut;
        }
        frame.buf[0] = av_buffer_pool_get(pool_);
        if (frame.buf[0] == nullptr) return AVERROR(ENOMEM);
        for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
            const bool plane = i < 4 && offsets_[i] >= 0;
            frame.data[i] = plane ? frame.buf[0]->data + offsets_[i] : nullptr;
            frame.linesize[i] = plane ? linesizes_[i] : 0;
        }
        frame.extended_data = frame.data;
        return 0;
    }

private:
    // The planes' line sizes and sizes as libavcodec's own allocator works them out (the
    // codec's aligned dimensions, line sizes on its stride alignment), laid out one after the
    // other in one buffer. Nothing changes when it fails.
    int layOut(AVCodecContext& context, const AVFrame& frame) {
        const auto format = static_cast<AVPixelFormat>(frame.format);
        int width = frame.width;
        int height = frame.height;
        std::array<int, AV_NUM_DATA_POINTERS> strideAlign{};
        avcodec_align_dimensions2(&context, &width, &height, strideAlign.data());
        std::array<int, 4> linesizes{};
        for (bool unaligned = true; unaligned;) {
            const int filled = av_image_fill_linesizes(linesizes.data(), format, width);
            if (filled < 0) return filled;
            width += width & ~(width - 1);  // the next try doubles the alignment of the width
            unaligned = false;
            for (int i = 0; i < 4; ++i) {
                unaligned |= strideAlign[i] != 0 && linesizes[i] % strideAlign[i] != 0;
            }
        }
        std::array<ptrdiff_t, 4> strides{};
        for (int i = 0; i < 4; ++i) strides[i] = linesizes[i];
        std::array<std::size_t, 4> sizes{};
        const int measured =
            av_image_fill_plane_sizes(sizes.data(), format, height, strides.data());
        if (measured < 0) return measured;
        std::size_t total = 0;
        std::array<ptrdiff_t, 4> offsets{-1, -1, -1, -1};
        for (int i = 0; i < 4; ++i) {
            if (sizes[i] == 0) continue;
            offsets[i] = static_cast<ptrdiff_t>(total);
            total = FFALIGN(total + sizes[i] + kPlaneAlignment, kPlaneAlignment);
        }
        if (total == 0 || total > std::size_t{INT_MAX}) return AVERROR(EINVAL);
        AVBufferPool* pool = av_buffer_pool_init2(total, nullptr, makePicture, nullptr);
        if (pool == nullptr) return AVERROR(ENOMEM);
        av_buffer_pool_uninit(&pool_);
        pool_ = pool;
        linesizes_ = linesizes;
        offsets_ = offsets;
        format_ = frame.format;
        width_ = frame.width;
        height_ = frame.height;
        return 0;
    }

    std::mutex mutex_;
    AVBufferPool* pool_ = nullptr;
    int format_ = -1;
    int width_ = 0;
    int height_ = 0;
    std::array<int, 4> linesizes_{};
    std::array<ptrdiff_t, 4> offsets_{-1, -1, -1, -1};
};

int getPicture(AVCodecContext* context, AVFrame* frame, int /*flags*/) {
    return static_cast<PicturePool*>(context->opaque)->fill(*context, *frame);
}

}  // namespace

void usePictureMappings(AVCodecContext& context) {
    if (context.codec == nullptr || context.codec_type != AVMEDIA_TYPE_VIDEO ||
        (context.codec->capabilities & AV_CODEC_CAP_DR1) == 0 || context.opaque != nullptr) {
        return;
    }
    context.opaque = new PicturePool;
    context.get_buffer2 = getPicture;
#if FF_API_THREAD_SAFE_CALLBACKS
    // The pool takes its lock: frame threads may ask at once. Without saying so, libavcodec
    // warns at every opening.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    context.thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
}

void CodecContextDeleter::operator()(AVCodecContext* context) const {
    // The pool outlives the context, whose threads may be asking it for pictures until freed.
    PicturePool* pool =
        context->get_buffer2 == getPicture ? static_cast<PicturePool*>(context->opaque) : nullptr;
    avcodec_free_context(&context);
    delete pool;
}

}  // namespace qv::ffmpeg
