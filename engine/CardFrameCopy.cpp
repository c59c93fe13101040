/*
 * Brings a composed picture into a caller's buffer. The entry point checks the arguments, copies
 * rows directly when the sizes match, and otherwise hands over to the libswscale helper, which
 * relies on those checks.
 */
#include "engine/CardFrameCopy.h"

#include <algorithm>
#include <cstring>

#include "engine/ffmpeg/FFmpegHandles.h"

namespace qv {
namespace {

bool scale(const PixelBuffer& frame, uint8_t* into, int width, int height, int rowBytes) {
    // sws_getCachedContext frees the context it is given when it has to make another one.
    thread_local ffmpeg::SwsContextPtr cached;
    // release() gives up ownership before the call, because libswscale may free the old context
    // itself; keeping it in `cached` would free it twice.
    cached.reset(sws_getCachedContext(cached.release(), frame.width(), frame.height(),
                                      AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_BGRA,
                                      SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!cached) return false;
    const uint8_t* const sourcePlanes[4] = {frame.data(), nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {int(frame.bytesPerRow()), 0, 0, 0};
    uint8_t* const destinationPlanes[4] = {into, nullptr, nullptr, nullptr};
    const int destinationStrides[4] = {rowBytes, 0, 0, 0};
    const int rows = sws_scale(cached.get(), sourcePlanes, sourceStrides, 0, frame.height(),
                               destinationPlanes, destinationStrides);
    return rows == height;
}

}  // namespace

bool copyFrameToBuffer(const PixelBuffer& frame, uint8_t* into, int width, int height,
                       int rowBytes) {
    if (!frame || into == nullptr || width <= 0 || height <= 0) return false;
    // Compared in 64 bits, since width * 4 can overflow an int.
    if (int64_t(rowBytes) < int64_t(width) * int64_t(PixelBuffer::kBytesPerPixel)) return false;

    if (frame.width() == width && frame.height() == height) {
        // The shorter of the two strides keeps memcpy inside both rows when their padding differs.
        const size_t rowLength = std::min(size_t(rowBytes), frame.bytesPerRow());
        for (int y = 0; y < height; ++y) {
            std::memcpy(into + size_t(y) * size_t(rowBytes), frame.row(y), rowLength);
        }
        return true;
    }
    return scale(frame, into, width, height, rowBytes);
}

}  // namespace qv
