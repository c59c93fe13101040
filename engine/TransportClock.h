#pragma once

#include <array>
#include <cstdint>
#include <mutex>

namespace qv {

class EngineSettings;

// Whether a transport report is a seek made from outside (a locate), not a playing position.
enum class ExternalSeek { no, yes };

// Slow fading of small corrections (setting `transportGentleAbsorption`).
enum class GentleAbsorption { off, on };

// Turns sparse, jittery transport reports into a continuous media clock readable at any host
// time. It extrapolates linearly from the last accepted report (the anchor), ignores reports
// within 20 ms of the extrapolation, absorbs differences under 0.25 s into a decaying residual,
// snaps for larger ones and for external seeks, ignores small backward steps while playing
// forward, holds at a change of rate rather than go backward, and notices streams of rapid
// seeks (a scrub). Reports with a non-finite position or rate are ignored.
//
// A host whose transport runs a little slower or faster than its reported rate (a loaded
// machine) is followed at the rate it actually keeps: once its playing reports span enough time,
// the extrapolation uses the rate measured over them, bounded and smoothed, and from then on the
// clock never reads past the last report carried forward at that rate. A locate keeps the
// measurement; a start, a stop and a change of reported rate start it again.
//
// Host times are monotonic nanoseconds given by the caller; an elapsed time whose later reading
// is earlier counts as 0.
//
// Thread: any. Every operation takes the clock's own lock for its whole duration and takes no
// other lock, except that correction lines are written to the engine log while it is held.
// position() does arithmetic and one exp() under the lock and allocates nothing.
class TransportClock {
public:
    static constexpr double kDeadBandSeconds = 0.02;
    static constexpr double kSnapSeconds = 0.25;
    // The measured rate stays within these fractions of the reported rate.
    static constexpr double kMinHostRatio = 0.9;
    static constexpr double kMaxHostRatio = 1.1;

    // Gentle absorption from the process-wide setting.
    TransportClock();
    explicit TransportClock(GentleAbsorption gentle);

    // One transport report: playing flag, position in seconds and rate at host time hostNs.
    void update(bool playing, double mediaPosition, double rate, uint64_t hostNs,
                ExternalSeek seek);

    // The position at a host time. While a freeze floor holds it reads the floor; it clears the
    // floor once the motion passes it, and drops a residual that has decayed below 0.5 ms.
    double position(uint64_t hostNs);

    bool isPlaying() const;
    double currentRate() const;
    bool isInActiveScrubStream() const;
    // The measured rate over the reported rate (1 until measured).
    double hostRateRatio() const;

    // Stops at a position; the rate is kept.
    void stop(double atMedia, uint64_t hostNs, ExternalSeek seek);

    // The `transportGentleAbsorption` setting of the installed engine settings, read once on
    // first use (true when the key is absent).
    static GentleAbsorption processGentleAbsorption();
    static GentleAbsorption gentleAbsorptionFrom(const EngineSettings& settings);

private:
    // All require mutex_.
    double predictedLocked(uint64_t hostNs) const;
    double extrapolationRateLocked() const { return rate_ * hostRatio_; }
    void restartRateWindowLocked(double media, uint64_t hostNs, bool keepRatio);
    void noteReportLocked(double media, uint64_t hostNs);
    double decayedResidualLocked(uint64_t hostNs);
    void reanchorLocked(bool playing, double mediaPosition, double rate, uint64_t hostNs);
    void registerAnchorLocked(double media, uint64_t hostNs);
    void logBiasIfDueLocked();
    double absorptionTau(double magnitude, double rate) const;

    const GentleAbsorption gentle_;  // immutable after construction

    mutable std::mutex mutex_;
    // guarded by mutex_
    bool playing_ = false;
    double anchorMedia_ = 0.0;
    uint64_t anchorHostNs_ = 0;
    double rate_ = 1.0;
    bool hasFreezeFloor_ = false;
    double freezeFloor_ = 0.0;
    double residual_ = 0.0;
    uint64_t residualStartHostNs_ = 0;
    double residualTauCurrent_ = 0.35;
    double lastDistinctMedia_ = 0.0;
    uint64_t lastDistinctHostNs_ = 0;
    bool hasDistinctAnchor_ = false;
    bool activeStreak_ = false;
    int biasSampleCount_ = 0;
    double biasSum_ = 0.0;
    int ignoredBackwardCount_ = 0;
    double ignoredBackwardSum_ = 0.0;

    // The host's rate: the playing reports since the last start, locate or jump.
    struct HostReport {
        double media = 0.0;
        uint64_t hostNs = 0;
    };
    static constexpr int kRateWindowCapacity = 64;
    std::array<HostReport, kRateWindowCapacity> rateWindow_{};
    int rateWindowFirst_ = 0;
    int rateWindowCount_ = 0;
    double hostRatio_ = 1.0;
    bool hostRateMeasured_ = false;
    HostReport lastReport_;
};

}  // namespace qv
