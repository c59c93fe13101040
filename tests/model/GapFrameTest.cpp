// The preview's frame while no reel router exists, composed on the software renderer.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/GlCompositor.h"
#include "engine/TransportClock.h"
#include "tests/model/ModelFixture.h"

namespace qv::test {
namespace {

// Counts pixels whose colour channels are not all 0, on a grid of every 8th row and column.
int litPixels(const PixelBuffer& frame) {
    int lit = 0;
    for (int y = 0; y < frame.height(); y += 8) {
        const uint8_t* row = frame.row(y);
        for (int x = 0; x < frame.width(); x += 8)
            if (row[4 * x] || row[4 * x + 1] || row[4 * x + 2]) ++lit;
    }
    return lit;
}

TEST_F(ModelFixture, GapFrameIsBlackUnderTheBandStripsAtFullHd) {
    WaveformViewModel& m = build();
    m.setTcEnabled(false);
    const PixelBuffer frame = m.fallbackGapFrame(uint64_t(clock.nowNs()));
    ASSERT_TRUE(frame) << "the compositor could not be made on this machine";
    EXPECT_EQ(frame.width(), 1920);
    EXPECT_EQ(frame.height(), 1080);
    // The video is black and the background strips are black over it: only the bands and the
    // playhead light pixels, and only inside the strips.
    EXPECT_GT(litPixels(frame), 0);
    const std::vector<GlCompositor::BandInterval> strips =
        GlCompositor::bandIntervals(m.compositorParams(), 0.02f, 0.0f);
    for (int y = 0; y < frame.height(); y += 8) {
        const float fy = (y + 0.5f) / float(frame.height());
        bool inStrip = false;
        for (const auto& strip : strips) inStrip |= fy >= strip.top && fy <= strip.bottom;
        if (inStrip) continue;
        const uint8_t* row = frame.row(y);
        for (int x = 0; x < frame.width(); x += 8)
            ASSERT_FALSE(row[4 * x] || row[4 * x + 1] || row[4 * x + 2]) << x << ", " << y;
    }
    // The timecode box is drawn in a gap frame too.
    m.setTcEnabled(true);
    EXPECT_GT(litPixels(m.fallbackGapFrame(uint64_t(clock.nowNs()))), 0);
}

TEST_F(ModelFixture, GapFramesComposeOnTwoRenderThreadsWhileTheMainThreadChangesTheLook) {
    WaveformViewModel& m = build();
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0}, empty{0};
    auto render = [&] {
        while (!stop) {
            if (m.fallbackGapFrame(uint64_t(clock.nowNs())))
                ++frames;
            else
                ++empty;
        }
    };
    std::thread console(render), popout(render);
    // Until both threads have composed a few frames (a generous bound, no speed asserted).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int i = 0; frames < 4 && std::chrono::steady_clock::now() < deadline; ++i) {
        m.setWaveformHeight(0.05 + 0.001 * (i % 100));
        m.setTcEnabled(i % 2 == 0);
        m.setLookaheadSeconds(5.0 + i % 10);
        if (i % 64 == 0) std::this_thread::yield();
    }
    stop = true;
    console.join();
    popout.join();
    EXPECT_GE(frames.load(), 4);
    EXPECT_EQ(empty.load(), 0);
}

}  // namespace
}  // namespace qv::test
