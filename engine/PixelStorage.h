#pragma once

// Internal to PixelBuffer and PixelBufferPool; other code uses those two classes.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace qv::detail {

struct PoolCore;

// The memory behind PixelBuffer handles. The count is the number of live handles.
struct PixelStorage {
    std::atomic<long> refs{1};
    int width = 0;
    int height = 0;
    std::size_t bytesPerRow = 0;
    std::uint8_t* pixels = nullptr;  // 64-byte aligned, bytesPerRow × height bytes
    // The pool that takes the buffer back; set while handles exist, cleared while idle so an
    // idle buffer does not keep its pool's core alive.
    std::shared_ptr<PoolCore> home;
    PixelStorage* nextIdle = nullptr;  // link in the pool's idle list, guarded by its mutex

    // nullptr when the size is out of range or memory runs out. The count starts at 1.
    static PixelStorage* allocate(int width, int height) noexcept;
    static void destroy(PixelStorage* storage) noexcept;
};

// Drops one reference; the last one returns the storage to its pool or frees it.
void releaseReference(PixelStorage* storage) noexcept;

// What a PixelBufferPool shares with its buffers, so buffers may outlive the pool object.
struct PoolCore {
    PoolCore(int width, int height, std::size_t minimumBufferCount)
        : width(width), height(height), minimumBufferCount(minimumBufferCount) {}
    ~PoolCore();

    // Takes an idle buffer back (the count is 0). Frees it once the pool is closed.
    void recycle(PixelStorage* storage) noexcept;
    // Frees idle buffers until at most `keep` remain.
    void trimIdle(std::size_t keep) noexcept;

    const int width;
    const int height;
    const std::size_t minimumBufferCount;

    std::mutex mutex;
    // guarded by mutex
    PixelStorage* idleHead = nullptr;  // most recently returned first
    std::size_t idleCount = 0;
    bool closed = false;
};

}  // namespace qv::detail
