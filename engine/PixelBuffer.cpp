/*
 * Implements the counted handles and the storage behind them. A handle owns one reference; copies
 * add one, moves hand it over, and reset() gives it back through releaseReference(), which sends
 * the last one to the pool or to the deallocator. Allocation and freeing both choose between
 * mapping and heap by byte count alone, so width, height and stride must not change during a
 * storage's life.
 */
#include "engine/PixelBuffer.h"

#include <new>
#include <utility>

#include "engine/PixelStorage.h"
#include "engine/base/LargePages.h"

namespace qv {

namespace detail {

namespace {

// Picture-sized buffers get a mapping of their own (see LargePages.h); smaller ones the heap.
std::uint8_t* allocatePixels(std::size_t bytes) noexcept {
    if (bytes >= largePages::kMinimumBytes) {
        return static_cast<std::uint8_t*>(largePages::allocate(bytes));
    }
    return static_cast<std::uint8_t*>(
        ::operator new (bytes, std::align_val_t{PixelBuffer::kRowAlignment}, std::nothrow));
}

// Must apply the same threshold to the same byte count as allocatePixels(), since memory from one
// source cannot be released through the other.
void freePixels(std::uint8_t* pixels, std::size_t bytes) noexcept {
    if (bytes >= largePages::kMinimumBytes) {
        largePages::release(pixels, bytes);
    } else {
        ::operator delete (pixels, std::align_val_t{PixelBuffer::kRowAlignment});
    }
}

}  // namespace

PixelStorage* PixelStorage::allocate(int width, int height) noexcept {
    const std::size_t bytesPerRow = PixelBuffer::bytesPerRowFor(width);
    // A stride of 0 stands for a width out of range, so this one test covers both dimensions
    // before they are multiplied.
    if (bytesPerRow == 0 || height < 1 || height > PixelBuffer::kMaxDimension) return nullptr;
    auto* storage = new (std::nothrow) PixelStorage;
    if (storage == nullptr) return nullptr;
    storage->pixels = allocatePixels(bytesPerRow * static_cast<std::size_t>(height));
    if (storage->pixels == nullptr) {
        delete storage;
        return nullptr;
    }
    storage->width = width;
    storage->height = height;
    storage->bytesPerRow = bytesPerRow;
    return storage;
}

void PixelStorage::destroy(PixelStorage* storage) noexcept {
    if (storage == nullptr) return;
    freePixels(storage->pixels, storage->bytesPerRow * static_cast<std::size_t>(storage->height));
    delete storage;
}

void releaseReference(PixelStorage* storage) noexcept {
    // fetch_sub returns the count before the decrement, so 1 marks the last handle.
    // Acquire-release ordering makes other threads' earlier use of the pixels happen before the
    // reuse or freeing below.
    if (storage->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // Last handle: nobody else can reach the storage now.
    std::shared_ptr<PoolCore> home = std::move(storage->home);
    // With the link moved out, an idle storage holds no reference to the core that lists it, which
    // would otherwise form a cycle. The local copy keeps the core and its mutex alive during
    // recycle().
    if (home) {
        home->recycle(storage);
    } else {
        PixelStorage::destroy(storage);
    }
    // `home` may be the last reference to a closed pool's core; it goes here, after recycle.
}

}  // namespace detail

PixelBuffer::PixelBuffer(const PixelBuffer& other) noexcept : storage_(other.storage_) {
    // Relaxed is enough: the source handle already holds a reference, so the count cannot reach 0
    // meanwhile.
    if (storage_ != nullptr) storage_->refs.fetch_add(1, std::memory_order_relaxed);
}

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : storage_(std::exchange(other.storage_, nullptr)) {}

PixelBuffer& PixelBuffer::operator=(const PixelBuffer& other) noexcept {
    if (this != &other) {
        // The new reference is taken before the old one is dropped; the swap leaves the old
        // storage in the temporary, whose destructor releases it.
        PixelBuffer copy(other);
        std::swap(storage_, copy.storage_);
    }
    return *this;
}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept {
    if (this != &other) {
        PixelBuffer taken(std::move(other));
        std::swap(storage_, taken.storage_);
    }
    return *this;
}

PixelBuffer::~PixelBuffer() { reset(); }

void PixelBuffer::reset() noexcept {
    // The handle is emptied before the release, so a second reset() does nothing.
    if (detail::PixelStorage* storage = std::exchange(storage_, nullptr)) {
        detail::releaseReference(storage);
    }
}

PixelBuffer PixelBuffer::create(int width, int height) {
    return PixelBuffer(detail::PixelStorage::allocate(width, height));
}

std::size_t PixelBuffer::bytesPerRowFor(int width) noexcept {
    if (width < 1 || width > kMaxDimension) return 0;
    const std::size_t packed = static_cast<std::size_t>(width) * kBytesPerPixel;
    // Width 17 packs to 68 bytes and gives 131 / 64 = 2 units, a stride of 128; width 16 is
    // exactly 64 and stays 64.
    return (packed + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
}

int PixelBuffer::width() const noexcept { return storage_ ? storage_->width : 0; }

int PixelBuffer::height() const noexcept { return storage_ ? storage_->height : 0; }

std::size_t PixelBuffer::bytesPerRow() const noexcept {
    return storage_ ? storage_->bytesPerRow : 0;
}

std::size_t PixelBuffer::byteCount() const noexcept {
    return storage_ ? storage_->bytesPerRow * static_cast<std::size_t>(storage_->height) : 0;
}

std::uint8_t* PixelBuffer::data() const noexcept { return storage_ ? storage_->pixels : nullptr; }

std::uint8_t* PixelBuffer::row(int y) const noexcept {
    if (storage_ == nullptr || y < 0 || y >= storage_->height) return nullptr;
    return storage_->pixels + static_cast<std::size_t>(y) * storage_->bytesPerRow;
}

long PixelBuffer::useCount() const noexcept {
    return storage_ ? storage_->refs.load(std::memory_order_relaxed) : 0;
}

}  // namespace qv
