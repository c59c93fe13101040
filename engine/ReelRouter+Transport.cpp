// The session transport: reports from the DAW, pause, local play, scrubbing, the frame-rate hold
// and the stop on the last frame of the last reel during local play.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/ReelRouter.h"
#include "engine/base/Checked.h"

namespace qv {

void ReelRouter::updateFromProTools(bool playing, double ptSeconds, double rate, uint64_t hostNs,
                                    ExternalSeek seek) {
    assertMainThread();
    {
        std::lock_guard lock(frozenMutex_);
        if (transportHeld_) return;
    }
    sessionClock_->update(playing, ptSeconds, rate, hostNs, seek);
    reevaluateActiveReel(hostNs, seek);
    // The DAW drives the transport again: a pending end-of-reels stop no longer applies.
    cancelEndStopTimer();
}

double ReelRouter::currentPTPosition(uint64_t hostNs) { return sessionClock_->position(hostNs); }

bool ReelRouter::isPlaying() const { return sessionClock_->isPlaying(); }

void ReelRouter::pause(double atMediaSeconds, ExternalSeek seek) {
    assertMainThread();
    const uint64_t now = hostNow();
    sessionClock_->stop(atMediaSeconds, now, seek);
    reevaluateActiveReel(now, seek);
    cancelEndStopTimer();
}

void ReelRouter::setScrubbing(bool scrubbing) {
    assertMainThread();
    for (const auto& [id, pipeline] : openPipelines_) pipeline->setScrubbing(scrubbing);
    for (const auto& [id, pipeline] : parkedPipelines_) pipeline->setScrubbing(scrubbing);
}

void ReelRouter::togglePlayPause() {
    assertMainThread();
    {
        std::lock_guard lock(frozenMutex_);
        if (transportHeld_) return;
    }
    const uint64_t now = hostNow();
    const double pos = sessionClock_->position(now);
    if (sessionClock_->isPlaying()) {
        sessionClock_->stop(pos, now, ExternalSeek::no);
    } else {
        sessionClock_->update(true, pos, 1.0, now, ExternalSeek::no);
    }
    reevaluateActiveReel(now, ExternalSeek::no);
    refreshEndOfReelsStop();
}

void ReelRouter::setTransportHeld(bool held) {
    assertMainThread();
    std::lock_guard lock(frozenMutex_);
    transportHeld_ = held;
}

void ReelRouter::cancelEndStopTimer() {
    if (endStopTimer_) endStopTimer_->cancel();
    endStopTimer_.reset();
}

std::optional<double> ReelRouter::lastDisplayableSecond() const {
    const Reel* last = nullptr;
    for (const Reel& reel : reels_) {
        if (!last || reel.endSeconds() > last->endSeconds()) last = &reel;
    }
    if (!last) return std::nullopt;
    const double rate = last->videoInfo.frameRate;
    return last->endSeconds() - (rate > 0 ? 1.0 / rate : 0.0);
}

void ReelRouter::refreshEndOfReelsStop() {
    cancelEndStopTimer();
    if (!sessionClock_->isPlaying()) return;
    const std::optional<double> last = lastDisplayableSecond();
    if (!last) return;
    const double pos = sessionClock_->position(hostNow());
    const double rate = sessionClock_->currentRate();
    // Backward or stalled play is never stopped by the router.
    if (!(rate > 0)) return;
    if (*last - pos > 0) {
        // At least 1 ns, so that a firing always finds time moved on.
        const double delayNs = std::ceil((*last - pos) / rate * 1e9);
        const int64_t delay = std::max<int64_t>(
            1, checkedInteger<int64_t>(delayNs).value_or(std::numeric_limits<int64_t>::max() / 2));
        std::weak_ptr<ReelRouter> weak = weak_from_this();
        endStopTimer_ = main_.postAfter(delay, [weak] {
            if (const auto self = weak.lock()) self->endStopTimerFired();
        });
    } else {
        stopAtEndOfReels(*last);
    }
}

void ReelRouter::endStopTimerFired() {
    if (!sessionClock_->isPlaying()) return;
    const std::optional<double> last = lastDisplayableSecond();
    if (!last) return;
    if (sessionClock_->position(hostNow()) >= *last) {
        stopAtEndOfReels(*last);
    } else {
        // Not there yet (the rate changed): arm again for the time still to go.
        refreshEndOfReelsStop();
    }
}

void ReelRouter::stopAtEndOfReels(double lastSecond) {
    cancelEndStopTimer();
    const uint64_t now = hostNow();
    sessionClock_->stop(lastSecond, now, ExternalSeek::no);
    reevaluateActiveReel(now, ExternalSeek::no);
}

}  // namespace qv
