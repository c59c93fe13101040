#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/ReelRouterPort.h"
#include "engine/VideoOutputPipeline.h"
#include "engine/base/NumberText.h"

namespace qv::test {

// A reel router that records every call as one line of text ("pause 12.5 external",
// "removeReel <id>") and answers from fields the test sets. Calls from other threads (render,
// previewFrame, updateFromProTools) are recorded under a lock.
class RecordingReelRouter final : public ReelRouterPort {
public:
    std::vector<Reel> reelList;
    double position = 0;
    // When set, a transport report moves `position` to its time (a stopped session clock).
    bool positionFollowsReports = false;
    std::atomic<int> positionReads{0};
    // When set, transport reports, readings and pauses go to this clock: a real session clock
    // behind the recording (it then answers instead of `position`).
    std::shared_ptr<TransportClock> sessionClock;
    // What isPlaying answers.
    std::atomic<bool> playing{false};
    bool renderAnswer = false;
    // What previewFrame answers; set it through setPreviewAnswer while a render thread may ask.
    PixelBuffer previewAnswer;
    // What openForProbe hands its caller (at once); an error when empty.
    std::function<PipelineResult(const std::string& path)> probeAnswer;
    // The pipelines placed by commitReel, by reel id.
    std::vector<std::pair<Uuid, std::shared_ptr<VideoOutputPipeline>>> committed;
    // The listener of lost movies: a test calls it as the router would.
    std::function<void(const Reel&, const MediaLoss&)> mediaLossListener;

    void setPreviewAnswer(PixelBuffer frame) {
        std::lock_guard lock(mutex_);
        previewAnswer = std::move(frame);
    }

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void clearCalls() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }
    GlCompositorParams lastParams() const {
        std::lock_guard lock(mutex_);
        return params_;
    }

    std::vector<Reel> reels() const override { return reelList; }
    void removeReel(const Uuid& id) override {
        record("removeReel " + id.text());
        std::erase_if(reelList, [&](const Reel& r) { return r.id == id; });
    }
    void openForProbe(const std::string& path, std::function<void(PipelineResult)> done) override {
        record("openForProbe " + path);
        done(probeAnswer ? probeAnswer(path) : PipelineResult(Error{1, "no probe answer"}));
    }
    // The router's placement rule: a span that overlaps a placed reel is refused (touching is
    // fine) and the pipeline's decoding stopped; otherwise a new reel, kept in start order.
    Result<Reel> commitReel(std::shared_ptr<VideoOutputPipeline> pipeline, const std::string& path,
                            const std::string& name, double startSeconds) override {
        const VideoInfo info = pipeline->videoInfo();
        const double end = startSeconds + info.durationSeconds;
        for (const Reel& placed : reelList) {
            if (startSeconds < placed.endSeconds() && placed.startSeconds < end) {
                pipeline->stopDecoding();
                record("commitReel " + name + " " + numberText(startSeconds) + " overlap");
                return routerError(RouterError::overlap);
            }
        }
        Reel reel{Uuid::random(), path, name, startSeconds, info};
        const auto at = std::upper_bound(
            reelList.begin(), reelList.end(), reel,
            [](const Reel& a, const Reel& b) { return a.startSeconds < b.startSeconds; });
        reelList.insert(at, reel);
        committed.emplace_back(reel.id, std::move(pipeline));
        record("commitReel " + name + " " + numberText(startSeconds));
        return reel;
    }
    // The router's rule: an overlap with another placed reel is refused and changes nothing.
    void setMediaLossListener(
        std::function<void(const Reel&, const MediaLoss&)> listener) override {
        mediaLossListener = std::move(listener);
    }
    Result<void> repositionReel(const Uuid& id, double newStartSeconds) override {
        const auto moved = std::find_if(reelList.begin(), reelList.end(),
                                        [&](const Reel& r) { return r.id == id; });
        if (moved == reelList.end()) {
            record("repositionReel " + id.text() + " " + numberText(newStartSeconds) + " unknown");
            return {};
        }
        const double end = newStartSeconds + moved->durationSeconds();
        for (const Reel& placed : reelList) {
            if (placed.id != id && newStartSeconds < placed.endSeconds() &&
                placed.startSeconds < end) {
                record("repositionReel " + id.text() + " " + numberText(newStartSeconds) +
                       " overlap");
                return routerError(RouterError::overlap);
            }
        }
        moved->startSeconds = newStartSeconds;
        std::stable_sort(reelList.begin(), reelList.end(), [](const Reel& a, const Reel& b) {
            return a.startSeconds < b.startSeconds;
        });
        record("repositionReel " + id.text() + " " + numberText(newStartSeconds));
        return {};
    }
    void updateFromProTools(bool playing, double ptSeconds, double rate, uint64_t hostNs,
                            ExternalSeek seek) override {
        record(std::string("updateFromProTools ") + (playing ? "playing " : "stopped ") +
               numberText(ptSeconds) + " rate " + numberText(rate) + " at " +
               std::to_string(hostNs) + (seek == ExternalSeek::yes ? " external" : ""));
        if (positionFollowsReports) position = ptSeconds;
        if (sessionClock) sessionClock->update(playing, ptSeconds, rate, hostNs, seek);
    }
    double currentPTPosition(uint64_t hostNs) override {
        ++positionReads;
        return sessionClock ? sessionClock->position(hostNs) : position;
    }
    bool isPlaying() const override {
        return sessionClock ? sessionClock->isPlaying() : playing.load();
    }
    void pause(double atMediaSeconds, ExternalSeek seek) override {
        record("pause " + numberText(atMediaSeconds) +
               (seek == ExternalSeek::yes ? " external" : ""));
        if (sessionClock) sessionClock->stop(atMediaSeconds, 0, seek);
    }
    void togglePlayPause() override { record("togglePlayPause"); }
    void setScrubbing(bool scrubbing) override {
        record(std::string("setScrubbing ") + (scrubbing ? "true" : "false"));
    }
    void discardQueuedPreviewOutput(uint64_t afterHostNs) override {
        record("discardQueuedPreviewOutput " + std::to_string(afterHostNs));
    }
    void setTransportHeld(bool held) override {
        record(std::string("setTransportHeld ") + (held ? "true" : "false"));
    }
    void setParams(const GlCompositorParams& params) override {
        std::lock_guard lock(mutex_);
        params_ = params;
        calls_.push_back("setParams");
    }
    void setWaveformSpan(double seconds) override {
        record("setWaveformSpan " + numberText(seconds));
    }
    void setPreviewOutputOffsetMs(double ms) override {
        record("setPreviewOutputOffsetMs " + numberText(ms));
    }
    PixelBuffer previewFrame(uint64_t hostNs, OutputID output, CompositionMemo*) override {
        record("previewFrame " + std::to_string(hostNs) + " " +
               (output == OutputID::Popout ? "popout" : "console"));
        std::lock_guard lock(mutex_);
        return previewAnswer;
    }
    void setPreviewTargetSize(const std::string& label, int64_t width, int64_t height) override {
        record("setPreviewTargetSize " + label + " " + std::to_string(width) + "x" +
               std::to_string(height));
    }
    void clearPreviewTargetSize(const std::string& label) override {
        record("clearPreviewTargetSize " + label);
    }
    bool render(uint8_t*, int width, int height, int rowBytes, uint64_t hostNs, uint64_t leadNs,
                double offsetSeconds) override {
        record("render " + std::to_string(width) + "x" + std::to_string(height) + " row " +
               std::to_string(rowBytes) + " at " + std::to_string(hostNs) + " lead " +
               std::to_string(leadNs) + " offset " + numberText(offsetSeconds));
        return renderAnswer;
    }
    void setCardOutputActive(bool active) override {
        record(std::string("setCardOutputActive ") + (active ? "true" : "false"));
    }

private:
    void record(std::string line) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(line));
    }

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;  // guarded by mutex_
    GlCompositorParams params_;       // guarded by mutex_
};

}  // namespace qv::test
