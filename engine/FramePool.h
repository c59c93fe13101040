#pragma once

#include <optional>

#include "engine/PixelBufferPool.h"

namespace qv {

// Hands out BGRA buffers of one fixed size for decoded pictures, and copies a picture into one.
// The capacity is the number of buffers the owner expects to hold at once; it is kept as the
// pool's retention count (buffers are allocated on demand, never up front).
// Thread: any (the pool locks inside; copy() touches only the two buffers involved).
class FramePool {
public:
    // Empty when the size is not a valid buffer size.
    static std::optional<FramePool> create(int width, int height, int capacity);

    // A buffer from the pool, content undefined; empty on failure.
    PixelBuffer makeBuffer() { return pool_.makeBuffer(); }

    // Frees the idle buffers beyond the capacity.
    void flush() { pool_.flush(); }
    // Frees every idle buffer (see PixelBufferPool::trim).
    void trim() { pool_.trim(); }

    // A pool buffer holding the source's picture: the first min(heights) rows, each
    // min(bytes per row) bytes; rows beyond keep whatever the buffer held. Empty when the source
    // is empty or no buffer can be had.
    PixelBuffer copy(const PixelBuffer& source);

    int width() const noexcept { return pool_.width(); }
    int height() const noexcept { return pool_.height(); }

    // For tests and diagnostics.
    const PixelBufferPool& pool() const noexcept { return pool_; }

private:
    explicit FramePool(PixelBufferPool pool) : pool_(std::move(pool)) {}

    PixelBufferPool pool_;
};

}  // namespace qv
