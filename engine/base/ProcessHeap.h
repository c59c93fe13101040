#pragma once

namespace qv::processHeap {

// How malloc serves a process that plays reels; called first thing in main, before any thread.
// All threads share a few arenas instead of up to eight per core. A codec opened again after a
// park (at a locate) allocates about 1 MiB of zeroed context per decoding thread; in a shared
// arena that lands on memory other codecs freed, already paged in, where an arena of the new
// reel's threads would give it fresh pages, one fault per 4 KiB (tens of milliseconds on a
// virtual machine). Fewer arenas also keep less freed memory: the reels' threads no longer each
// hold their own.
void configure() noexcept;

// The number of arenas configure() allows.
constexpr int kArenas = 4;

}  // namespace qv::processHeap
