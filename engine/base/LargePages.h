#pragma once

#include <cstddef>

namespace qv::largePages {

// Memory for large buffers (decoded pictures), mapped from the system on its own and backed by
// transparent huge pages where the kernel offers them. A picture's first write then takes one
// page fault per 2 MiB instead of one per 4 KiB: on a virtual machine each fault costs
// microseconds, which made filling a fresh 720p buffer take about 10 ms. Releasing unmaps at
// once, so what a parked reel gives back leaves the process whatever malloc's thresholds.

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Below this a buffer comes from the heap: a mapping of its own would not pay.
constexpr std::size_t kMinimumBytes = kHugePageBytes;

// The bytes mapped for a buffer of `bytes`: whole huge pages when that wastes at most a
// quarter of the buffer, else whole 4 KiB pages (the huge pages inside still count).
std::size_t mappedBytes(std::size_t bytes) noexcept;

// A mapping of mappedBytes(bytes), aligned on a huge page; nullptr when the system refuses.
void* allocate(std::size_t bytes) noexcept;
// Unmaps what allocate(bytes) returned.
void release(void* memory, std::size_t bytes) noexcept;

}  // namespace qv::largePages
