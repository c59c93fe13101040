#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

namespace detail {
struct PixelStorage;
}

// A reference-counted picture in 8-bit BGRA (blue, green, red, alpha in memory order). Rows
// start on 64-byte boundaries, so bytesPerRow() is width × 4 rounded up to a multiple of 64.
//
// PixelBuffer is a handle: copying it adds a reference, destroying it drops one. When the last
// handle goes, a pooled buffer returns to its pool for reuse (or is freed when the pool is gone),
// any other buffer is freed. An empty handle (default-constructed, or a failed allocation) means
// "no buffer"; its accessors answer 0 and nullptr.
//
// Thread: any. The count is atomic, so handles may be copied and dropped on any thread. The
// pixels have no guard: whoever fills a buffer does so before handing it on; later holders read.
class PixelBuffer {
public:
    static constexpr std::size_t kRowAlignment = 64;
    static constexpr std::size_t kBytesPerPixel = 4;
    // Larger sizes are refused, so size arithmetic cannot overflow.
    static constexpr int kMaxDimension = 32768;

    PixelBuffer() noexcept = default;
    PixelBuffer(const PixelBuffer& other) noexcept;
    PixelBuffer(PixelBuffer&& other) noexcept;
    PixelBuffer& operator=(const PixelBuffer& other) noexcept;
    PixelBuffer& operator=(PixelBuffer&& other) noexcept;
    ~PixelBuffer();

    // A buffer that belongs to no pool, content undefined. Empty when width or height is
    // outside 1 … kMaxDimension or memory runs out.
    static PixelBuffer create(int width, int height);

    // Row stride for a width, 0 when the width is out of range.
    static std::size_t bytesPerRowFor(int width) noexcept;

    explicit operator bool() const noexcept { return storage_ != nullptr; }

    int width() const noexcept;
    int height() const noexcept;
    std::size_t bytesPerRow() const noexcept;
    // bytesPerRow() × height().
    std::size_t byteCount() const noexcept;
    // First byte of row 0; 64-byte aligned. Handle semantics: a const handle still gives
    // write access, as a const pointer to non-const would.
    std::uint8_t* data() const noexcept;
    // First byte of row y (0 … height − 1), nullptr outside.
    std::uint8_t* row(int y) const noexcept;

    // Handles that share this buffer (0 for an empty handle). Exact only while no other
    // thread copies or drops handles of the same buffer.
    long useCount() const noexcept;

    void reset() noexcept;

    // Identity: the same buffer, not equal pixels.
    friend bool operator==(const PixelBuffer& a, const PixelBuffer& b) noexcept {
        return a.storage_ == b.storage_;
    }

private:
    friend class PixelBufferPool;
    // Takes over one reference already counted for this handle.
    explicit PixelBuffer(detail::PixelStorage* adopted) noexcept : storage_(adopted) {}

    detail::PixelStorage* storage_ = nullptr;
};

}  // namespace qv
