/*
 * Turns decoded pictures into BGRA through a swscale context that is built on first use and again
 * when the source format changes. A conversion first checks the sizes, then has the context
 * prepared, then wraps the destination's memory in a temporary frame so that swscale writes
 * straight into it. A separate rule picks the thread count from the way the codec decodes.
 */
#include "engine/ffmpeg/BgraConverter.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace qv::ffmpeg {

namespace {

// FFmpeg's deprecated full-range formats are the plain formats at full range; swscale wants the
// plain ones (it warns on every context otherwise) with the range given explicitly.
AVPixelFormat withoutDeprecatedFullRange(AVPixelFormat format, bool& fullRange) {
    switch (format) {
        case AV_PIX_FMT_YUVJ420P:
            fullRange = true;
            return AV_PIX_FMT_YUV420P;
        case AV_PIX_FMT_YUVJ422P:
            fullRange = true;
            return AV_PIX_FMT_YUV422P;
        case AV_PIX_FMT_YUVJ444P:
            fullRange = true;
            return AV_PIX_FMT_YUV444P;
        case AV_PIX_FMT_YUVJ440P:
            fullRange = true;
            return AV_PIX_FMT_YUV440P;
        case AV_PIX_FMT_YUVJ411P:
            fullRange = true;
            return AV_PIX_FMT_YUV411P;
        default:
            // Leaves fullRange as the caller set it, so the range the picture declares still
            // counts.
            return format;
    }
}

}  // namespace

// The codec must already be open, since opening it sets active_thread_type. H.264 on frame threads
// gives `caller`, on slice threads `perCore`. A codec without a descriptor counts as predicting
// from other pictures.
ConversionThreads conversionThreadsBeside(const AVCodecContext& codec) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec.codec_id);
    const bool intraOnly =
        descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY) != 0;
    return (codec.active_thread_type & FF_THREAD_FRAME) != 0 && !intraOnly
               ? ConversionThreads::caller
               : ConversionThreads::perCore;
}

bool BgraConverter::prepare(const AVFrame& picture) {
    // Compares the picture's own format, not the mapped one: a YUVJ420P stream matches itself
    // although its context was built for YUV420P.
    if (context_ && picture.format == lastSourceFormat_) return true;
    context_.reset();
    bool fullRange = picture.color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat source =
        withoutDeprecatedFullRange(static_cast<AVPixelFormat>(picture.format), fullRange);
    context_.reset(sws_alloc_context());
    if (!context_) return false;
    SwsContext* context = context_.get();
    const int threads = threads_ == ConversionThreads::perCore ? 0 : 1;  // 0: one per core
    // The options have to be in place before sws_init_context(), which builds the context from
    // them; the chain stops at the first one refused.
    const bool optionsSet =
        av_opt_set_int(context, "srcw", width_, 0) >= 0 &&
        av_opt_set_int(context, "srch", height_, 0) >= 0 &&
        av_opt_set_int(context, "src_format", source, 0) >= 0 &&
        av_opt_set_int(context, "dstw", width_, 0) >= 0 &&
        av_opt_set_int(context, "dsth", height_, 0) >= 0 &&
        av_opt_set_int(context, "dst_format", AV_PIX_FMT_BGRA, 0) >= 0 &&
        av_opt_set_int(context, "sws_flags", SWS_POINT, 0) >= 0 &&
        av_opt_set_int(context, "threads", threads, 0) >= 0;
    if (!optionsSet || sws_init_context(context, nullptr, nullptr) < 0) {
        // Without this, a half-built context would stay beside the old lastSourceFormat_, and a
        // picture of that older format would be taken as ready to convert.
        context_.reset();
        return false;
    }
    lastSourceFormat_ = picture.format;
    const bool bt601 =
        picture.colorspace == AVCOL_SPC_BT470BG || picture.colorspace == AVCOL_SPC_SMPTE170M;
    // A picture that names no colour space gets BT.709. In the call below, brightness 0 and
    // contrast and saturation of 1 << 16, which is 1.0 in 16.16 fixed point, leave the colours
    // unadjusted.
    const int* coefficients = sws_getCoefficients(bt601 ? SWS_CS_ITU601 : SWS_CS_ITU709);
    // Reaches the slices' own contexts too.
    sws_setColorspaceDetails(context, coefficients, fullRange ? 1 : 0, coefficients, 1, 0, 1 << 16,
                             1 << 16);
    return true;
}

bool BgraConverter::convert(const AVFrame& picture, const PixelBuffer& destination) {
    if (picture.width != width_ || picture.height != height_) return false;
    if (!destination || destination.data() == nullptr || destination.width() < width_ ||
        destination.height() < height_) {
        return false;
    }
    if (!prepare(picture)) return false;
    // Only the frame form of swscale converts on its threads. It takes a reference to both
    // pictures for the call; the destination's stays with its PixelBuffer, hence no free.
    FramePtr target(av_frame_alloc());
    if (!target) return false;
    target->format = AV_PIX_FMT_BGRA;
    target->width = width_;
    target->height = height_;
    target->data[0] = destination.data();
    // The destination's own row stride, so a buffer wider than the picture still gets each row at
    // its proper start.
    target->linesize[0] = static_cast<int>(destination.bytesPerRow());
    // With no buffer set, swscale would allocate pixels of its own and the destination would stay
    // unfilled. The empty callback leaves the memory alone when the last reference goes.
    target->buf[0] = av_buffer_create(
        destination.data(), destination.byteCount(), [](void*, uint8_t*) {}, nullptr, 0);
    if (!target->buf[0]) return false;
    return sws_scale_frame(context_.get(), target.get(), &picture) >= 0;
}

}  // namespace qv::ffmpeg
