// The per-frame paths run on real-time threads (card callback, preview render queues, decode
// pump): once warmed up they must not allocate. This binary replaces the global allocation
// functions with counting ones, so it is kept apart from the other engine tests.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>

#include "engine/DecodedFrame.h"
#include "engine/FramePool.h"
#include "engine/FrameRingBuffer.h"
#include "engine/PixelBufferPool.h"
#include "engine/PreviewFrameRelay.h"
#include "engine/TransportClock.h"
#include "engine/base/EngineSettings.h"

namespace {

// Switches counting on for the span of a measured call. Both globals are atomic because a measured
// call may allocate on several threads, and both are constant-initialised, so operator new already
// works for objects built before main.
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

// Shared by all the operator new forms below. An attempt is counted before the memory is
// requested, so a failed one counts too, and null is returned to the caller on failure.
void* countedAllocate(std::size_t size, std::size_t alignment) {
    if (gCounting.load(std::memory_order_relaxed)) {
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    }
    // malloc(0) may return null, which operator new must not report for a successful request of
    // zero bytes.
    if (size == 0) size = 1;
    if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
    // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 100
    // bytes at alignment 64 give 163 / 64 * 64 = 128.
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

// The forms without nothrow must never return null, so a failure becomes bad_alloc here.
void* throwingAllocate(std::size_t size, std::size_t alignment) {
    void* p = countedAllocate(size, alignment);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

// Alignment 0 stands for no special request and always takes the malloc path.
void* operator new(std::size_t size) { return throwingAllocate(size, 0); }
void* operator new[](std::size_t size) { return throwingAllocate(size, 0); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return countedAllocate(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return countedAllocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t al) {
    return throwingAllocate(size, static_cast<std::size_t>(al));
}
void* operator new[](std::size_t size, std::align_val_t al) {
    return throwingAllocate(size, static_cast<std::size_t>(al));
}
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
    return countedAllocate(size, static_cast<std::size_t>(al));
}
void* operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
    return countedAllocate(size, static_cast<std::size_t>(al));
}
// Memory from malloc and from aligned_alloc is released by free alike, so every form can ignore
// the size and alignment. Releases are not counted.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace qv {
namespace {

// Allocations made by `work` on any thread.
template <typename Work>
long allocationsDuring(Work&& work) {
    // The counter is cleared before counting starts, so nothing counted is lost. The state is
    // global: a nested or concurrent call would reset the count and end the outer measurement
    // early.
    gAllocations = 0;
    gCounting = true;
    work();
    gCounting = false;
    return gAllocations.load();
}

// Proves that the counter works; without this, the zero counts expected below would mean nothing.
TEST(CountingAllocator, SeesAllocations) {
    static std::unique_ptr<int> escaped;  // kept out of the optimiser's reach
    EXPECT_GE(allocationsDuring([] { escaped = std::make_unique<int>(1); }), 1);
    escaped.reset();
    EXPECT_GE(allocationsDuring([] { PixelBuffer::create(4, 4); }), 2);
}

TEST(RealTimePaths, ClockReadingsAndReportsDoNotAllocate) {
    // Logging off: no text is built for corrections.
    EngineSettings::install(std::make_shared<InMemorySettings>());
    TransportClock clock(GentleAbsorption::on);
    // The first report is made before counting, so the measured loop starts on a clock that has
    // already been set running.
    clock.update(true, 10.0, 1.0, 1'000'000'000, ExternalSeek::no);
    double sink = 0;
    const long count = allocationsDuring([&] {
        for (int i = 1; i <= 1000; ++i) {
            // Steps of about 1/60 s. The cast comes before the multiplication because 1000 steps
            // reach about 16.7 billion, beyond a 32-bit int.
            const uint64_t host = 1'000'000'000 + uint64_t(i) * 16'666'667;
            sink += clock.position(host);
            if (i % 2 == 0) {
                // Dead band, absorb, snap, ignored step, rate change and stop in turn.
                const double truth = 10.0 + (host - 1'000'000'000) / 1e9;
                // Reports come on even steps, so i / 2 % 4 walks the table: i = 2 picks 0.05, 4
                // picks 0.4, 6 picks -0.1 and 8 picks 0.01.
                const double offsets[] = {0.01, 0.05, 0.4, -0.1};
                clock.update(true, truth + offsets[i / 2 % 4], 1.0, host, ExternalSeek::no);
            }
            if (i % 250 == 0) clock.update(true, 20.0, 0.5, host, ExternalSeek::yes);
            // Stops at 333, 666 and 999; the next even step reports playing again, so restarts are
            // measured too.
            if (i % 333 == 0) clock.stop(12.0, host, ExternalSeek::yes);
            sink += clock.isPlaying() + clock.currentRate() + clock.isInActiveScrubStream();
        }
    });
    EXPECT_EQ(count, 0);
    // Using the sum keeps the readings from being optimised away.
    EXPECT_TRUE(std::isfinite(sink));
}

TEST(RealTimePaths, RingLookupsAppendsAndPrunesDoNotAllocateOnceWarm) {
    auto pool = FramePool::create(64, 36, 105);
    ASSERT_TRUE(pool);
    FrameRingBuffer ring(101);
    auto frameAt = [&](int index) {
        return DecodedFrame{MediaTime(index, 25), pool->makeBuffer()};
    };
    // Warm-up: the ring fills to capacity and the pool makes the buffers it will recycle.
    int next = 0;
    // 110 frames exceed both the 101 given to the ring and the 105 given to the pool, so the
    // measured loop starts in the steady state.
    for (; next < 110; ++next) ring.append(frameAt(next));

    long found = 0;
    long frames = 0;
    const long count = allocationsDuring([&] {
        for (int i = 0; i < 500; ++i) {
            // Stays 50 frames behind the next index and between two frame times: with next = 110,
            // t is 2.413 s, between frame 60 (2.40) and frame 61 (2.44).
            const double t = (next - 50) / 25.0 + 0.013;
            if (ring.frame(t)) ++found;
            const auto both = ring.frameAndLatest(t);
            if (both.frame && both.latestSeconds) ++found;
            if (ring.earliestSeconds()) ++found;
            frames += ring.count();
            ring.append(frameAt(next++));
            ring.pruneBefore(t, 1.5);
            // The frame found before the append and the prune is still held here and copied after
            // them.
            if (both.frame && pool->copy(both.frame->pixelBuffer)) ++found;
        }
    });
    EXPECT_EQ(count, 0);
    // Each pass must succeed in all four checks, so a zero count cannot come from lookups that
    // found nothing.
    EXPECT_EQ(found, 500 * 4);
    EXPECT_GT(frames, 0);
}

TEST(RealTimePaths, RelayPublishAndReadsDoNotAllocate) {
    auto pool = PixelBufferPool::create(32, 18, 6);
    ASSERT_TRUE(pool);
    PreviewFrameRelay relay;
    for (int i = 0; i < 6; ++i) relay.publish(pool->makeBuffer(), i, i, i);  // warm the pool
    long found = 0;
    const long count = allocationsDuring([&] {
        // Starting at 10 keeps the unsigned subtractions below from wrapping: the first pass
        // publishes with 100 and 95 and reads at 85.
        for (uint64_t i = 10; i < 1000; ++i) {
            relay.publish(pool->makeBuffer(), i * 10, i * 10 - 5, i / 25.0);
            if (relay.latest(i * 10 - 15)) ++found;
            if (relay.latestWithMedia(i * 10)) ++found;
            if (relay.latestPublished()) ++found;
            if (i % 100 == 0) relay.discardFuture(i * 10 - 20);
        }
    });
    EXPECT_EQ(count, 0);
    // Looser than the ring test: some reads must succeed, but not every one has to.
    EXPECT_GT(found, 0);
}

}  // namespace
}  // namespace qv
