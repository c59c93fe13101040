#pragma once

// A reel router on virtual time whose movies are written down by the test: each path names a
// duration and a frame rate, or an error the opening gives back.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/FrameDecoding.h"
#include "engine/GlCompositor.h"
#include "engine/ReelRouter.h"
#include "engine/ScrubDiagLog.h"
#include "engine/SharedGl.h"
#include "engine/VideoOutputPipeline.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/Scheduler.h"
#include "engine/base/VirtualClock.h"

namespace qv {

// What the tests see of the router's insides.
struct ReelRouterTestAccess {
    // Closes a reel's pipeline as an eviction would: the reel stays, its pipeline goes.
    static void closePipeline(ReelRouter& router, const Uuid& id) {
        if (auto node = router.openPipelines_.extract(id)) node.mapped()->stopDecoding();
        if (auto node = router.parkedPipelines_.extract(id)) node.mapped()->stopDecoding();
    }
    // The active pipeline as the card and preview threads copy it.
    static std::shared_ptr<VideoOutputPipeline> activePipeline(const ReelRouter& router) {
        return router.activeCopy().pipeline;
    }
    static std::shared_ptr<VideoOutputPipeline> openPipeline(const ReelRouter& router,
                                                             const Uuid& id) {
        const auto it = router.openPipelines_.find(id);
        return it == router.openPipelines_.end() ? nullptr : it->second;
    }
    static size_t openingCount(const ReelRouter& router) { return router.openingReelIds_.size(); }
    static std::shared_ptr<VideoOutputPipeline> parkedPipeline(const ReelRouter& router,
                                                               const Uuid& id) {
        const auto it = router.parkedPipelines_.find(id);
        return it == router.parkedPipelines_.end() ? nullptr : it->second;
    }
    // The shared preview compositor, if one is built.
    static std::shared_ptr<GlCompositor> previewCompositor(ReelRouter& router) {
        std::lock_guard lock(router.previewCompositorMutex_);
        return router.cachedPreviewCompositor_;
    }
};

namespace test {

// A movie of `durationSeconds` at `frameRate`: frame i shows at i / rate, its picture a small
// buffer whose first four bytes hold i. A seek lands on the key frame at or before the time (one
// every `keyFrameInterval` frames); a movie that does not decode fails every nextFrame(), one
// damaged from a frame on fails at that frame and every later one.
class WrittenMovie final : public FrameDecoding {
public:
    // Every picture is filled with `bgra` before its index is stamped.
    WrittenMovie(VideoInfo info, std::array<uint8_t, 4> bgra, int keyFrameInterval = 1,
                 bool decodes = true, std::optional<int> damagedFrom = std::nullopt)
        : info_(std::move(info)),
          bgra_(bgra),
          keyFrameInterval_(std::max(keyFrameInterval, 1)),
          decodes_(decodes),
          damagedFrom_(damagedFrom) {}

    const VideoInfo& info() const override { return info_; }
    MediaTime duration() const override {
        return MediaTime::fromSeconds(std::isfinite(info_.durationSeconds) ? info_.durationSeconds
                                                                           : 0.0,
                                      1000);
    }
    float frameRate() const override { return info_.frameRate; }
    Size naturalSize() const override { return {double(info_.width), double(info_.height)}; }

    Result<void> seek(MediaTime time) override {
        const int frame = std::max(0, int(std::floor(time.seconds() * rate())));
        next_ = frame - frame % keyFrameInterval_;
        return {};
    }
    std::optional<DecodedFrame> nextFrame() override {
        if (!decodes_ || (damagedFrom_ && next_ >= *damagedFrom_)) return std::nullopt;
        const double t = next_ / rate();
        if (!(t < info_.durationSeconds)) {
            ended_ = true;
            return std::nullopt;
        }
        PixelBuffer picture = PixelBuffer::create(int(info_.width), int(info_.height));
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                std::memcpy(picture.row(y) + size_t(x) * 4, bgra_.data(), 4);
            }
        }
        const auto stamp = uint32_t(next_++);
        std::memcpy(picture.data(), &stamp, sizeof stamp);
        return DecodedFrame{MediaTime::fromSeconds(t, 90000), std::move(picture)};
    }
    bool didReachEnd() const override { return ended_; }

private:
    double rate() const { return info_.frameRate > 1.0f ? info_.frameRate : 25.0; }

    VideoInfo info_;
    std::array<uint8_t, 4> bgra_;
    const int keyFrameInterval_;
    const bool decodes_;
    const std::optional<int> damagedFrom_;
    int next_ = 0;
    bool ended_ = false;
};

class ReelRouterRig {
public:
    struct Movie {
        double durationSeconds = 10.0;
        float frameRate = 25.0f;
        std::array<uint8_t, 4> bgra{128, 128, 128, 255};  // the colour of every picture
        int keyFrameInterval = 1;
        bool decodes = true;
        std::optional<int> damagedFrom;  // the first frame that no longer decodes
    };

    VirtualClock clock;
    ManualExecutor main{clock};
    ManualScheduler scheduler{clock};
    // Path -> movie; a path with an error fails to open with it.
    std::map<std::string, Movie> movies;
    std::map<std::string, Error> failures;
    std::map<std::string, int> openings;  // openings asked per path
    // Every opening that reached the opener, in order: the path, with "!" when it had been
    // interrupted by then (the opener then gives up, as a file read does).
    std::vector<std::string> openingLog;
    std::shared_ptr<ReelRouter> router;
    // Runs inside the next composition, reel frame or gap frame (on the thread composing), then
    // is dropped: what happens while a frame is under way.
    std::function<void()> duringComposition;

    ReelRouterRig() {
        settings_->set(kDiagnosticLoggingEnabledKey, true);
        EngineSettings::install(settings_);
        ScrubDiagLog::clear();
    }
    ~ReelRouterRig() {
        router.reset();
        EngineSettings::install(std::make_shared<InMemorySettings>());
    }

    ReelRouter::Environment environment() {
        ReelRouter::Environment environment;
        environment.main = &main;
        environment.scheduler = &scheduler;
        environment.cardSupersample = 1.0;
        environment.openPipeline = [this](const std::string& path,
                                          VideoOutputPipeline::Setup setup) {
            return open(path, std::move(setup));
        };
        return environment;
    }

    // A 64 x 36 router on a real card compositor.
    bool makeRouter() {
        if (!SharedGl::available()) return false;
        // Band 1's values are asked in every composition: the hook runs there, once.
        OverlaySources sources;
        sources.amplitude = [this](double, int, double) {
            if (std::function<void()> hook = std::exchange(duringComposition, nullptr)) hook();
            return WaveformWindow{};
        };
        router = ReelRouter::create(64, 36, 1920, GlCompositorParams{}, std::move(sources),
                                    environment());
        return router != nullptr;
    }

    uint64_t now() const { return uint64_t(clock.nowNs()); }
    // Lets queued openings and their completions run, without moving time.
    void settle() { clock.runDue(); }

    std::shared_ptr<VideoOutputPipeline> probe(const std::string& path) {
        std::shared_ptr<VideoOutputPipeline> pipeline;
        router->openForProbe(path, [&](ReelRouter::PipelineResult result) {
            if (result.ok()) pipeline = result.value();
        });
        settle();
        return pipeline;
    }

    // Places a movie; fails the test when it is refused.
    Reel place(const std::string& path, double startSeconds) {
        auto placed = router->commitReel(probe(path), path, path, startSeconds);
        EXPECT_TRUE(placed.ok()) << path << " at " << startSeconds;
        return placed.ok() ? placed.value() : Reel{};
    }

    std::vector<double> starts() const {
        std::vector<double> result;
        for (const Reel& reel : router->reels()) result.push_back(reel.startSeconds);
        return result;
    }

    std::optional<double> activeMedia() const { return router->activeReelMediaPosition(now()); }

    static std::string logText() {
        std::ifstream in(ScrubDiagLog::path());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static int logCount(const std::string& needle) {
        const std::string text = logText();
        int count = 0;
        for (size_t at = text.find(needle); at != std::string::npos;
             at = text.find(needle, at + 1)) {
            ++count;
        }
        return count;
    }

private:
    Result<std::shared_ptr<VideoOutputPipeline>> open(const std::string& path,
                                                      VideoOutputPipeline::Setup setup) {
        ++openings[path];
        if (setup.cancelled && setup.cancelled->load()) {
            openingLog.push_back(path + "!");
            return Error{-1, "interrupted"};
        }
        openingLog.push_back(path);
        if (const auto failure = failures.find(path); failure != failures.end()) {
            return failure->second;
        }
        const Movie movie = movies.count(path) ? movies.at(path) : Movie{};
        VideoInfo info("H.264", "avc1", 64, 36, movie.frameRate, movie.durationSeconds, false,
                       std::nullopt, false);
        return VideoOutputPipeline::create(
            std::make_shared<WrittenMovie>(info, movie.bgra, movie.keyFrameInterval, movie.decodes,
                                           movie.damagedFrom),
            std::move(setup));
    }

    std::shared_ptr<InMemorySettings> settings_ = std::make_shared<InMemorySettings>();
};

}  // namespace test
}  // namespace qv
