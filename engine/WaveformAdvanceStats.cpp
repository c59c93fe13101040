/*
 * Turns the times of successive frame requests into periodic pacing figures. note() measures each
 * call against the previous one, gathers ratios and intervals side by side, and once a period
 * closes hands both lists to summarise() and empties them. The remembered target and host time are
 * refreshed on every path, so a skipped interval never stretches the next one.
 */
#include "engine/WaveformAdvanceStats.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/ScrubDiagLog.h"
#include "engine/base/NumberText.h"

namespace qv {
namespace {

constexpr double kMinIntervalSeconds = 0.004;
constexpr double kMaxIntervalSeconds = 0.04;
constexpr uint64_t kSummaryPeriodNs = 2'000'000'000;
constexpr size_t kMinSamplesPerSummary = 21;
constexpr double kOutlierMs = 2.0;

// Both lists must hold at least one sample, since their sizes are divisors and front() is read;
// the minimum checked in note() ensures it. Intervals come by value, so sorting leaves the
// caller's list alone.
WaveformAdvanceStats::Summary summarise(const std::vector<double>& ratios,
                                        std::vector<double> intervals) {
    std::sort(intervals.begin(), intervals.end());
    const size_t n = intervals.size();
    WaveformAdvanceStats::Summary s;
    s.count = int(ratios.size());
    s.meanRatio = std::accumulate(ratios.begin(), ratios.end(), 0.0) / double(ratios.size());
    s.median = intervals[n / 2];
    s.mean = std::accumulate(intervals.begin(), intervals.end(), 0.0) / double(n);
    double squares = 0;
    for (double d : intervals) squares += (d - s.mean) * (d - s.mean);
    s.standardDeviation = std::sqrt(squares / double(n));
    s.min = intervals.front();
    // With 21 samples, p10 reads sorted index 2 and p90 index 18, without interpolation.
    s.p10 = intervals[size_t(std::floor(0.1 * double(n)))];
    s.p90 = intervals[std::min(n - 1, size_t(std::floor(0.9 * double(n))))];
    s.max = intervals.back();
    s.outliers = int(std::count_if(intervals.begin(), intervals.end(),
                                   [&](double d) { return std::abs(d - s.median) > kOutlierMs; }));
    return s;
}

}  // namespace

std::string WaveformAdvanceStats::Summary::logLine() const {
    // The outlier share is of the intervals, which always number as many as the ratios.
    const double share = count > 0 ? double(outliers) / double(count) * 100.0 : 0.0;
    return "AVANCE-WAVEFORM " + std::to_string(count) + " img | ratio=" + fixedText(meanRatio, 3) +
           " | INTERVALLE PREDIT ms: med=" + fixedText(median, 2) + " moy=" + fixedText(mean, 2) +
           " ecart-type=" + fixedText(standardDeviation, 2) + " min=" + fixedText(min, 2) +
           " p10=" + fixedText(p10, 2) + " p90=" + fixedText(p90, 2) +
           " max=" + fixedText(max, 2) + " | ecarts>2ms=" + std::to_string(outliers) + " (" +
           fixedText(share, 0) + "%)";
}

void WaveformAdvanceStats::storeLocked(double targetSeconds, uint64_t hostNs) {
    lastTarget_ = targetSeconds;
    lastHostNs_ = hostNs;
}

std::optional<WaveformAdvanceStats::Summary> WaveformAdvanceStats::note(double targetSeconds,
                                                                        uint64_t hostNs) {
    std::optional<Summary> summary;
    {
        std::lock_guard lock(mutex_);
        // A host time that stands still or steps back would wrap the unsigned subtraction below,
        // so such a call only resets the reference.
        if (lastHostNs_ == 0 || hostNs <= lastHostNs_) {
            storeLocked(targetSeconds, hostNs);
            return std::nullopt;
        }
        const double dt = double(hostNs - lastHostNs_) / 1e9;
        if (!(dt > kMinIntervalSeconds && dt < kMaxIntervalSeconds)) {
            storeLocked(targetSeconds, hostNs);
            return std::nullopt;
        }
        // A target 0.02 s further on after 0.02 s of host time gives 1; a stopped target gives 0.
        ratios_.push_back((targetSeconds - lastTarget_) / dt);
        intervalsMs_.push_back(dt * 1000.0);
        // The first counted sample opens the period and is kept. A host time at or before the
        // period's start reopens it there, as the difference below would wrap.
        if (lastLogNs_ == 0 || hostNs <= lastLogNs_) {
            lastLogNs_ = hostNs;
            storeLocked(targetSeconds, hostNs);
            return std::nullopt;
        }
        if (hostNs - lastLogNs_ <= kSummaryPeriodNs || ratios_.size() < kMinSamplesPerSummary) {
            storeLocked(targetSeconds, hostNs);
            return std::nullopt;
        }
        lastLogNs_ = hostNs;
        summary = summarise(ratios_, intervalsMs_);
        ratios_.clear();
        intervalsMs_.clear();
        storeLocked(targetSeconds, hostNs);
    }
    if (ScrubDiagLog::isEnabled()) ScrubDiagLog::log(summary->logLine());
    return summary;
}

}  // namespace qv
