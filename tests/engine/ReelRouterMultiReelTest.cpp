// Three real movies on the timeline, A then a gap then B and C back to back, played across the
// joins by a stream of transport reports on virtual time: each card frame must show the frame of
// the reel under the session position (named by the movies' index strips), or a gap frame.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/ReelRouter.h"
#include "tests/engine/ReelRouterRig.h"
#include "tests/support/Fixtures.h"
#include "tests/support/IndexStrip.h"
#include "tests/support/PngWriter.h"

namespace qv {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int64_t kStepNs = 20'000'000;  // a report every 20 ms

struct Placement {
    const char* file;
    double start;
    uint32_t firstIndex;
};
// 2 s movies at 25 fps: A [0, 2), a gap [2, 3), B [3, 5), C [5, 7).
constexpr Placement kPlacements[] = {
    {"reel_a.mp4", 0.0, 1000},
    {"reel_b.mp4", 3.0, 2000},
    {"reel_c.mp4", 5.0, 3000},
};
constexpr double kFps = 25.0;
constexpr double kReelSeconds = 2.0;

// Bars along the bottom, far from the strip at the top.
GlCompositorParams bandAtTheBottom() {
    GlCompositorParams params(0.5f, 0.08f, {0.2f, 0.9f, 0.4f, 1.0f}, {1.0f, 0.2f, 0.2f, 1.0f},
                              0.0f, 0.88f, 0.02f, 0.5f, 0.6f, true, std::nullopt);
    return params;
}

// What the card should show at a session time: a reel's frame index, or a gap (nothing).
std::optional<uint32_t> expectedIndex(double t) {
    for (const Placement& p : kPlacements) {
        if (p.start <= t && t < p.start + kReelSeconds) {
            return p.firstIndex + uint32_t(std::floor((t - p.start) * kFps + 1e-9));
        }
    }
    return std::nullopt;
}

TEST(ReelRouterMultiReelTest, PlaysAcrossAGapAndAJoinWithTheRightFrames) {
    for (const Placement& p : kPlacements) {
        ASSERT_TRUE(std::filesystem::exists(test::fixturePath(p.file)))
            << p.file << " (made by the ctest fixture movies)";
    }
    test::ReelRouterRig rig;
    ASSERT_TRUE(SharedGl::available()) << "no EGL display with OpenGL ES 3.0";
    ReelRouter::Environment environment;
    environment.main = &rig.main;
    environment.scheduler = &rig.scheduler;
    environment.cardSupersample = 1.0;
    OverlaySources sources;
    sources.amplitude = [](double seconds, int count, double) {
        return WaveformWindow::uniform(float(0.5 + 0.4 * std::sin(seconds * 3.0)), count);
    };
    rig.router =
        ReelRouter::create(kWidth, kHeight, kWidth, bandAtTheBottom(), sources, environment);
    ASSERT_TRUE(rig.router);
    for (const Placement& p : kPlacements) rig.place(test::fixturePath(p.file), p.start);
    ASSERT_EQ(rig.router->reels().size(), 3u);

    const std::string pngDir = std::string(QV_TEST_OUTPUT_DIR) + "/multi-reel";
    std::filesystem::create_directories(pngDir);
    const std::map<int, std::string> pictures = {
        {25, "a-0.5s"}, {125, "gap-2.5s"}, {175, "b-3.5s"}, {275, "c-5.5s"}};

    std::vector<uint8_t> card(size_t(kWidth) * 4 * kHeight);
    int gapFrames = 0, reelFrames = 0, lateFrames = 0;
    std::map<uint32_t, int> perReel;
    // Half a frame into each frame, so a frame boundary never decides.
    for (int step = 0; step * kStepNs <= 7'500'000'000; ++step) {
        const double t = double(step) * double(kStepNs) / 1e9;
        rig.router->updateFromProTools(true, t, 1.0, rig.now(), ExternalSeek::no);
        rig.settle();
        if (step % 2 == 0) {
            rig.clock.advance(kStepNs);
            continue;
        }
        SCOPED_TRACE("session " + std::to_string(t) + " s");
        ASSERT_TRUE(rig.router->render(card.data(), kWidth, kHeight, kWidth * 4, rig.now(), 0,
                                       0.0));
        const auto index = test::readIndexStrip(card.data(), kWidth, kHeight, kWidth * 4);
        ASSERT_TRUE(index.has_value());
        const auto expected = expectedIndex(t);
        if (!expected) {
            EXPECT_EQ(*index, 0u) << "a gap frame (black) in the gap";
            ++gapFrames;
        } else if (*index == 0) {
            // Only right after a join, while the new reel decodes its first frame.
            ++lateFrames;
        } else {
            EXPECT_EQ(*index, *expected);
            ++reelFrames;
            ++perReel[*index / 1000];
        }
        if (const auto name = pictures.find(step); name != pictures.end()) {
            test::writePng(pngDir + "/" + name->second + ".png", card.data(), kWidth, kHeight,
                           kWidth * 4);
        }
        rig.clock.advance(kStepNs);
    }
    EXPECT_EQ(perReel.size(), 3u);
    EXPECT_GE(gapFrames, 25 + 12);  // the gap and after the last reel
    EXPECT_LE(lateFrames, 3);
    EXPECT_GE(reelFrames, 150 - 3);
}

}  // namespace
}  // namespace qv
