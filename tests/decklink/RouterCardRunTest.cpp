// The card manager on a stepped simulated card, rendering through a real reel router: two fixture
// movies with a gap between them, played by transport reports on virtual time. The card frames
// show each reel's frames (named by their index strips) and black gap frames, and a few of them
// are written as PNG into the build tree for a person to look at.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/decklink/DeckLinkManager.h"
#include "engine/ReelRouter.h"
#include "engine/SharedGl.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/Scheduler.h"
#include "engine/base/VirtualClock.h"
#include "tests/decklink/CardTestSupport.h"
#include "tests/support/Fixtures.h"
#include "tests/support/IndexStrip.h"
#include "tests/support/PngWriter.h"

namespace qv::test {
namespace {

constexpr int64_t kFrameNs = 40'000'000;

// The reel a card frame belongs to, from its index strip: 1 for reel A, 2 for B, 0 for black.
std::optional<uint32_t> reelOf(card::VideoFrame& frame, const std::string& pngPath) {
    auto buffer = frame.videoBuffer();
    void* bytes = nullptr;
    buffer->startAccess(card::BufferAccess::read);
    buffer->bytes(&bytes);
    const auto* pixels = static_cast<const uint8_t*>(bytes);
    const int width = int(frame.width());
    const int height = int(frame.height());
    const auto rowBytes = size_t(frame.rowBytes());
    const auto index = readIndexStrip(pixels, width, height, rowBytes);
    if (!pngPath.empty()) writePng(pngPath, pixels, width, height, rowBytes);
    buffer->endAccess(card::BufferAccess::read);
    if (!index) return std::nullopt;
    return *index / 1000;
}

class RouterCardRunTest : public SimulatedCardTest {
protected:
    void settle() { clock_.runDue(); }

    Reel place(const std::string& file, double start) {
        std::shared_ptr<VideoOutputPipeline> pipeline;
        router_->openForProbe(fixturePath(file), [&](ReelRouter::PipelineResult result) {
            if (result.ok()) pipeline = result.value();
        });
        settle();
        EXPECT_TRUE(pipeline) << file;
        auto placed = router_->commitReel(pipeline, fixturePath(file), file, start);
        EXPECT_TRUE(placed.ok()) << file;
        return placed.ok() ? placed.value() : Reel{};
    }

    VirtualClock clock_;
    ManualExecutor main_{clock_};
    ManualScheduler scheduler_{clock_};
    std::shared_ptr<ReelRouter> router_;
};

TEST_F(RouterCardRunTest, TheCardShowsTheReelsAndTheGapBetweenThem) {
    for (const char* file : {"reel_a.mp4", "reel_b.mp4"}) {
        ASSERT_TRUE(std::filesystem::exists(fixturePath(file)))
            << file << " (made by the ctest fixture movies)";
    }
    ASSERT_TRUE(SharedGl::available()) << "no EGL display with OpenGL ES 3.0";
    card::SimulatedDeviceSpec device;
    device.output.modes = {{card::fourCC("Hp25"), "1080p25", 1920, 1080, 1000, 25000}};
    device.intAttributes[card::kAttrMinimumPrerollFrames] = 3;
    install({device});

    DeckLinkManager manager(main_, scheduler_, clock_);
    ReelRouter::Environment environment;
    environment.main = &main_;
    environment.scheduler = &scheduler_;
    environment.cardSupersample = 1.0;
    OverlaySources sources;
    sources.amplitude = [](double seconds, int count, double) {
        return WaveformWindow::uniform(float(0.5 + 0.4 * std::sin(seconds * 3.0)), count);
    };
    GlCompositorParams params(0.5f, 0.08f, {0.2f, 0.9f, 0.4f, 1.0f}, {1.0f, 0.2f, 0.2f, 1.0f}, 0.0f,
                              0.88f, 0.02f, 0.5f, 0.6f, true, std::nullopt);
    router_ = ReelRouter::create(640, 360, int(manager.cardMaxLongEdge()), params, sources,
                                 environment);
    ASSERT_TRUE(router_);
    place("reel_a.mp4", 0.0);  // [0, 2)
    place("reel_b.mp4", 3.0);  // [3, 5), after a one-second gap

    bool answered = false;
    std::optional<std::string> description;
    manager.start(router_, 25.0f, 640, 360, 0.0, [&](std::optional<std::string> d) {
        answered = true;
        description = std::move(d);
    });
    for (int i = 0; i < 100 && !answered; ++i) settle();
    ASSERT_TRUE(answered);
    ASSERT_TRUE(description) << "the card did not start";

    const std::string pngDir = std::string(QV_TEST_OUTPUT_DIR) + "/router-card";
    std::filesystem::create_directories(pngDir);
    const std::map<int, std::string> pictures = {
        {25, "a-1.0s"}, {62, "gap-2.5s"}, {100, "b-4.0s"}};
    std::map<uint32_t, int> framesPerReel;
    // A frame is rendered one card lead (one or two frames here) ahead of its report.
    for (int step = 0; step < 140; ++step) {
        const double t = double(step) * 0.04;
        router_->updateFromProTools(true, t, 1.0, uint64_t(clock_.nowNs()), ExternalSeek::no);
        settle();
        card().setStreamTime((step + 1) * 1000);
        ASSERT_TRUE(card().completeNext());
        const auto name = pictures.find(step);
        const auto reel = reelOf(*card().scheduled().back().frame,
                                 name == pictures.end() ? "" : pngDir + "/" + name->second + ".png");
        ASSERT_TRUE(reel.has_value()) << "no index strip at " << t << " s";
        // Away from the joins, where the lead decides, the reel under the position shows.
        const double ahead = t + 0.06;
        if (std::abs(ahead - 2.0) > 0.1 && std::abs(ahead - 3.0) > 0.1 &&
            std::abs(ahead - 5.0) > 0.1) {
            const uint32_t expected = ahead < 2.0 ? 1 : ahead < 3.0 ? 0 : ahead < 5.0 ? 2 : 0;
            EXPECT_EQ(*reel, expected) << "at " << t << " s";
        }
        ++framesPerReel[*reel];
        clock_.advance(kFrameNs);
    }
    EXPECT_GT(framesPerReel[1], 40);
    EXPECT_GT(framesPerReel[2], 40);
    EXPECT_GT(framesPerReel[0], 20);
    manager.stop();
    settle();
}

}  // namespace
}  // namespace qv::test
