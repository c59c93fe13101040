/*
 * Fits a straight line through host transport reports and reads media time off it. update()
 * compares each report with predictedLocked() and then ignores it, moves the anchor with the gap
 * kept as a fading residual, or jumps. Reports of steady play also feed a ring of recent samples
 * whose slope sets hostRatio_, which in turn bends the line that later reports are compared with.
 * position() adds line and residual, then applies the ceiling from the last report and the freeze
 * floor. The Locked helpers rely on the public method holding mutex_, which is not recursive, so
 * they must not call public methods.
 */
#include "engine/TransportClock.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "engine/ScrubDiagLog.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/NumberText.h"

namespace qv {

namespace {

constexpr double kDefaultTauSeconds = 0.35;
constexpr double kMaxGentleTauSeconds = 1.5;
constexpr double kGentleLimitSeconds = 0.06;
// At 50 s of time constant per second of error, a fading correction starts at 2% of real time:
// 0.03 s gives 1.5 s, and 0.03 / 1.5 = 0.02.
constexpr double kGentleTauPerSecond = 1.0 / 0.02;
constexpr double kGentleMinRate = 0.5;
constexpr double kResidualGoneSeconds = 0.0005;
constexpr double kDistinctSeekSeconds = 0.05;
constexpr uint64_t kStreakWindowNs = 250'000'000;
// Counts reports outside the dead band, not all reports.
constexpr int kBiasLineSamples = 300;
// The host's rate is measured over the playing reports of the last 2 s once they span 0.4 s and
// number at least 8. Each measurement is the median of the slopes between reports half the
// window apart, so one late or early report moves it little; successive ones are smoothed.
constexpr double kRateWindowSeconds = 2.0;
constexpr double kMinRateSpanSeconds = 0.4;
constexpr int kMinRateReports = 8;
constexpr double kRatioSmoothing = 0.25;

// Seconds from earlier to later; 0 when later is in fact earlier.
double elapsedSeconds(uint64_t earlierNs, uint64_t laterNs) {
    // Tested before subtracting, because the unsigned difference would wrap to a huge value.
    return laterNs > earlierNs ? static_cast<double>(laterNs - earlierNs) / 1e9 : 0.0;
}

// "%+.1f" without the locale.
std::string signedFixed(double value, int decimals) {
    std::string text = fixedText(value, decimals);
    return text.front() == '-' ? text : "+" + text;
}

}  // namespace

TransportClock::TransportClock() : TransportClock(processGentleAbsorption()) {}

TransportClock::TransportClock(GentleAbsorption gentle) : gentle_(gentle) {}

GentleAbsorption TransportClock::gentleAbsorptionFrom(const EngineSettings& settings) {
    return settings.boolValue("transportGentleAbsorption", true) ? GentleAbsorption::on
                                                                 : GentleAbsorption::off;
}

GentleAbsorption TransportClock::processGentleAbsorption() {
    static const GentleAbsorption value = gentleAbsorptionFrom(EngineSettings::current());
    return value;
}

// With the anchor at 10 s, rate 1 and ratio 0.98, a reading 0.5 s later gives 10.49. A host time
// before the anchor gives the anchor's own position. The residual is not included.
double TransportClock::predictedLocked(uint64_t hostNs) const {
    return anchorMedia_ + extrapolationRateLocked() * elapsedSeconds(anchorHostNs_, hostNs);
}

// Leaves the new report as the only entry; older slots keep stale values that rateWindowCount_
// hides. With keepRatio the old ratio stays in use until enough new reports arrive to measure
// again. lastReport_ moves too, so that the ceiling in position() starts from the new place.
void TransportClock::restartRateWindowLocked(double media, uint64_t hostNs, bool keepRatio) {
    rateWindowFirst_ = 0;
    rateWindowCount_ = 1;
    rateWindow_[0] = {media, hostNs};
    lastReport_ = {media, hostNs};
    if (!keepRatio) {
        hostRatio_ = 1.0;
        hostRateMeasured_ = false;
    }
}

void TransportClock::noteReportLocked(double media, uint64_t hostNs) {
    // Stored before the early returns, since position() carries this report forward even when it
    // yields no new measurement.
    lastReport_ = {media, hostNs};
    auto sample = [this](int i) -> const HostReport& {
        return rateWindow_[static_cast<size_t>((rateWindowFirst_ + i) % kRateWindowCapacity)];
    };
    // A full ring gives up its oldest report so that the write below lands in a free slot.
    if (rateWindowCount_ == kRateWindowCapacity) {
        rateWindowFirst_ = (rateWindowFirst_ + 1) % kRateWindowCapacity;
        --rateWindowCount_;
    }
    rateWindow_[static_cast<size_t>((rateWindowFirst_ + rateWindowCount_) % kRateWindowCapacity)] =
        {media, hostNs};
    ++rateWindowCount_;
    while (rateWindowCount_ > 1 &&
           elapsedSeconds(sample(0).hostNs, hostNs) > kRateWindowSeconds) {
        rateWindowFirst_ = (rateWindowFirst_ + 1) % kRateWindowCapacity;
        --rateWindowCount_;
    }
    // Only forward play is measured.
    if (!(rate_ > 0.0) || rateWindowCount_ < kMinRateReports) return;
    if (elapsedSeconds(sample(0).hostNs, sample(rateWindowCount_ - 1).hostNs) <
        kMinRateSpanSeconds) {
        return;
    }
    // Pairs each report with the one half a window later: 8 reports give the pairs 0-4, 1-5, 2-6
    // and 3-7. A count of 63 or 64 gives 32 slopes, exactly the size of the array.
    const int half = rateWindowCount_ / 2;
    std::array<double, kRateWindowCapacity / 2> slopes{};
    int slopeCount = 0;
    for (int i = 0; i + half < rateWindowCount_; ++i) {
        const double dt = elapsedSeconds(sample(i).hostNs, sample(i + half).hostNs);
        // Two reports at the same host time have no slope and would divide by zero.
        if (dt > 0.0) {
            slopes[static_cast<size_t>(slopeCount++)] =
                (sample(i + half).media - sample(i).media) / dt;
        }
    }
    if (slopeCount == 0) return;
    // For an even count this picks the upper of the two middle slopes; nth_element orders just
    // enough to put it in place.
    const auto middle = slopes.begin() + slopeCount / 2;
    std::nth_element(slopes.begin(), middle, slopes.begin() + slopeCount);
    // rate_ is above zero here, thanks to the earlier return. At rate 2, a slope of 1.94 gives a
    // ratio of 0.97, while a slope of 1 is held at 0.9.
    const double measured = std::clamp(*middle / rate_, kMinHostRatio, kMaxHostRatio);

    const double previous = hostRatio_;
    // The first measurement is taken whole; later ones move the ratio a quarter of the way, so
    // 1.00 with a measured 0.96 becomes 0.99.
    const double ratio =
        hostRateMeasured_ ? previous + kRatioSmoothing * (measured - previous) : measured;
    hostRateMeasured_ = true;
    if (ratio == previous) return;
    // The extrapolated line goes on at the new rate from where it stands now.
    if (hostNs > anchorHostNs_) {
        // Must run before hostRatio_ changes, as the time already elapsed belongs to the old
        // ratio. Otherwise, at rate 1 and 10 s after the anchor, going from 1.00 to 0.99 would
        // shift the line by 0.1 s at once.
        anchorMedia_ = predictedLocked(hostNs);
        anchorHostNs_ = hostNs;
    }
    hostRatio_ = ratio;
}

// residual_ keeps its starting value and the fade is computed from its start time, so the number
// of readings does not change its speed. With 0.1 s and a time constant of 0.35 s, 0.037 s is left
// after 0.35 s.
double TransportClock::decayedResidualLocked(uint64_t hostNs) {
    if (residual_ == 0.0) return 0.0;
    const double r =
        residual_ * std::exp(-elapsedSeconds(residualStartHostNs_, hostNs) / residualTauCurrent_);
    if (std::abs(r) < kResidualGoneSeconds) {
        residual_ = 0.0;
        return 0.0;
    }
    return r;
}

// Small errors in forward play fade slowly: 0.03 s over 1.5 s, and 0.06 s also over 1.5 s because
// of the upper clamp. Larger errors, or rates of 0.5 and below, use 0.35 s.
double TransportClock::absorptionTau(double magnitude, double rate) const {
    if (gentle_ == GentleAbsorption::on && rate > kGentleMinRate &&
        magnitude <= kGentleLimitSeconds) {
        return std::clamp(magnitude * kGentleTauPerSecond, kDefaultTauSeconds,
                          kMaxGentleTauSeconds);
    }
    return kDefaultTauSeconds;
}

// Leaves residual, freeze floor and measured ratio alone; the caller settles those.
void TransportClock::reanchorLocked(bool playing, double mediaPosition, double rate,
                                    uint64_t hostNs) {
    playing_ = playing;
    anchorMedia_ = mediaPosition;
    anchorHostNs_ = hostNs;
    rate_ = rate;
}

// A seek within 0.05 s of the last distinct one changes nothing, not even its time. Otherwise the
// gap decides: seeks to 5.0 s, then 5.3 s 100 ms later, make a streak; one to 6.0 s another 500 ms
// later ends it. Testing the order of host times first keeps the unsigned difference from
// wrapping.
void TransportClock::registerAnchorLocked(double media, uint64_t hostNs) {
    if (!hasDistinctAnchor_) {
        lastDistinctMedia_ = media;
        lastDistinctHostNs_ = hostNs;
        hasDistinctAnchor_ = true;
        activeStreak_ = false;
        return;
    }
    if (std::abs(media - lastDistinctMedia_) < kDistinctSeekSeconds) return;
    activeStreak_ = hostNs >= lastDistinctHostNs_ && hostNs - lastDistinctHostNs_ < kStreakWindowNs;
    lastDistinctMedia_ = media;
    lastDistinctHostNs_ = hostNs;
}

void TransportClock::logBiasIfDueLocked() {
    if (biasSampleCount_ < kBiasLineSamples) return;
    if (ScrubDiagLog::isEnabled()) {
        const double count = biasSampleCount_;
        const double meanIgnoredMs =
            ignoredBackwardCount_ > 0 ? ignoredBackwardSum_ / ignoredBackwardCount_ * 1000.0 : 0.0;
        ScrubDiagLog::log("TransportClock BIAIS | " + std::to_string(biasSampleCount_) +
                          " ticks | écart moyen " + signedFixed(biasSum_ / count * 1000.0, 1) +
                          " ms | arrière ignorés " + std::to_string(ignoredBackwardCount_) + " (" +
                          fixedText(ignoredBackwardCount_ / count * 100.0, 0) + "%, moyenne " +
                          signedFixed(meanIgnoredMs, 1) + " ms)");
    }
    // Reset even when logging is off, so a line printed later covers its own 300 samples at most.
    biasSampleCount_ = 0;
    biasSum_ = 0.0;
    ignoredBackwardCount_ = 0;
    ignoredBackwardSum_ = 0.0;
}

void TransportClock::update(bool playing, double mediaPosition, double rate, uint64_t hostNs,
                            ExternalSeek seek) {
    // A non-finite value would poison every later reading.
    if (!std::isfinite(mediaPosition) || !std::isfinite(rate)) return;
    const bool external = seek == ExternalSeek::yes;

    std::lock_guard lock(mutex_);
    // Steady play at an unchanged rate. A start, a pause or a new rate goes to the end of the
    // method.
    if (playing && playing_ && rate == rate_) {
        // Taken before noteReportLocked(), which may change the ratio. That call moves the anchor
        // onto this same point, so diff stays valid.
        const double predicted = predictedLocked(hostNs);
        const double diff = mediaPosition - predicted;
        const bool snaps = std::abs(diff) >= kSnapSeconds ||
                           (external && std::abs(diff) >= kDeadBandSeconds);
        // A locate or a jump starts the measurement of the host's rate again from the new
        // position, keeping the rate measured so far.
        if (snaps) {
            restartRateWindowLocked(mediaPosition, hostNs, true);
        } else {
            noteReportLocked(mediaPosition, hostNs);
        }
        if (std::abs(diff) < kDeadBandSeconds) return;
        ++biasSampleCount_;
        biasSum_ += diff;

        if (!external) {
            // Anchor and residual stay as they are, but the report has already become lastReport_,
            // the ceiling position() uses once a rate is measured.
            if (rate_ > kGentleMinRate && diff > -kSnapSeconds && diff < 0.0) {
                ++ignoredBackwardCount_;
                ignoredBackwardSum_ += diff;
                logBiasIfDueLocked();
                return;
            }
            logBiasIfDueLocked();
            if (std::abs(diff) < kSnapSeconds) {
                if (ScrubDiagLog::isEnabled()) {
                    const double tau = absorptionTau(std::abs(diff), rate_);
                    ScrubDiagLog::log(
                        "TransportClock reanchor ABSORBÉ | hostNs=" + std::to_string(hostNs) +
                        " | diff=" + fixedText(diff, 4) +
                        " | predicted=" + fixedText(predicted, 4) +
                        " | (aucun saut, résorbé en τ=" + fixedText(tau, 2) + "s, pointe " +
                        fixedText(std::abs(diff) / tau * 100.0, 1) + "%)");
                }
                hasFreezeFloor_ = false;
                // What is left of the old fade is added to the new gap, so line plus residual
                // starts where it stood. With no fade left, a prediction of 10.00 and a report of
                // 10.10 give a residual of -0.10. The old start time and time constant are read
                // here, before the next lines replace them.
                residual_ = decayedResidualLocked(hostNs) + predicted - mediaPosition;
                residualStartHostNs_ = hostNs;
                residualTauCurrent_ = absorptionTau(std::abs(residual_), rate);
                reanchorLocked(playing, mediaPosition, rate, hostNs);
                return;
            }
        } else {
            logBiasIfDueLocked();
        }

        if (ScrubDiagLog::isEnabled()) {
            ScrubDiagLog::log("TransportClock reanchor SNAP | hostNs=" + std::to_string(hostNs) +
                              " | diff=" + fixedText(diff, 4) +
                              " | predicted=" + fixedText(predicted, 4) +
                              " | mediaPosition=" + fixedText(mediaPosition, 4) +
                              " | isExternalSeek=" + (external ? "true" : "false"));
        }
        hasFreezeFloor_ = false;
        if (external) registerAnchorLocked(mediaPosition, hostNs);
        // No residual, so the reading goes straight to the new position instead of sliding there.
        residual_ = 0.0;
        reanchorLocked(playing, mediaPosition, rate, hostNs);
        return;
    }

    if (playing && playing_) {
        // The rate changed: never read behind where the old motion had got to.
        double p = predictedLocked(hostNs);
        // An earlier floor the motion has not yet passed is what readers still see, so it is
        // carried over. If they stand at 12.0 and the report says 11.9, they hold 12.0 until the
        // new line reaches it.
        if (hasFreezeFloor_ && p <= freezeFloor_) p = freezeFloor_;
        if (mediaPosition < p) {
            hasFreezeFloor_ = true;
            freezeFloor_ = p;
        } else {
            hasFreezeFloor_ = false;
        }
    } else {
        hasFreezeFloor_ = false;
    }
    if (external) registerAnchorLocked(mediaPosition, hostNs);
    residual_ = 0.0;
    reanchorLocked(playing, mediaPosition, rate, hostNs);
    // Comes after the floor is computed, which needed the old ratio.
    restartRateWindowLocked(mediaPosition, hostNs, false);
}

double TransportClock::position(uint64_t hostNs) {
    std::lock_guard lock(mutex_);
    if (!playing_) return anchorMedia_;
    double p = predictedLocked(hostNs) + decayedResidualLocked(hostNs);
    // Never ahead of where the host's last report has got to at the rate the host keeps.
    if (hostRateMeasured_) {
        // If the line stands at 20.04 when a report says 20.00, the reading is held to 20.00 and
        // goes on from there at the measured rate.
        p = std::min(p, lastReport_.media + extrapolationRateLocked() *
                                                elapsedSeconds(lastReport_.hostNs, hostNs));
    }
    if (!hasFreezeFloor_) return p;
    if (freezeFloor_ <= p) {
        hasFreezeFloor_ = false;
        return p;
    }
    return freezeFloor_;
}

bool TransportClock::isPlaying() const {
    std::lock_guard lock(mutex_);
    return playing_;
}

double TransportClock::currentRate() const {
    std::lock_guard lock(mutex_);
    return rate_;
}

double TransportClock::hostRateRatio() const {
    std::lock_guard lock(mutex_);
    return hostRatio_;
}

bool TransportClock::isInActiveScrubStream() const {
    std::lock_guard lock(mutex_);
    return activeStreak_;
}

// A non-finite position leaves the clock running as it was. Otherwise readings give atMedia for
// whatever host time is asked, until the next accepted update().
void TransportClock::stop(double atMedia, uint64_t hostNs, ExternalSeek seek) {
    if (!std::isfinite(atMedia)) return;
    std::lock_guard lock(mutex_);
    if (seek == ExternalSeek::yes) registerAnchorLocked(atMedia, hostNs);
    playing_ = false;
    anchorMedia_ = atMedia;
    anchorHostNs_ = hostNs;
    hasFreezeFloor_ = false;
    residual_ = 0.0;
    restartRateWindowLocked(atMedia, hostNs, false);
}

}  // namespace qv
