/*
 * Wraps a pool of equal-sized buffers and copies pictures into them, reporting failure as an empty
 * result.
 */
#include "engine/FramePool.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qv {

std::optional<FramePool> FramePool::create(int width, int height, int capacity) {
    std::optional<PixelBufferPool> pool = PixelBufferPool::create(width, height, capacity);
    if (!pool) return std::nullopt;
    return FramePool(std::move(*pool));
}

PixelBuffer FramePool::copy(const PixelBuffer& source) {
    if (!source) return {};
    PixelBuffer target = pool_.makeBuffer();
    if (!target) return {};
    const int rows = std::min(source.height(), target.height());
    // The two buffers may pad their rows differently, so each row is located by its own buffer and
    // the smaller length stays inside both.
    const std::size_t rowBytes = std::min(source.bytesPerRow(), target.bytesPerRow());
    for (int r = 0; r < rows; ++r) std::memcpy(target.row(r), source.row(r), rowBytes);
    return target;
}

}  // namespace qv
