#include "engine/ffmpeg/BgraConverter.h"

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
            return format;
    }
}

}  // namespace

bool BgraConverter::prepare(const AVFrame& picture) {
    if (context_ && picture.format == lastSourceFormat_) return true;
    context_.reset();
    bool fullRange = picture.color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat source =
        withoutDeprecatedFullRange(static_cast<AVPixelFormat>(picture.format), fullRange);
    context_.reset(sws_getContext(width_, height_, source, width_, height_, AV_PIX_FMT_BGRA,
                                  SWS_POINT, nullptr, nullptr, nullptr));
    if (!context_) return false;
    lastSourceFormat_ = picture.format;
    const bool bt601 =
        picture.colorspace == AVCOL_SPC_BT470BG || picture.colorspace == AVCOL_SPC_SMPTE170M;
    const int* coefficients = sws_getCoefficients(bt601 ? SWS_CS_ITU601 : SWS_CS_ITU709);
    sws_setColorspaceDetails(context_.get(), coefficients, fullRange ? 1 : 0, coefficients, 1, 0,
                             1 << 16, 1 << 16);
    return true;
}

bool BgraConverter::convert(const AVFrame& picture, const PixelBuffer& destination) {
    if (picture.width != width_ || picture.height != height_) return false;
    if (!destination || destination.data() == nullptr || destination.width() < width_ ||
        destination.height() < height_) {
        return false;
    }
    if (!prepare(picture)) return false;
    uint8_t* planes[4] = {destination.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(destination.bytesPerRow()), 0, 0, 0};
    const int rows =
        sws_scale(context_.get(), picture.data, picture.linesize, 0, height_, planes, strides);
    return rows == height_;
}

}  // namespace qv::ffmpeg
