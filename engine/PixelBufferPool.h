#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "engine/PixelBuffer.h"

namespace qv {

namespace detail {
struct PoolCore;
}

// Recycles BGRA PixelBuffers of one fixed size.
//
// A buffer whose last handle goes returns here and waits, idle, for the next makeBuffer(). The
// minimum buffer count is a retention count, never a preallocation: the pool starts empty and
// allocates on demand; flush() frees the idle buffers beyond the minimum. Buffers may outlive the
// pool object: once it is destroyed (or moved from), returning buffers are freed.
//
// Thread: any. One short lock inside guards the idle list; memory is freed outside it.
class PixelBufferPool {
public:
    // Empty when width or height is outside 1 … PixelBuffer::kMaxDimension. A negative
    // minimum counts as 0.
    static std::optional<PixelBufferPool> create(int width, int height, int minimumBufferCount);

    PixelBufferPool(PixelBufferPool&& other) noexcept;
    PixelBufferPool& operator=(PixelBufferPool&& other) noexcept;
    PixelBufferPool(const PixelBufferPool&) = delete;
    PixelBufferPool& operator=(const PixelBufferPool&) = delete;
    ~PixelBufferPool();

    // An idle buffer, else a new one; content undefined. Empty when memory runs out or the pool
    // was moved from.
    PixelBuffer makeBuffer();

    // Frees idle buffers beyond the minimum count. Buffers in use are not touched.
    void flush();
    // Frees every idle buffer, the retained ones too: an owner that stops using the pool for a
    // while (a parked movie) gives its memory back. Buffers in use are not touched.
    void trim();

    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    std::size_t minimumBufferCount() const noexcept { return minimumBufferCount_; }
    // Buffers waiting for reuse.
    std::size_t idleCount() const;

private:
    PixelBufferPool(std::shared_ptr<detail::PoolCore> core, int width, int height,
                    std::size_t minimumBufferCount);
    void close() noexcept;

    std::shared_ptr<detail::PoolCore> core_;  // null once moved from
    int width_ = 0;
    int height_ = 0;
    std::size_t minimumBufferCount_ = 0;
};

}  // namespace qv
