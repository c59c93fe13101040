#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "engine/preview/PreviewPacingSettings.h"

namespace qv {

// A total and the largest of some durations.
struct DurationTally {
    uint64_t sumNs = 0;
    uint64_t maxNs = 0;
    void add(uint64_t ns) {
        sumNs += ns;
        if (ns > maxNs) maxNs = ns;
    }
};

// The counters of one cadence summary, as they stood when it was written.
struct CadenceSnapshot {
    double seconds = 0;  // since the previous summary
    double refreshPeriodNs = 0;
    uint64_t renderDivisor = 1;
    uint32_t linkDisplay = 0;
    uint32_t windowDisplay = 0;
    int64_t vsyncs = 0;
    int64_t skipDivisor = 0;
    int64_t skipPending = 0;
    int64_t drawn = 0;
    DurationTally dispatch;  // from queuing a draw to its start
    DurationTally drawable;  // acquiring the drawable
    DurationTally provider;  // in the frame provider
    DurationTally draw;      // from acquisition to hand-over
    int64_t presentedCount = 0;
    int64_t presentedGaps = 0;
    double presentedGapMaxMs = 0;
    int64_t handlerCalls = 0;
    int64_t neverShown = 0;
    int64_t outputTimeJumps = 0;
    int64_t otDeltaCount = 0;
    double otDeltaSumMs = 0;
    double otDeltaMinMs = 0;  // +infinity while no interval was counted
    double otDeltaMaxMs = 0;
    // Handed-over pictures whose presentation came: how much later than their targets.
    int64_t screenLatencyCount = 0;
    double screenLatencySumMs = 0;
    double screenLatencyMaxMs = 0;
    // What the draws added to their targets when the summary was written.
    double screenLatencyCorrectionMs = 0;
    // The line written to the synchronisation log.
    std::string line;
};

// The pacing rules of one preview view, without any display or window: which refreshes of the
// display are drawn (one in N, about 60 draws a second), which presentation time each draw
// targets (snapped onto whole refresh periods, plus the optional lead), the back-pressure that
// keeps at most one draw queued or running, the presentation interval learned from presentation
// feedback, how much later than its target a picture reaches the screen (the draw picks its picture
// for then), and the cadence statistics with their summary line every 2 s.
//
// Host times are CLOCK_MONOTONIC nanoseconds (HostClock), so host ticks are nanoseconds.
// Lines go to the synchronisation log (SyncDiagnosticLog), prefixed with the view's label.
//
// Thread: any; each group of fields has its lock. vsync() runs on the vsync source's thread, the
// draw notes and the summary on the thread of the draw, notePresented() wherever presentation
// feedback arrives, retarget() and the display notes on the main thread. Lock order: pending
// before stats; present and stats are never held together; no line is written under a lock.
class PreviewPacer {
public:
    static constexpr double kTargetFramePeriodNs = 16'666'667;
    static constexpr int64_t kSummaryIntervalNs = 2'000'000'000;

    PreviewPacer(std::string label, PreviewPacingSettings settings);

    // The rules of a pacing step, on their own.
    // N: draw one refresh in N, so that about 60 frames a second are drawn.
    static uint64_t divisorFor(double refreshPeriodNs);
    // A measured target snapped onto whole periods (at least one) after the previous target;
    // taken unchanged when there is no previous target or it is more than two periods away.
    static uint64_t regularizedTarget(uint64_t measuredNs, uint64_t previousNs,
                                      double refreshPeriodNs);
    // How much later a target lies with a lead of some drawn frames.
    static uint64_t leadNs(double refreshPeriodNs, uint64_t divisor, int leadFrames);

    const std::string& label() const { return label_; }
    const PreviewPacingSettings& settings() const { return settings_; }

    // One refresh of the display whose frame will be on screen at outputNs. When `fire` is set
    // the caller queues one draw for targetNs, identified by drawId, and the pacer counts that
    // draw as pending until drawFinished() (and, for a frame handed over, frameTaken()).
    struct Step {
        bool fire = false;
        uint64_t targetNs = 0;
        uint64_t drawId = 0;
    };
    Step vsync(uint64_t outputNs);

    // The end of draw drawId. handedOver: its frame went to the screen side, which reports with
    // frameTaken() when it has taken it; the draw stays pending until then.
    void drawFinished(uint64_t drawId, bool handedOver);
    void frameTaken(uint64_t drawId);
    // The source stopped and its queue drained: nothing is pending any more.
    void clearPending();

    // The display changed: the cadence is learned anew (divisor 1 until then).
    void retarget();

    // Draw measurements.
    void noteDispatch(uint64_t delayNs);
    void noteDrawableAcquired(uint64_t ns);
    // One draw that got its drawable; the time its provider took.
    void noteDrawn(uint64_t providerNs);
    void noteDrawTime(uint64_t ns);

    // Presentation feedback: a presented-handler call with the frame's presentation time, 0 when
    // the frame was never shown.
    void notePresentedHandler(uint64_t presentedNs);
    void notePresented(uint64_t presentedNs);
    // The first presentation slot after now (now + one interval without feedback).
    uint64_t predictedPresentationNs(uint64_t nowNs) const;

    // The screen's delay. A target is when a refresh shows a picture drawn in time; a picture
    // handed over reaches the screen later on a platform that uploads, renders and swaps after
    // the draw (Qt Quick's render thread, a software rasterizer), and the view would trail the
    // DAW by that much. The draw that hands a frame over notes its target; the screen side takes
    // the frame (frameTaken) for its next picture, whose presentation measures that frame's
    // delay. A later hand-over may come before that presentation: it is not in that picture.
    static constexpr int kScreenLatencySamples = 15;
    static constexpr int kMinScreenLatencySamples = 5;
    static constexpr int64_t kMaxScreenLatencyNs = 100'000'000;
    void noteHandedOver(uint64_t drawId, uint64_t targetNs);
    // What to add to a draw's target so that its picture is the one for when it reaches the
    // screen: the median of the last kScreenLatencySamples delays (each within 0 and
    // kMaxScreenLatencyNs), 0 until kMinScreenLatencySamples have been measured.
    uint64_t screenLatencyNs() const;

    // Writes the summary when 2 s have passed since the last one (the first call starts the
    // window) and something was drawn; the link's current display goes into the line.
    std::optional<CadenceSnapshot> flushCadenceStatsIfDue(uint64_t nowNs, uint32_t linkDisplay);

    // The window's display as the last desync check saw it.
    void setLastSeenWindowDisplay(uint32_t display);

    // Read-outs for the view and for tests.
    double refreshPeriodNs() const;
    uint64_t renderDivisor() const;
    double displayPeriodNs() const;
    bool drawPending() const;

private:
    struct Stats {
        int64_t vsyncs = 0, skipDivisor = 0, skipPending = 0, drawn = 0;
        DurationTally dispatch, drawable, provider, draw;
        int64_t presentedCount = 0, presentedGaps = 0;
        double presentedGapMaxMs = 0;
        int64_t handlerCalls = 0, neverShown = 0;
        int64_t outputTimeJumps = 0;
        int64_t otDeltaCount = 0;
        double otDeltaSumMs = 0;
        double otDeltaMinMs;
        double otDeltaMaxMs = 0;
        int64_t screenLatencyCount = 0;
        double screenLatencySumMs = 0;
        double screenLatencyMaxMs = 0;
        Stats();
    };
    std::string summaryLine(const CadenceSnapshot& s) const;

    const std::string label_;
    const PreviewPacingSettings settings_;

    mutable std::mutex pendingLock_;
    // guarded by pendingLock_
    uint64_t lastOutputNs_ = 0;
    double refreshPeriodNs_ = 0;
    uint64_t renderDivisor_ = 1;
    uint64_t vsyncCounter_ = 0;
    uint64_t regularizedTargetNs_ = 0;
    bool drawPending_ = false;
    bool drawRunning_ = false;
    bool frameTaken_ = false;
    uint64_t pendingDrawId_ = 0;
    uint64_t lastDrawId_ = 0;

    // Copies of refreshPeriodNs_ and renderDivisor_ for readers that may not take the pending
    // lock (the summary runs under the render lock); written under it.
    std::atomic<double> refreshPeriodMirror_{0};
    std::atomic<uint64_t> renderDivisorMirror_{1};

    mutable std::mutex presentLock_;
    // guarded by presentLock_
    uint64_t lastPresentedNs_ = 0;
    double displayPeriodNs_ = kTargetFramePeriodNs;
    uint64_t handedOverDrawId_ = 0;
    uint64_t handedOverTargetNs_ = 0;
    uint64_t takenTargetNs_ = 0;  // 0: no frame taken waits for its presentation
    std::array<int64_t, kScreenLatencySamples> screenLatencies_{};
    int screenLatencyCount_ = 0;  // samples held, up to kScreenLatencySamples
    int screenLatencyNext_ = 0;   // where the next sample goes
    uint64_t screenLatencyNs_ = 0;

    mutable std::mutex statsLock_;
    // guarded by statsLock_
    Stats stats_;
    uint32_t lastSeenWindowDisplay_ = 0;
    uint64_t statLastSummaryNs_ = 0;
};

}  // namespace qv
