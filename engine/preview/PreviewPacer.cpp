/*
 * Decides at each display refresh whether to draw and for what time, and learns from presentation
 * feedback how late pictures reach the screen. vsync() learns the refresh period and issues a draw
 * with an id, which stays pending until drawFinished() and, for a frame handed over, frameTaken()
 * have both come, in either order. The target of that frame passes through noteHandedOver(),
 * frameTaken() and notePresented(), where it becomes a delay sample. Each step also feeds counters
 * that the periodic summary collects.
 */
#include "engine/preview/PreviewPacer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "engine/base/DiagnosticLogs.h"
#include "engine/base/NumberText.h"

namespace qv {

// Starting from +infinity lets the first interval become the minimum.
PreviewPacer::Stats::Stats() : otDeltaMinMs(std::numeric_limits<double>::infinity()) {}

PreviewPacer::PreviewPacer(std::string label, PreviewPacingSettings settings)
    : label_(std::move(label)), settings_(settings) {}

// Rounds to the nearest whole divisor, at least 1: 120 Hz gives 2, 144 Hz gives 2 (2.4 rounded, so
// 72 draws a second) and 50 Hz gives 1. The period must be above 0, which vsync() checks first.
uint64_t PreviewPacer::divisorFor(double refreshPeriodNs) {
    return uint64_t(std::max<long long>(1, std::llround(kTargetFramePeriodNs / refreshPeriodNs)));
}

uint64_t PreviewPacer::regularizedTarget(uint64_t t, uint64_t previous, double period) {
    if (previous == 0) return t;
    // The signed cast turns the wrapped difference of an earlier time into a negative number.
    const auto delta = int64_t(t - previous);
    if (std::fabs(double(delta)) > 2 * period) return t;
    // With a 10 ms period, a time 14 ms after the previous target becomes +10 ms and one 16 ms
    // after becomes +20 ms. A time 3 ms before it still gives +10 ms, so targets do not repeat or
    // go back.
    const long long steps = std::max<long long>(1, std::llround(double(delta) / period));
    return previous + uint64_t(period * double(steps));
}

uint64_t PreviewPacer::leadNs(double refreshPeriodNs, uint64_t divisor, int leadFrames) {
    if (leadFrames < 1 || !(refreshPeriodNs > 0)) return 0;
    return uint64_t(refreshPeriodNs * double(divisor) * leadFrames);
}

PreviewPacer::Step PreviewPacer::vsync(uint64_t h) {
    uint64_t t = h;
    Step step;
    bool selected = false;
    bool droppedPending = false;
    std::string divisorLine;
    {
        std::lock_guard pending(pendingLock_);
        // Period learning: intervals outside 2 … 50 ms (a missed refresh, a stall) never change
        // the period; intervals over 1.5 periods count as output-time jumps.
        if (lastOutputNs_ != 0 && h > lastOutputNs_) {
            const double d = double(h - lastOutputNs_);
            if (d > 2'000'000 && d < 50'000'000) {
                // The first accepted interval is taken whole; later ones weigh a tenth, so 18 ms
                // against a period of 16 ms gives 16.2 ms.
                refreshPeriodNs_ = refreshPeriodNs_ == 0 ? d : 0.1 * d + 0.9 * refreshPeriodNs_;
            }
            // Compared with the period just updated: at 16 ms, an interval of 25 ms first moves
            // the period to 16.9 ms, and the limit of 25.35 ms is not exceeded. Intervals too long
            // to be learned from are still tested and counted.
            const bool jump = refreshPeriodNs_ > 0 && d > 1.5 * refreshPeriodNs_;
            const double ms = d / 1e6;
            std::lock_guard stats(statsLock_);
            if (jump) ++stats_.outputTimeJumps;
            ++stats_.otDeltaCount;
            stats_.otDeltaSumMs += ms;
            stats_.otDeltaMinMs = std::min(stats_.otDeltaMinMs, ms);
            stats_.otDeltaMaxMs = std::max(stats_.otDeltaMaxMs, ms);
        }
        // Keeps the raw time, not the regularised target, so that the period is learned from
        // measured intervals.
        lastOutputNs_ = h;
        refreshPeriodMirror_.store(refreshPeriodNs_);

        if (refreshPeriodNs_ > 0) {
            const uint64_t n = divisorFor(refreshPeriodNs_);
            if (n != renderDivisor_) {
                renderDivisor_ = n;
                renderDivisorMirror_.store(n);
                // Only built here; it is logged at the end, once the locks are released.
                divisorLine = "PreviewMTKView[" + label_ + "] écran " +
                              fixedText(1e9 / refreshPeriodNs_, 1) + " Hz → rendu 1 image sur " +
                              std::to_string(n) + " | avance de présentation : " +
                              std::to_string(settings_.presentationLeadFrames) + " image(s)";
            }
        }

        // Regularisation: a target advances by whole periods, at least one; more than two
        // periods away it resynchronises to the measured time.
        if (settings_.regularizePresentationClock && refreshPeriodNs_ > 0) {
            t = regularizedTarget(t, regularizedTargetNs_, refreshPeriodNs_);
            regularizedTargetNs_ = t;
        }
        // Added after the regularised target was stored; otherwise the lead would pile up from one
        // refresh to the next.
        t += leadNs(refreshPeriodNs_, renderDivisor_, settings_.presentationLeadFrames);

        ++vsyncCounter_;
        selected = vsyncCounter_ % renderDivisor_ == 0;
        if (selected) {
            if (drawPending_) {
                // The refresh is dropped, not postponed: with a divisor of 2 the next chance to
                // draw comes two refreshes later.
                droppedPending = true;
            } else {
                drawPending_ = true;
                drawRunning_ = true;
                frameTaken_ = false;
                // Ids start at 1 and are not reused, so a late report from an older draw cannot
                // match a newer one.
                pendingDrawId_ = ++lastDrawId_;
                step = Step{true, t, pendingDrawId_};
            }
        }
    }
    {
        std::lock_guard stats(statsLock_);
        ++stats_.vsyncs;
        if (!selected) ++stats_.skipDivisor;
        if (droppedPending) ++stats_.skipPending;
    }
    if (!divisorLine.empty()) SyncDiagnosticLog::log(divisorLine);
    return step;
}

void PreviewPacer::drawFinished(uint64_t drawId, bool handedOver) {
    std::lock_guard pending(pendingLock_);
    if (!drawPending_ || drawId != pendingDrawId_) return;
    drawRunning_ = false;
    // A frame handed over keeps the draw pending unless the screen side already took it while the
    // draw was still running.
    if (!handedOver || frameTaken_) drawPending_ = false;
}

void PreviewPacer::frameTaken(uint64_t drawId) {
    {
        std::lock_guard present(presentLock_);
        // Matches only the latest hand-over, and clearing its target makes a repeated report for
        // the same draw measure nothing.
        if (handedOverDrawId_ == drawId && handedOverTargetNs_ != 0) {
            takenTargetNs_ = handedOverTargetNs_;
            handedOverTargetNs_ = 0;
        }
    }
    std::lock_guard pending(pendingLock_);
    if (!drawPending_ || drawId != pendingDrawId_) return;
    frameTaken_ = true;
    // If the draw is still running, the flag set above lets drawFinished() end the pending state.
    if (!drawRunning_) drawPending_ = false;
}

void PreviewPacer::clearPending() {
    std::lock_guard pending(pendingLock_);
    drawPending_ = false;
    drawRunning_ = false;
}

void PreviewPacer::retarget() {
    {
        std::lock_guard pending(pendingLock_);
        refreshPeriodNs_ = 0;
        // With no previous time, the first refresh afterwards only records its own, so the gap
        // across the change is not learned as a period.
        lastOutputNs_ = 0;
        renderDivisor_ = 1;
        refreshPeriodMirror_.store(0);
        renderDivisorMirror_.store(1);
    }
    SyncDiagnosticLog::log("PreviewMTKView[" + label_ +
                           "] changement d'écran — CVDisplayLink recalé, cadence à réapprendre");
}

void PreviewPacer::noteDispatch(uint64_t ns) {
    std::lock_guard stats(statsLock_);
    stats_.dispatch.add(ns);
}

void PreviewPacer::noteDrawableAcquired(uint64_t ns) {
    std::lock_guard stats(statsLock_);
    stats_.drawable.add(ns);
}

void PreviewPacer::noteDrawn(uint64_t providerNs) {
    std::lock_guard stats(statsLock_);
    ++stats_.drawn;
    stats_.provider.add(providerNs);
}

void PreviewPacer::noteDrawTime(uint64_t ns) {
    std::lock_guard stats(statsLock_);
    stats_.draw.add(ns);
}

void PreviewPacer::notePresentedHandler(uint64_t presentedNs) {
    {
        std::lock_guard stats(statsLock_);
        ++stats_.handlerCalls;
        if (presentedNs == 0) ++stats_.neverShown;
    }
    // A frame that was never shown has no time to measure, so it touches neither the delays nor
    // the gaps.
    if (presentedNs > 0) notePresented(presentedNs);
}

void PreviewPacer::noteHandedOver(uint64_t drawId, uint64_t targetNs) {
    std::lock_guard present(presentLock_);
    handedOverDrawId_ = drawId;
    handedOverTargetNs_ = targetNs;
}

uint64_t PreviewPacer::screenLatencyNs() const {
    std::lock_guard present(presentLock_);
    return screenLatencyNs_;
}

void PreviewPacer::notePresented(uint64_t p) {
    bool late = false;
    double lateMs = 0;
    std::optional<double> screenLatencyMs;
    {
        std::lock_guard present(presentLock_);
        if (takenTargetNs_ != 0) {
            // A picture shown before its target counts as 0, and one more than 100 ms late counts
            // as 100 ms.
            const int64_t delay =
                std::clamp<int64_t>(int64_t(p - takenTargetNs_), 0, kMaxScreenLatencyNs);
            takenTargetNs_ = 0;
            screenLatencies_[size_t(screenLatencyNext_)] = delay;
            screenLatencyNext_ = (screenLatencyNext_ + 1) % kScreenLatencySamples;
            screenLatencyCount_ = std::min(screenLatencyCount_ + 1, kScreenLatencySamples);
            if (screenLatencyCount_ >= kMinScreenLatencySamples) {
                // Sorted in a copy, because the ring's own order tells which sample is overwritten
                // next. Delays of 4, 6, 5, 30 and 5 ms give 5 ms, so one spike has no effect; an
                // even count takes the upper of the two middle values.
                std::array<int64_t, kScreenLatencySamples> held = screenLatencies_;
                const auto middle = held.begin() + screenLatencyCount_ / 2;
                std::nth_element(held.begin(), middle, held.begin() + screenLatencyCount_);
                screenLatencyNs_ = uint64_t(*middle);
            }
            screenLatencyMs = double(delay) / 1e6;
        }
        if (lastPresentedNs_ != 0 && p > lastPresentedNs_) {
            const double d = double(p - lastPresentedNs_);
            if (d > 4'000'000 && d < 40'000'000) {
                // No first-sample case is needed, since this period starts at the 60 Hz value
                // instead of 0.
                displayPeriodNs_ = 0.1 * d + 0.9 * displayPeriodNs_;
            }
            late = d > 1.5 * displayPeriodNs_;
            lateMs = d / 1e6;
        }
        lastPresentedNs_ = p;
    }
    // The present lock is released by now; the locals carry its results over to the counters.
    std::lock_guard stats(statsLock_);
    ++stats_.presentedCount;
    if (screenLatencyMs) {
        ++stats_.screenLatencyCount;
        stats_.screenLatencySumMs += *screenLatencyMs;
        stats_.screenLatencyMaxMs = std::max(stats_.screenLatencyMaxMs, *screenLatencyMs);
    }
    if (late) {
        ++stats_.presentedGaps;
        stats_.presentedGapMaxMs = std::max(stats_.presentedGapMaxMs, lateMs);
    }
}

uint64_t PreviewPacer::predictedPresentationNs(uint64_t now) const {
    std::lock_guard present(presentLock_);
    if (!(displayPeriodNs_ > 0)) return now;
    if (lastPresentedNs_ != 0 && now > lastPresentedNs_) {
        // With the last presentation at 100 ms and a 10 ms period, 125 ms gives 130 ms. A time
        // exactly on a slot, such as 120 ms, also gives the next one, 130 ms.
        const double slots = std::floor(double(now - lastPresentedNs_) / displayPeriodNs_) + 1;
        return lastPresentedNs_ + uint64_t(displayPeriodNs_ * slots);
    }
    return now + uint64_t(displayPeriodNs_);
}

void PreviewPacer::setLastSeenWindowDisplay(uint32_t display) {
    // Under the statistics lock because the summary copies this value together with the counters.
    std::lock_guard stats(statsLock_);
    lastSeenWindowDisplay_ = display;
}

double PreviewPacer::refreshPeriodNs() const { return refreshPeriodMirror_.load(); }

uint64_t PreviewPacer::renderDivisor() const { return renderDivisorMirror_.load(); }

double PreviewPacer::displayPeriodNs() const {
    std::lock_guard present(presentLock_);
    return displayPeriodNs_;
}

bool PreviewPacer::drawPending() const {
    std::lock_guard pending(pendingLock_);
    return drawPending_;
}

}  // namespace qv
