/*
 * Checks the memory behind pictures, from single buffers to the pools that recycle them. A
 * PixelBuffer is a counted handle: copies share the pixels, and dropping the last one either frees
 * the memory or, for a pool's buffer, makes it idle in that pool. flush() then cuts the idle
 * buffers down to the pool's minimum and trim() down to none, while buffers in use are left alone.
 * Several tests recognise reuse by comparing addresses or by finding old bytes again, so the order
 * in which handles are dropped matters.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "engine/DecodedFrame.h"
#include "engine/FramePool.h"
#include "engine/PixelBuffer.h"
#include "engine/PixelBufferPool.h"
#include "engine/base/LargePages.h"

namespace qv {
namespace {

bool aligned64(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 64 == 0; }

// Writes a pattern that differs per row and per byte, so a copy with the wrong stride shows.
void fillPattern(const PixelBuffer& buffer, std::uint8_t seed) {
    for (int y = 0; y < buffer.height(); ++y) {
        std::uint8_t* row = buffer.row(y);
        for (std::size_t x = 0; x < buffer.bytesPerRow(); ++x) {
            // Seed 3, row 2, byte 5 gives 3 + 14 + 5 = 22. The value wraps at 256, and the whole
            // stride is filled, padding included.
            row[x] = static_cast<std::uint8_t>(seed + y * 7 + x);
        }
    }
}

TEST(PixelBuffer, RowsAreAlignedTo64Bytes) {
    struct Case {
        int width;
        int height;
        std::size_t bytesPerRow;
    };
    // A row is 4 bytes per pixel rounded up to a multiple of 64: 17 pixels need 68 bytes and get
    // 128, 1366 need 5464 and get 5504, and 1920 need exactly 7680.
    const Case cases[] = {
        {1, 1, 64}, {16, 3, 64}, {17, 2, 128}, {1366, 768, 5504}, {1920, 1080, 7680},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        PixelBuffer b = PixelBuffer::create(c.width, c.height);
        ASSERT_TRUE(b);
        EXPECT_EQ(b.width(), c.width);
        EXPECT_EQ(b.height(), c.height);
        EXPECT_EQ(b.bytesPerRow(), c.bytesPerRow);
        EXPECT_EQ(b.byteCount(), c.bytesPerRow * static_cast<std::size_t>(c.height));
        EXPECT_TRUE(aligned64(b.data()));
        EXPECT_TRUE(aligned64(b.row(c.height - 1)));
        // Rows just outside the picture give null and not an address beyond the pixels.
        EXPECT_EQ(b.row(c.height), nullptr);
        EXPECT_EQ(b.row(-1), nullptr);
        // The whole extent is writable (a sanitizer run checks the bounds).
        std::memset(b.data(), 0x5a, b.byteCount());
    }
}

TEST(PixelBuffer, RefusesSizesOutOfRange) {
    const int max = PixelBuffer::kMaxDimension;
    // Each pair has one bad side and one good one, so both sides are shown to be checked on their
    // own.
    const std::pair<int, int> sizes[] = {{0, 1},  {1, 0},       {-4, 4},
                                         {4, -4}, {max + 1, 1}, {1, max + 1}};
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        PixelBuffer b = PixelBuffer::create(w, h);
        EXPECT_FALSE(b);
        EXPECT_EQ(b.data(), nullptr);
        EXPECT_EQ(b.width(), 0);
        EXPECT_EQ(b.byteCount(), 0u);
        // A pool rejects such a size when it is created, before anyone asks it for a buffer.
        EXPECT_FALSE(PixelBufferPool::create(w, h, 4));
    }
}

TEST(PixelBuffer, HandlesShareOneBufferAndCountReferences) {
    PixelBuffer a = PixelBuffer::create(8, 8);
    ASSERT_TRUE(a);
    EXPECT_EQ(a.useCount(), 1);
    {
        PixelBuffer b = a;
        EXPECT_EQ(a.useCount(), 2);
        EXPECT_TRUE(b == a);
        EXPECT_EQ(b.data(), a.data());
        // The frame holds a handle of its own, so it adds one to the count, and copying the frame
        // adds another without copying pixels.
        DecodedFrame frame{MediaTime(1001, 24000), b};
        EXPECT_EQ(a.useCount(), 3);
        DecodedFrame copied = frame;
        EXPECT_EQ(a.useCount(), 4);
        EXPECT_DOUBLE_EQ(copied.timeSeconds(), 1001.0 / 24000.0);
    }
    EXPECT_EQ(a.useCount(), 1);

    PixelBuffer moved = std::move(a);
    EXPECT_FALSE(a);  // NOLINT(bugprone-use-after-move): moved-from handles are empty
    EXPECT_EQ(moved.useCount(), 1);
    // Releasing the old buffer before taking the new reference would free the only one here.
    moved = moved;  // self-assignment keeps the buffer
    EXPECT_TRUE(moved);
    moved.reset();
    EXPECT_FALSE(moved);
    // Equality means the same buffer, not the same size or content. Both temporaries live until
    // the statement ends, so they cannot share an address.
    EXPECT_FALSE(PixelBuffer::create(8, 8) == PixelBuffer::create(8, 8));
}

TEST(LargePages, MapsWholeHugePagesWhereTheyWasteAtMostAQuarter) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    struct Case {
        const char* what;
        std::size_t bytes;
        std::size_t mapped;
    };
    // The quarter is measured against the bytes asked for. 3.25 MiB in two huge pages wastes 0.75
    // MiB, about 23 %, and gets 4 MiB. 3 MiB and one byte would waste almost a third, so it is
    // rounded up to 4096-byte pages instead.
    const Case cases[] = {
        {"exactly one huge page", 2 * kMiB, 2 * kMiB},
        {"720p BGRA, 14 % over", 5120 * 720, 4 * kMiB},
        {"1080p BGRA", 7680 * 1080, 8 * kMiB},
        {"2160p BGRA", 15360 * 2160, 32 * kMiB},
        {"just over a huge page: small pages", 2 * kMiB + 64, 2 * kMiB + 4096},
        {"under a quarter short of whole pages", 3 * kMiB + kMiB / 4, 4 * kMiB},
        {"more than a quarter short", 3 * kMiB + 1, 3 * kMiB + 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(largePages::mappedBytes(c.bytes), c.mapped);
    }
}

// What a parked reel gives back must leave the process, not stay in malloc's free lists.
TEST(PixelBuffer, FreedPictureMemoryIsGivenBackToTheSystem) {
    const long page = sysconf(_SC_PAGESIZE);
    const auto resident = [page](const std::uint8_t* address) {
        // mincore accepts only addresses at the start of a page, so the address is rounded down.
        // The call fails for an unmapped page; for a mapped one, the lowest bit of the state tells
        // whether it is in memory.
        const auto start = reinterpret_cast<std::uintptr_t>(address) / page * page;
        unsigned char state = 0;
        const bool mapped = mincore(reinterpret_cast<void*>(start), std::size_t(page), &state) == 0;
        return mapped && (state & 1) != 0;
    };
    std::vector<PixelBuffer> buffers;
    std::vector<const std::uint8_t*> lastBytes;
    for (int i = 0; i < 4; ++i) {
        PixelBuffer b = PixelBuffer::create(1920, 1080);
        ASSERT_TRUE(b);
        // A fresh mapping has no memory behind it until it is written, so without this the first
        // check below would fail.
        std::memset(b.data(), 0x5a, b.byteCount());
        lastBytes.push_back(b.data() + b.byteCount() - 1);
        buffers.push_back(std::move(b));
    }
    for (const std::uint8_t* address : lastBytes) EXPECT_TRUE(resident(address));
    buffers.clear();
    // The addresses are only asked about, not read through. No picture may be created between the
    // clear and this check, since it could be mapped at a released address.
    for (const std::uint8_t* address : lastBytes) EXPECT_FALSE(resident(address));
}

TEST(MediaTime, SecondsOfAnInvalidTimeAreNaN) {
    EXPECT_DOUBLE_EQ(MediaTime(3, 2).seconds(), 1.5);
    EXPECT_DOUBLE_EQ(MediaTime(-1, 25).seconds(), -0.04);
    // A default time and one with a negative scale are both invalid, while a negative value over a
    // positive scale is an ordinary time. NaN never equals itself, hence isnan.
    EXPECT_TRUE(std::isnan(MediaTime().seconds()));
    EXPECT_TRUE(std::isnan(MediaTime(1, -1).seconds()));
}

TEST(PixelBufferPool, MinimumCountIsRetainedNeverPreallocated) {
    auto pool = PixelBufferPool::create(64, 32, 2);
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool->idleCount(), 0u);  // nothing allocated up front
    pool->flush();
    EXPECT_EQ(pool->idleCount(), 0u);

    std::vector<PixelBuffer> held;
    std::set<std::uint8_t*> seen;
    for (int i = 0; i < 5; ++i) {
        held.push_back(pool->makeBuffer());
        ASSERT_TRUE(held.back());
        EXPECT_EQ(held.back().width(), 64);
        EXPECT_EQ(held.back().height(), 32);
        seen.insert(held.back().data());
    }
    // All five are held at once, so equal addresses would mean that one buffer was handed out
    // twice.
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(pool->idleCount(), 0u);

    PixelBuffer kept = held[0];
    held.clear();  // four come back; `kept` is still in use
    EXPECT_EQ(pool->idleCount(), 4u);

    pool->flush();  // idle beyond the minimum go
    EXPECT_EQ(pool->idleCount(), 2u);
    std::memset(kept.data(), 1, kept.byteCount());  // a buffer in use is untouched by flush

    // Reuse hands back retained buffers before allocating.
    PixelBuffer again1 = pool->makeBuffer();
    PixelBuffer again2 = pool->makeBuffer();
    // Both retained buffers are taken here, which the idle count of 0 below confirms; the set
    // proves that they are old ones.
    EXPECT_TRUE(seen.count(again1.data()));
    EXPECT_TRUE(seen.count(again2.data()));
    EXPECT_EQ(pool->idleCount(), 0u);
    EXPECT_EQ(again1.useCount(), 1);

    // Trimming gives back the retained buffers too, never one in use.
    again1.reset();
    again2.reset();
    EXPECT_EQ(pool->idleCount(), 2u);
    pool->trim();
    EXPECT_EQ(pool->idleCount(), 0u);
    std::memset(kept.data(), 2, kept.byteCount());
    kept.reset();
    EXPECT_EQ(pool->idleCount(), 1u);  // still recycled after a trim
}

TEST(PixelBufferPool, NegativeMinimumCountsAsZero) {
    auto pool = PixelBufferPool::create(4, 4, -3);
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool->minimumBufferCount(), 0u);
    // The returned handle is dropped at the end of the statement, which at once makes its buffer
    // idle.
    pool->makeBuffer();
    EXPECT_EQ(pool->idleCount(), 1u);
    pool->flush();
    EXPECT_EQ(pool->idleCount(), 0u);
}

TEST(PixelBufferPool, BuffersOutliveTheirPool) {
    PixelBuffer survivor;
    {
        auto pool = PixelBufferPool::create(32, 32, 4);
        ASSERT_TRUE(pool);
        PixelBuffer idle = pool->makeBuffer();
        survivor = pool->makeBuffer();
        idle.reset();
        EXPECT_EQ(pool->idleCount(), 1u);

        // Moving the pool keeps its buffers' home; the moved-from pool hands out nothing.
        PixelBufferPool moved = std::move(*pool);
        EXPECT_FALSE(pool->makeBuffer());
        EXPECT_EQ(moved.idleCount(), 1u);
    }
    // The pool is gone; the buffer still works and is freed when dropped (sanitizer runs check).
    ASSERT_TRUE(survivor);
    std::memset(survivor.data(), 7, survivor.byteCount());
    // Copying and dropping handles still has to count correctly without the pool; the last handle
    // frees the pixels.
    PixelBuffer copy = survivor;
    survivor.reset();
    EXPECT_EQ(copy.data()[0], 7);
}

TEST(PixelBufferPool, BuffersReturnWholeUnderConcurrentUse) {
    auto pool = PixelBufferPool::create(16, 16, 0);
    ASSERT_TRUE(pool);
    constexpr int kThreads = 6;
    constexpr int kRounds = 2000;
    // One list per thread, all created before the threads start, so they need no lock for their
    // notes.
    std::vector<std::vector<std::uint8_t*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                PixelBuffer a = pool->makeBuffer();
                PixelBuffer b = a;  // a second reference dropped in the other order
                seen[static_cast<std::size_t>(t)].push_back(a.data());
                a.data()[0] = static_cast<std::uint8_t>(t);
                // The buffer must stay out of the pool while b holds it. If this returned it,
                // another thread could take it and write its own number, which the next check
                // would notice.
                a.reset();
                EXPECT_EQ(b.data()[0], static_cast<std::uint8_t>(t));
            }
        });
    }
    for (auto& th : threads) th.join();
    // No flush happened, so nothing was freed: every buffer ever made is idle again, exactly once.
    std::set<std::uint8_t*> distinct;
    for (const auto& list : seen) distinct.insert(list.begin(), list.end());
    // A buffer that came back twice would make the idle count larger than the number of addresses,
    // and a lost one would make it smaller.
    EXPECT_EQ(pool->idleCount(), distinct.size());
    // A thread holds one buffer at a time, so six threads never need more than six, as long as
    // idle ones are reused.
    EXPECT_LE(distinct.size(), static_cast<std::size_t>(kThreads));
}

TEST(FramePool, CopiesTheCommonRowsAtEachStride) {
    struct Case {
        const char* name;
        int sourceWidth;
        int sourceHeight;
        int poolWidth;
        int poolHeight;
    };
    const Case cases[] = {
        {"same size", 1920, 1080, 1920, 1080},
        {"taller source", 1920, 1088, 1920, 1080},
        {"narrower and shorter source", 100, 10, 200, 20},
        {"wider source", 300, 12, 100, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pool = FramePool::create(c.poolWidth, c.poolHeight, 2);
        ASSERT_TRUE(pool);
        EXPECT_EQ(pool->width(), c.poolWidth);
        EXPECT_EQ(pool->height(), c.poolHeight);

        // Leave a recognisable picture in the buffer the copy will reuse.
        PixelBuffer stale = pool->makeBuffer();
        std::memset(stale.data(), 0xAB, stale.byteCount());
        // Makes the marked buffer idle, so copy() picks it up; a fresh buffer would not show 0xAB
        // in the bytes left untouched.
        stale.reset();

        PixelBuffer source = PixelBuffer::create(c.sourceWidth, c.sourceHeight);
        fillPattern(source, 3);
        PixelBuffer copy = pool->copy(source);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy.width(), c.poolWidth);

        const int rows = std::min(c.sourceHeight, c.poolHeight);
        // The copy goes by stride and so takes padding along. For 100 pixels into 200 the strides
        // are 448 and 832: each of the 10 common rows gets 448 bytes, and the remaining 384 keep
        // the old content.
        const std::size_t rowBytes = std::min(source.bytesPerRow(), copy.bytesPerRow());
        for (int y = 0; y < copy.height(); ++y) {
            const std::uint8_t* got = copy.row(y);
            if (y < rows) {
                ASSERT_EQ(std::memcmp(got, source.row(y), rowBytes), 0) << "row " << y;
            }
            // Bytes the copy does not reach keep what the buffer held.
            const std::size_t from = y < rows ? rowBytes : 0;
            for (std::size_t x = from; x < copy.bytesPerRow(); ++x) {
                ASSERT_EQ(got[x], 0xAB) << "row " << y << " byte " << x;
            }
        }
    }
}

TEST(FramePool, FailsForBadSizesAndEmptySources) {
    // A size that is out of range gives no pool at all, so callers have to test the result before
    // using it.
    EXPECT_FALSE(FramePool::create(0, 1080, 6));
    auto pool = FramePool::create(8, 8, 6);
    ASSERT_TRUE(pool);
    EXPECT_FALSE(pool->copy(PixelBuffer()));
    EXPECT_EQ(pool->pool().idleCount(), 0u);  // nothing taken from the pool for nothing
    PixelBuffer b = pool->makeBuffer();
    ASSERT_TRUE(b);
    b.reset();
    EXPECT_EQ(pool->pool().idleCount(), 1u);
    pool->flush();  // within the capacity: kept
    EXPECT_EQ(pool->pool().idleCount(), 1u);
    pool->trim();  // a parked owner gives everything back
    EXPECT_EQ(pool->pool().idleCount(), 0u);
}

}  // namespace
}  // namespace qv
