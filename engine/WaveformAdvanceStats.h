#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// How regularly an output pipeline is asked for frames ("AVANCE-WAVEFORM" lines): per composed
// frame, the advance of the target time per host second and the host interval since the previous
// frame. Intervals of 4 ms or less, or of 40 ms or more, are not counted. About every 2 s (once at
// least 21 samples are held) the samples are summed up in one engine-log line and start again.
// Thread: any (one lock, held for the whole of note(); the line is written after it is released).
class WaveformAdvanceStats {
public:
    struct Summary {
        int count = 0;  // samples covered
        double meanRatio = 0;
        // Host intervals in ms.
        double median = 0;
        double mean = 0;
        double standardDeviation = 0;  // population
        double min = 0;
        double p10 = 0;
        double p90 = 0;
        double max = 0;
        int outliers = 0;  // intervals more than 2 ms from the median

        // "AVANCE-WAVEFORM <n> img | ratio=... | INTERVALLE PREDIT ms: med=... | ecarts>2ms=..."
        std::string logLine() const;
    };

    // One frame's target (media seconds) at host time hostNs. Answers the summary when this
    // sample closed a period (and writes its line while the engine log is on).
    std::optional<Summary> note(double targetSeconds, uint64_t hostNs);

private:
    // Requires mutex_.
    void storeLocked(double targetSeconds, uint64_t hostNs);

    std::mutex mutex_;
    // guarded by mutex_
    double lastTarget_ = 0;
    uint64_t lastHostNs_ = 0;
    std::vector<double> ratios_;
    std::vector<double> intervalsMs_;
    uint64_t lastLogNs_ = 0;
};

}  // namespace qv
