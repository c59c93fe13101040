#include "engine/base/LargePages.h"

#include <sys/mman.h>

#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// The sanitizer knows nothing of our mappings: the slack after a buffer is marked unusable,
// so that writing past the buffer is still caught, and marked usable again before unmapping.
#define QV_MARK_UNUSABLE(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define QV_MARK_USABLE(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define QV_MARK_UNUSABLE(address, size) ((void)(address), (void)(size))
#define QV_MARK_USABLE(address, size) ((void)(address), (void)(size))
#endif

namespace qv::largePages {

namespace {

constexpr std::size_t kSmallPageBytes = 4096;

constexpr std::size_t roundedUp(std::size_t bytes, std::size_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

}  // namespace

std::size_t mappedBytes(std::size_t bytes) noexcept {
    const std::size_t whole = roundedUp(bytes, kHugePageBytes);
    return (whole - bytes) * 4 <= bytes ? whole : roundedUp(bytes, kSmallPageBytes);
}

void* allocate(std::size_t bytes) noexcept {
    if (bytes == 0 || bytes > SIZE_MAX / 2) return nullptr;
    const std::size_t length = mappedBytes(bytes);
    // Mapped with a huge page of slack, whose unaligned ends go back at once.
    const std::size_t reserved = length + kHugePageBytes;
    void* mapping =
        mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return nullptr;
    const auto base = reinterpret_cast<std::uintptr_t>(mapping);
    const std::uintptr_t aligned = roundedUp(base, kHugePageBytes);
    if (aligned > base) munmap(mapping, aligned - base);
    const std::uintptr_t end = aligned + length;
    if (base + reserved > end) munmap(reinterpret_cast<void*>(end), base + reserved - end);
    // Refused where the kernel has no transparent huge pages: the pages are then small ones.
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    QV_MARK_UNUSABLE(reinterpret_cast<void*>(aligned + bytes), length - bytes);
    return reinterpret_cast<void*>(aligned);
}

void release(void* memory, std::size_t bytes) noexcept {
    if (memory == nullptr) return;
    QV_MARK_USABLE(memory, mappedBytes(bytes));
    munmap(memory, mappedBytes(bytes));
}

}  // namespace qv::largePages
