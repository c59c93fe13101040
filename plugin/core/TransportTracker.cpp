/*
 * Turns one play-head report per audio block into a smoothed position, a rounded play rate and a
 * wind direction, and passes them to the sink when a report is due. The steps build on each other:
 * the rate is estimated first, the predicted position advances by the previous block's length
 * times that rate, and the hand-over judges the position so chosen. The non-atomic members carry
 * state from one call to the next, so calls must come one at a time and in block order.
 */
#include "plugin/core/TransportTracker.h"

#include <algorithm>
#include <cmath>

namespace quorvelle {

// An atomic that is not lock-free could hold up the audio thread, so the build stops instead.
static_assert(std::atomic<double>::is_always_lock_free);
static_assert(std::atomic<int64_t>::is_always_lock_free);

TransportTracker::TransportTracker(PositionSink& sink) : sink_(sink) {}

void TransportTracker::process(const PlayHeadState& head, int n, int64_t nowNs) {
    const double sampleRate = sampleRate_.load(kRelaxed);

    // Without a time from the host, the position chosen for the previous block stands in.
    double t = reportedPosition_.load(kRelaxed);
    if (head.hasTimeSeconds) {
        t = head.timeSeconds;
        reportedPosition_.store(t, kRelaxed);
    }
    if (head.hasEditOrigin) editOrigin_.store(head.editOrigin, kRelaxed);
    const double editOrigin = editOrigin_.load(kRelaxed);

    int64_t samplePosition = -1;
    if (head.hasTimeSamples) {
        samplePosition = head.timeSamples;
    } else if (sampleRate > 0.0) {
        samplePosition = static_cast<int64_t>(sampleRate * t + 0.5);
    }

    const bool playing = head.playing;
    hostPlaying_.store(playing, kRelaxed);
    hostLooping_.store(head.looping, kRelaxed);

    // The timeline selection is a host transport feature that VST3 and LV2 do not offer: the
    // link keeps reporting none.

    const int32_t slot = blockTraceIndex_.load(kRelaxed);
    BlockRecord& record = blockTrace_[slot];
    record.timeNs.store(nowNs, kRelaxed);
    record.position.store(t, kRelaxed);
    record.editOrigin.store(editOrigin, kRelaxed);
    // This block's rate is not worked out yet, so the record gets the one from the previous call.
    record.rate.store(static_cast<float>(playRate_.load(kRelaxed)), kRelaxed);
    record.playing.store(playing, kRelaxed);
    record.looping.store(head.looping, kRelaxed);
    record.recording.store(head.recording, kRelaxed);
    blockTraceIndex_.store((slot + 1) % kTraceBlocks, kRelaxed);

    if (!playing && wasPlayingForTrace_) stopTracePending_.store(true);
    wasPlayingForTrace_ = playing;

    int32_t rateCode = 0;
    if (head.hasFrameRate) {
        // Base 30 with drop-frame gives 30 * 4 + 2 = 122, and 123 when pulled down.
        rateCode = head.frameRateBase * 4 + (head.dropFrame ? 2 : 0);
        if (head.pullDown) {
            rateCode += 1;
        } else if (head.pullDownUnknown) {
            rateCode += kPullDownUnknown;
        }
    }
    frameRateCode_.store(rateCode, kRelaxed);

    // Rate.
    const bool continuing = playing && prevPlaying_;
    const int32_t b = prevBlockSize_;
    double m = 1.0;
    if (!playing) {
        smoothedRate_ = 1.0;
    } else if (continuing && prevSamplePosition_ >= 0 && b > 0 && sampleRate > 0.0) {
        const double delta = t - prevPosition_;
        // Two block starts lie the earlier block's length apart: after 512 samples at 48000 Hz
        // (10.67 ms), a move of 21.33 ms gives 2.0, and smoothing takes a rate of 1.0 to 1.3.
        const double d = delta / (b / sampleRate);
        const bool standing = std::fabs(delta) < 0.5 / sampleRate;
        if (!standing && !(std::fabs(d) > 12.0) && !std::isnan(d)) {
            const bool reversal = std::fabs(d) > 0.2 && std::fabs(smoothedRate_) > 0.2 &&
                                  (d > 0.0) != (smoothedRate_ > 0.0);
            // A change of direction is taken at once; smoothing would pass through rates near
            // zero.
            smoothedRate_ = reversal ? d : smoothedRate_ + 0.3 * (d - smoothedRate_);
        }
        m = std::round(smoothedRate_ * 10.0) / 10.0;
    } else {
        smoothedRate_ = 1.0;
    }
    prevSamplePosition_ = samplePosition;
    prevPosition_ = t;
    prevBlockSize_ = n;
    prevPlaying_ = playing;
    playRate_.store(m, kRelaxed);

    // Wind: a jump at play start that the next block undoes was a wind gesture, reported in the
    // direction opposite to the jump for about half a second of blocks.
    if (jumpDelta_ != 0.0) {
        if (std::fabs(t - jumpFrom_) < 0.1) {
            wind_ = jumpDelta_ > 0.0 ? -1 : 1;
            const double blockSeconds = sampleRate > 0.0 ? n / sampleRate : 0.02;
            // 512 samples at 48000 Hz give floor(46.875) + 1 = 47 blocks; the lower bound keeps an
            // empty block from dividing by zero.
            windHoldBlocks_ =
                static_cast<int32_t>(std::floor(0.5 / std::max(blockSeconds, 1e-6))) + 1;
        }
        jumpDelta_ = 0.0;
    }
    if (windHoldBlocks_ >= 1) {
        --windHoldBlocks_;
    } else {
        wind_ = 0;
    }

    // Position to hand over.
    double l = t;
    bool resync = false;
    if (continuing && predictedPosition_ >= 0.0 && sampleRate > 0.0 && b > 0) {
        predictedPosition_ += (b / sampleRate) * m;
        const double e = std::fabs(t - predictedPosition_);
        if (e > 0.25) {
            resync = true;
        } else if (e <= 0.6 * n / sampleRate) {
            driftBlocks_ = 0;
            l = predictedPosition_;
        } else if (driftBlocks_ >= 9) {
            // The tenth block in a row that is off by more than 0.6 of a block, yet within 0.25 s,
            // ends the prediction.
            resync = true;
        } else {
            ++driftBlocks_;
            l = predictedPosition_;
        }
    } else if (playing && predictedPosition_ >= 0.0 && std::fabs(t - predictedPosition_) > 0.25) {
        driftBlocks_ = 0;
        // The old position is held for this block, because it takes the next one to show whether
        // the host stays at the new place.
        jumpDelta_ = t - predictedPosition_;
        jumpFrom_ = predictedPosition_;
        l = predictedPosition_;
    } else {
        resync = true;
    }
    if (resync) {
        predictedPosition_ = t;
        driftBlocks_ = 0;
        l = t;
    }
    reportedPosition_.store(l, kRelaxed);

    // Hand-over.
    samplesSinceReport_ += n;
    const auto threshold = static_cast<int64_t>(sampleRate * 0.033);
    if (playing != lastReportedPlaying_ || std::fabs(l - lastReportedPosition_) > 0.25 ||
        samplesSinceReport_ >= threshold) {
        samplesSinceReport_ = 0;
        lastReportedPosition_ = l;
        lastReportedPlaying_ = playing;
        sink_.updatePosition(l, playing, editOrigin, m, wind_, head.looping);
        lastSendTime_.store(nowNs, kRelaxed);
    }
}

}  // namespace quorvelle
