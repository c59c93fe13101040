/*
 * Fills rings with tiny frames at chosen times and checks which frames can still be found after
 * appends, lookups, pruning and flushes. A lookup takes a time in seconds and gives back the frame
 * due then, falling back to the oldest or newest one outside the buffered range. Frames leave the
 * ring when it is full, when a prune cuts them off or when it is flushed. The last test does all
 * of this on one thread while three others look frames up.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

#include "engine/DecodedFrame.h"
#include "engine/FrameRingBuffer.h"

namespace qv {
namespace {

// Puts the time on a grid of 1/10000 s, fine enough for 1.0395 to become 10395/10000. Rounding
// matters: a product just under a whole number would otherwise be cut to the tick below.
DecodedFrame frameAt(double seconds) {
    return DecodedFrame{MediaTime(std::llround(seconds * 10000.0), 10000),
                        PixelBuffer::create(1, 1)};
}

void appendAll(FrameRingBuffer& ring, std::initializer_list<double> times) {
    for (double t : times) ring.append(frameAt(t));
}

TEST(FrameRingBuffer, LooksUpTheNewestFrameDueWithinHalfAMillisecond) {
    FrameRingBuffer ring(16);
    appendAll(ring, {1.00, 1.04, 1.08});
    struct Case {
        double asked;
        double expected;
    };
    const Case cases[] = {
        {1.0395, 1.04},  // 0.5 ms early still counts as due
        {1.0394, 1.00},  // 0.6 ms early does not
        {0.5, 1.00},     // before the buffered range: the oldest frame
        {1.00, 1.00},   {1.02, 1.00}, {1.079, 1.04},
        {1.08, 1.08},   {5.0, 1.08},  // past the end: the newest frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        auto found = ring.frame(c.asked);
        ASSERT_TRUE(found);
        EXPECT_DOUBLE_EQ(found->timeSeconds(), c.expected);
    }
}

TEST(FrameRingBuffer, AmongEqualTimesTheLastAppendedWins) {
    FrameRingBuffer ring(8);
    ring.append(frameAt(1.0));
    // The two times are equal, so the pixel buffer is what tells these frames apart.
    DecodedFrame first = frameAt(2.0);
    DecodedFrame second = frameAt(2.0);
    ring.append(first);
    ring.append(second);
    ring.append(frameAt(3.0));
    // 2.0 hits the equal pair exactly; 2.5 falls between it and the frame at 3.0 and has to step
    // back to the same last-appended frame.
    for (double t : {2.0, 2.5}) {
        auto found = ring.frame(t);
        ASSERT_TRUE(found);
        EXPECT_TRUE(found->pixelBuffer == second.pixelBuffer) << t;
    }
    EXPECT_EQ(ring.count(), 4);
}

TEST(FrameRingBuffer, KeepsAtMostItsCapacityDroppingTheOldest) {
    struct Case {
        int requested;
        int capacity;
    };
    // Requests under two, negative ones included, give a ring of two.
    const Case cases[] = {{-1, 2}, {0, 2}, {1, 2}, {2, 2}, {5, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        FrameRingBuffer ring(c.requested);
        EXPECT_EQ(ring.capacity(), c.capacity);
        // Three more than fit. With a capacity of 5, times 0 to 7 go in and 3 to 7 stay, so the
        // ends are 8 - 5 = 3 and 8 - 1 = 7.
        const int appended = c.capacity + 3;
        for (int i = 0; i < appended; ++i) ring.append(frameAt(i));
        EXPECT_EQ(ring.count(), c.capacity);
        EXPECT_EQ(ring.earliestSeconds(), double(appended - c.capacity));
        EXPECT_EQ(ring.latestSeconds(), double(appended - 1));
    }
}

TEST(FrameRingBuffer, EmptyRingAnswersNothing) {
    FrameRingBuffer ring(4);
    ring.append(frameAt(1.0));
    ring.flush();
    EXPECT_EQ(ring.count(), 0);
    EXPECT_FALSE(ring.frame(1.0));
    EXPECT_FALSE(ring.earliestSeconds());
    EXPECT_FALSE(ring.latestSeconds());
    const auto both = ring.frameAndLatest(1.0);
    EXPECT_FALSE(both.frame);
    EXPECT_FALSE(both.latestSeconds);
    ring.pruneBefore(10.0, 1.5);
    EXPECT_EQ(ring.count(), 0);
}

TEST(FrameRingBuffer, FrameAndLatestComeFromOneLookup) {
    FrameRingBuffer ring(16);
    appendAll(ring, {0.0, 0.04, 0.08, 0.12});
    const auto both = ring.frameAndLatest(0.05);
    ASSERT_TRUE(both.frame);
    EXPECT_DOUBLE_EQ(both.frame->timeSeconds(), 0.04);
    EXPECT_EQ(both.latestSeconds, 0.12);
}

TEST(FrameRingBuffer, PruneKeepsTheFrameOnScreenAtTheCut) {
    struct Case {
        const char* name;
        std::vector<double> frames;
        double playhead;
        double margin;
        std::vector<double> kept;
    };
    // The cut is playhead minus margin, and the newest frame at or before it stays with all later
    // ones. 2.0 - 1.5 cuts at 0.5, a frame's own time; 1.95 - 1.5 cuts at 0.45, where the frame at
    // 0.4 is still showing.
    const Case cases[] = {
        {"cut on a frame", {0.0, 0.4, 0.5, 0.6}, 2.0, 1.5, {0.5, 0.6}},
        {"cut between frames", {0.0, 0.4, 0.5, 0.6}, 1.95, 1.5, {0.4, 0.5, 0.6}},
        {"cut past the end", {0.0, 0.4, 0.5, 0.6}, 11.5, 1.5, {0.6}},
        {"cut before the start", {0.0, 0.4, 0.5, 0.6}, 1.0, 1.5, {0.0, 0.4, 0.5, 0.6}},
        {"one frame", {0.0}, 100.0, 1.5, {0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameRingBuffer ring(16);
        for (double t : c.frames) ring.append(frameAt(t));
        ring.pruneBefore(c.playhead, c.margin);
        // Pruning removes a prefix, so the count and both ends name the frames kept.
        EXPECT_EQ(ring.count(), static_cast<int>(c.kept.size()));
        EXPECT_EQ(ring.earliestSeconds(), c.kept.front());
        EXPECT_EQ(ring.latestSeconds(), c.kept.back());
    }
}

TEST(FrameRingBuffer, DroppedFramesReleaseTheirBuffersButHandedOutOnesStayValid) {
    FrameRingBuffer ring(2);
    DecodedFrame oldest = frameAt(1.0);
    ring.append(oldest);
    // One reference is held here and one by the ring.
    EXPECT_EQ(oldest.pixelBuffer.useCount(), 2);
    auto handedOut = ring.frame(1.0);
    ASSERT_TRUE(handedOut);
    EXPECT_EQ(oldest.pixelBuffer.useCount(), 3);

    ring.append(frameAt(2.0));
    ring.append(frameAt(3.0));                    // drops the oldest
    EXPECT_EQ(oldest.pixelBuffer.useCount(), 2);  // ours and the handed-out copy
    EXPECT_TRUE(handedOut->pixelBuffer);
    ring.flush();
    EXPECT_EQ(ring.count(), 0);
}

TEST(FrameRingBuffer, ConcurrentLookupsSeeOneConsistentState) {
    FrameRingBuffer ring(64);
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    std::atomic<int> inconsistent{0};
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!done.load()) {
                // Both values have to come from one lookup: with two separate ones, a flush in
                // between could leave a frame without a latest time.
                const auto both = ring.frameAndLatest(7.5);
                if (both.frame.has_value() != both.latestSeconds.has_value()) ++inconsistent;
                if (both.frame && both.frame->timeSeconds() > *both.latestSeconds) ++inconsistent;
            }
        });
    }
    // Times run from 0 to 29.99 s. The readers' 7.5 s is therefore first past the end, then inside
    // the buffered range, then before it once pruning has moved on. Each flush comes right after
    // an append and leaves the ring empty for a moment.
    for (int i = 0; i < 3000; ++i) {
        ring.append(frameAt(i * 0.01));
        if (i % 10 == 0) ring.pruneBefore(i * 0.01, 0.2);
        if (i % 500 == 0) ring.flush();
    }
    // Set before the joins, since the readers loop until they see it.
    done = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(inconsistent.load(), 0);
}

}  // namespace
}  // namespace qv
