#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>

#include "engine/FFmpegDecoder.h"
#include "engine/SyncCoordinator.h"
#include "engine/TransportClock.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/Scheduler.h"
#include "engine/base/VirtualClock.h"
#include "tests/support/Fixtures.h"
#include "tests/support/IndexStrip.h"

namespace qv {
namespace {

constexpr int64_t kTickNs = 5'000'000;

std::optional<uint32_t> indexOf(const PixelBuffer& picture) {
    return test::readIndexStrip(picture.data(), picture.width(), picture.height(),
                                picture.bytesPerRow());
}

// The pump on a real movie (25 fps H.264 with B-frames, 75 frames) on virtual time: every frame
// an output gets carries the index its time names, and it is the frame due at the target.
TEST(SyncCoordinatorMovie, DeliversTheFrameDueAtEachTargetThroughPlayJumpsAndTheEnd) {
    const std::string path = test::fixturePath("h264_25.mp4");
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " (made by the ctest fixture movies)";
    InMemorySettings settings;
    Result<std::shared_ptr<FFmpegDecoder>> opened = FFmpegDecoder::open(path, settings);
    ASSERT_TRUE(opened.ok());
    std::shared_ptr<FFmpegDecoder> decoder = opened.value();

    VirtualClock clock;
    ManualScheduler scheduler(clock);
    auto transport = std::make_shared<TransportClock>(GentleAbsorption::off);
    SyncCoordinator sync(decoder, transport, 1.5, 1.5, std::nullopt, 16, scheduler);
    ASSERT_DOUBLE_EQ(sync.frameDuration(), 0.04);
    const auto now = [&] { return uint64_t(clock.nowNs()); };

    // Every delivered frame: its strip names its time; it is the newest frame not after the
    // target. Returns the index, or nothing when no frame was given.
    const auto request = [&](OutputID output) -> std::optional<uint32_t> {
        const OutputFrame f = sync.outputFrame(now(), 0, 0.0, output);
        if (!f.buffer) return std::nullopt;
        const std::optional<uint32_t> index = indexOf(f.buffer);
        EXPECT_TRUE(index.has_value()) << "no index strip at " << f.mediaTime;
        if (!index) return std::nullopt;
        EXPECT_NEAR(f.mediaTime, *index * 0.04, 1e-6);
        const double due = std::min(std::floor(f.targetTime * 25.0 + 1e-6), 74.0);
        EXPECT_EQ(double(*index), due) << "target " << f.targetTime;
        return index;
    };

    transport->update(false, 1.0, 1.0, now(), ExternalSeek::no);
    sync.start(0.005);
    clock.advance(4 * kTickNs);
    EXPECT_EQ(request(OutputID::Card), 25u);
    EXPECT_GE(*sync.bufferStats().latest, 2.5);

    // 1.2 s of play, the card asking every 10 ms: never a gap, never a step back.
    transport->update(true, 1.0, 1.0, now(), ExternalSeek::no);
    uint32_t last = 25;
    for (int i = 0; i < 120; ++i) {
        clock.advance(2 * kTickNs);
        const std::optional<uint32_t> index = request(OutputID::Card);
        ASSERT_TRUE(index.has_value()) << "no frame at step " << i;
        EXPECT_GE(*index, last);
        last = *index;
    }
    EXPECT_EQ(last, 55u);

    // A jump back: nothing until the seek is covered, then the frame at the new place.
    transport->update(false, 0.4, 1.0, now(), ExternalSeek::yes);
    clock.advance(kTickNs);
    std::optional<uint32_t> afterJump;
    for (int i = 0; i < 20 && !afterJump; ++i) {
        afterJump = request(OutputID::ConsolePreview);
        if (!afterJump) clock.advance(kTickNs);
    }
    EXPECT_EQ(afterJump, 10u);
    EXPECT_EQ(sync.sweepDiagnostics().totalSeeks, 2);

    // Play past the end: the last frame stays available once the end has been decoded.
    transport->update(true, 2.5, 1.0, now(), ExternalSeek::no);
    clock.advance(1'000'000'000);
    EXPECT_TRUE(decoder->didReachEnd());
    EXPECT_NEAR(*sync.bufferStats().latest, 2.96, 1e-6);
    transport->update(false, 2.99, 1.0, now(), ExternalSeek::no);
    EXPECT_EQ(request(OutputID::Popout), 74u);

    sync.park();
    EXPECT_EQ(sync.bufferStats().count, 0);
    EXPECT_EQ(sync.poolIdleCount(), 0u);
}

}  // namespace
}  // namespace qv
