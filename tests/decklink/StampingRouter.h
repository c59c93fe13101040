/*
 * Lets card tests trace a frame back to the render call that filled it, without decoding movies or
 * using GL. A test may queue answers first; render then takes one answer, writes a stamp if it is
 * true, and logs the call. Afterwards the test reads the logs through snapshots and the frame
 * bytes through stampOf. One mutex covers the queue, logs and counter, so a test can poll while
 * another thread renders.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "engine/ReelRouterPort.h"

namespace qv::test {

// A reel router for the card provider: each successful render stamps its number (1, 2, ...) into
// the first four bytes of the card frame. Renders answer true unless the test queued other
// answers. Every render and card-activity call is recorded.
// Thread: any (locks inside).
class StampingRouter final : public ReelRouterPort {
public:
    // Holds the arguments as render received them, plus its answer; refused calls are logged too,
    // so the log can be longer than the highest stamp.
    struct Render {
        int width, height, rowBytes;
        uint64_t hostNs, leadNs;
        double offsetSeconds;
        bool answered;
    };

    // Appends behind answers still waiting, and each render uses up one. After {false, true}, the
    // first render is refused, the second writes stamp 1, and later ones answer true again.
    void queueAnswers(std::vector<bool> answers) {
        std::lock_guard lock(mutex_);
        answers_.insert(answers_.end(), answers.begin(), answers.end());
    }
    // Returns a copy made under the lock, so the caller can walk it while renders go on.
    std::vector<Render> renders() const {
        std::lock_guard lock(mutex_);
        return renders_;
    }
    std::vector<bool> cardActivity() const {
        std::lock_guard lock(mutex_);
        return cardActivity_;
    }

    bool render(uint8_t* into, int width, int height, int rowBytes, uint64_t hostNs,
                uint64_t leadNs, double offsetSeconds) override {
        std::lock_guard lock(mutex_);
        bool answer = true;
        if (!answers_.empty()) {
            answer = answers_.front();
            answers_.pop_front();
        }
        // A refusal leaves the buffer untouched and uses no number: answers true, false, true give
        // stamps 1 and 2, not 1 and 3. The buffer needs room for four bytes.
        if (answer) {
            const uint32_t stamp = ++stamps_;
            std::memcpy(into, &stamp, sizeof stamp);
        }
        renders_.push_back({width, height, rowBytes, hostNs, leadNs, offsetSeconds, answer});
        return answer;
    }
    void setCardOutputActive(bool active) override {
        std::lock_guard lock(mutex_);
        cardActivity_.push_back(active);
    }

    // The rest of the router does not concern the card.
    std::vector<Reel> reels() const override { return {}; }
    void removeReel(const Uuid&) override {}
    Result<void> repositionReel(const Uuid&, double) override { return {}; }
    void setMediaLossListener(std::function<void(const Reel&, const MediaLoss&)>) override {}
    // Calls back before returning, on the caller's thread and without holding the mutex.
    void openForProbe(const std::string&, std::function<void(PipelineResult)> done) override {
        done(Error{1, "no movies here"});
    }
    Result<Reel> commitReel(std::shared_ptr<VideoOutputPipeline>, const std::string&,
                            const std::string&, double) override {
        return Error{1, "no movies here"};
    }
    void setScrubbing(bool) override {}
    void updateFromProTools(bool, double, double, uint64_t, ExternalSeek) override {}
    double currentPTPosition(uint64_t) override { return 0; }
    bool isPlaying() const override { return false; }
    void pause(double, ExternalSeek) override {}
    void togglePlayPause() override {}
    void discardQueuedPreviewOutput(uint64_t) override {}
    void setTransportHeld(bool) override {}
    void setParams(const GlCompositorParams&) override {}
    void setWaveformSpan(double) override {}
    void setPreviewOutputOffsetMs(double) override {}
    PixelBuffer previewFrame(uint64_t, OutputID, CompositionMemo*) override { return {}; }
    void setPreviewTargetSize(const std::string&, int64_t, int64_t) override {}
    void clearPreviewTargetSize(const std::string&) override {}

private:
    mutable std::mutex mutex_;
    // guarded by mutex_
    std::deque<bool> answers_;
    std::vector<Render> renders_;
    std::vector<bool> cardActivity_;
    // Incremented before use, so the first stamp is 1 and a zeroed frame reads as 0, unstamped.
    uint32_t stamps_ = 0;
};

// The stamp in a frame's first four bytes.
inline uint32_t stampOf(const std::vector<uint8_t>& row) {
    // The row must hold at least four bytes. Copying in native byte order mirrors render and needs
    // no alignment.
    uint32_t stamp = 0;
    std::memcpy(&stamp, row.data(), sizeof stamp);
    return stamp;
}

}  // namespace qv::test
