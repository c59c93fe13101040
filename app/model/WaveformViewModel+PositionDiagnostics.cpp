// Diagnostic lines of position following: the hop to the main thread, raw report anomalies, the
// loop watch after a backward jump, transitions, the stopped position's drift and the periodic
// play lines. None of them changes what is handed to the engine.

#include <algorithm>
#include <cmath>

#include "app/model/WaveformViewModel.h"
#include "engine/ReelRouterPort.h"
#include "engine/base/DiagnosticLogs.h"
#include "engine/base/NumberText.h"

namespace qv {
namespace {

// Number of playing reports gathered before noteMainHop writes one summary line.
constexpr int kHopSummaryCount = 300;
constexpr int kLoopWatchReports = 40;
constexpr double kRestTickSeconds = 0.18;

const char* ouiNon(bool value) { return value ? "oui" : "non"; }
const char* trueFalse(bool value) { return value ? "true" : "false"; }

}  // namespace

// Without a router the result is -1.0, which then shows up in the log lines as the clock value;
// logTransition prints n/a instead.
double WaveformViewModel::sessionClockAt(uint64_t hostNs) const {
    const auto router = reelRouter();
    return router ? router->currentPTPosition(hostNs) : -1.0;
}

// Measures how long a report took from its receive time to the main thread. Reports received while
// stopped, without a receive time or with the log off are not counted.
void WaveformViewModel::noteMainHop(std::optional<uint64_t> receivedAtNs, bool playing) {
    if (!playing || !receivedAtNs || !ScrubDiagLog::isEnabled()) return;
    const uint64_t now = hostNow();
    // The receive time can lie ahead when the threads' readings cross: that hop counts as 0.
    const uint64_t hop = now > *receivedAtNs ? now - *receivedAtNs : 0;
    ++mainHopCount_;
    mainHopSumNs_ += hop;
    mainHopMaxNs_ = std::max(mainHopMaxNs_, hop);
    // The counters overlap: a hop of 25 ms raises both, and one of 15 ms only the first.
    if (hop > 10'000'000) {
        ++mainHopOver10_;
        if (hop > 20'000'000) ++mainHopOver20_;
    }
    if (mainHopCount_ < kHopSummaryCount) return;
    // At least 300 hops are counted here, so the division is defined. A sum of 1,500,000,000 ns
    // over 300 hops gives a mean of 5.00 ms.
    ScrubDiagLog::log("IPC → thread principal | " + std::to_string(mainHopCount_) +
                      " ticks | saut moyen " +
                      fixedText(double(mainHopSumNs_) / mainHopCount_ / 1e6, 2) + " ms | pire " +
                      fixedText(double(mainHopMaxNs_) / 1e6, 1) +
                      " ms | >10 ms : " + std::to_string(mainHopOver10_) +
                      " | >20 ms : " + std::to_string(mainHopOver20_));
    mainHopCount_ = 0;
    mainHopSumNs_ = 0;
    mainHopMaxNs_ = 0;
    mainHopOver10_ = 0;
    mainHopOver20_ = 0;
}

// Compares each report with the one before and logs changes of transport, rate and origin as well
// as jumps in time. The first report has nothing to be compared with and only sets the reference.
void WaveformViewModel::logRawTickAnomaly(double time, bool playing, double rate,
                                          double editOrigin) {
    const uint64_t now = hostNow();
    if (rawTickTime_ && ScrubDiagLog::isEnabled()) {
        if (playing != rawTickWasPlaying_) {
            ScrubDiagLog::log(std::string("TICK BRUT transport | playing ") +
                              ouiNon(rawTickWasPlaying_) + " -> " + ouiNon(playing) +
                              " | time=" + fixedText(time, 3));
        }
        if (rate != rawTickRate_) {
            ScrubDiagLog::log("TICK BRUT rate | " + fixedText(rawTickRate_, 1) + " -> " +
                              fixedText(rate, 1) + " | time=" + fixedText(time, 3));
        }
        if (rawTickEditOrigin_ && *rawTickEditOrigin_ != editOrigin) {
            ScrubDiagLog::log("TICK BRUT editOrigin | " + fixedText(*rawTickEditOrigin_, 3) +
                              " -> " + fixedText(editOrigin, 3));
        }
        if (playing && rawTickWasPlaying_ && rawTickHostNs_ != 0 && now > rawTickHostNs_) {
            const double advance = time - *rawTickTime_;
            const double dt = double(now - rawTickHostNs_) / 1e9;
            // The expected advance is the rate times the elapsed time. At rate 1.0, an advance of
            // 100 ms within 20 ms deviates by +80 ms and is logged; a loop back to an earlier
            // point gives a negative deviation. Anything within 30 ms either way passes as jitter.
            const double deviation = advance - rate * dt;
            if (std::abs(deviation) > 0.03) {
                ScrubDiagLog::log(
                    "TICK BRUT discontinuité | avance=" + signedFixedText(advance * 1000, 1) +
                    " ms sur dt=" + fixedText(dt * 1000, 1) + " ms (écart " +
                    signedFixedText(deviation * 1000, 1) + " ms) | rate=" + fixedText(rate, 1) +
                    " | time=" + fixedText(time, 3));
            }
        }
    }
    // Stored even with the log off, so the first comparison after it is switched on uses the
    // previous report and not an old one.
    rawTickTime_ = time;
    rawTickHostNs_ = now;
    rawTickWasPlaying_ = playing;
    rawTickRate_ = rate;
    rawTickEditOrigin_ = editOrigin;
}

// The count is set before the log is checked, so a log switched on midway still gets the remaining
// reports of the watch.
void WaveformViewModel::armLoopWatch(double time) {
    boucleWatchTicks_ = kLoopWatchReports;
    if (!SyncDiagnosticLog::isEnabled() || !lastHandedPtSeconds_) return;
    const double from = *lastHandedPtSeconds_;
    SyncDiagnosticLog::log("BOUCLE ARMÉE : saut arrière en lecture " + fixedText(from, 3) + " → " +
                           fixedText(time, 3) + " (" + signedFixedText((time - from) * 1000, 0) +
                           " ms) | horloge=" + fixedText(sessionClockAt(hostNow()), 3));
}

void WaveformViewModel::countDownLoopWatch() {
    // Stops at 0, the value at which the loop lines are no longer written.
    if (boucleWatchTicks_ > 0) --boucleWatchTicks_;
}

void WaveformViewModel::logLoopWatchEntry(double time, bool playing, double rate) {
    if (boucleWatchTicks_ <= 0 || !SyncDiagnosticLog::isEnabled()) return;
    journaliserBoucle("entrée : time=" + fixedText(time, 3) + " playing=" + ouiNon(playing) +
                      " rate=" + fixedText(rate, 2) +
                      " | horloge=" + fixedText(sessionClockAt(hostNow()), 3));
}

void WaveformViewModel::journaliserBoucle(const std::string& text) {
    // The arming report is number 1; the watch ends after number 40.
    if (boucleWatchTicks_ < 1) return;
    // The number comes from the count still left: 40 left gives 1, 39 gives 2, and 1 gives 40. It
    // is right only if countDownLoopWatch runs once per report.
    SyncDiagnosticLog::log("BOUCLE[" + std::to_string(kLoopWatchReports + 1 - boucleWatchTicks_) +
                           "] " + text);
}

void WaveformViewModel::logTransition(bool wasPlaying, bool playing, double time, uint64_t h0) {
    if (!SyncDiagnosticLog::isEnabled()) return;
    const auto router = reelRouter();
    // The clock is read at the host time the caller passes in, not at the moment of logging.
    SyncDiagnosticLog::log(
        std::string("isPlaying ") + trueFalse(wasPlaying) + " -> " + trueFalse(playing) +
        " | plugin time=" + numberText(time) +
        " | sessionClock=" + (router ? numberText(router->currentPTPosition(h0)) : "n/a"));
}

void WaveformViewModel::logRestTick(double time, int64_t now) {
    // The reference is never cleared: the first stop after a play compares with the last before.
    if (!restTickTime_ || !restTickAt_) {
        restTickTime_ = time;
        restTickAt_ = now;
        return;
    }
    const double dt = double(now - *restTickAt_) / 1e9;
    // The reference stays where it is until enough time has passed, so short ticks add up. With
    // one every 50 ms, the comparison comes at 200 ms; a move of 100 ms by then is logged as
    // 0.50x.
    if (dt <= kRestTickSeconds) return;
    const double moved = time - *restTickTime_;
    if (std::abs(moved) > 0.001) {
        SyncDiagnosticLog::log("TICK ARRÊT : avance " + signedFixedText(moved * 1000, 0) +
                               " ms en " + fixedText(dt * 1000, 0) + " ms (" +
                               fixedText(moved / dt, 2) + "x) | time=" + fixedText(time, 3));
    }
    restTickTime_ = time;
    restTickAt_ = now;
}

// Shows what the router received next to the position that came in. While a soft landing runs, its
// slope is printed in place of the effective rate, because that is how fast the handed position
// advances.
void WaveformViewModel::logHandOff(double handed, double entry, double eff, bool rewinding,
                                   int64_t now) {
    if (boucleWatchTicks_ < 1 || !SyncDiagnosticLog::isEnabled()) return;
    journaliserBoucle("remis au routeur : " + fixedText(handed, 3) + " (entrée " +
                      fixedText(entry, 3) + ", écart " +
                      signedFixedText((handed - entry) * 1000, 0) +
                      " ms) | rate=" + fixedText(softLandingSlope_.value_or(eff), 3) +
                      " | rewinding=" + ouiNon(rewinding) +
                      " | reconstruction=" + (reconstructedTime(now) ? "OUI" : "non"));
}

void WaveformViewModel::logPeriodic(double time, double entry, double rate, double eff,
                                    bool mtcFresh, uint64_t hostNs, int64_t now) {
    if (!SyncDiagnosticLog::isEnabled()) return;
    if (playStartAnchor_) {
        const double elapsed = double(now - playStartAnchor_->wall) / 1e9;
        // The drift is divided by the elapsed time, so in the first second a tiny offset would
        // show as a huge ppm figure.
        if (elapsed > 1.0) {
            // With an anchor at 100 s, rate 1.0 and 10 s elapsed, the rebuilt position is 110 s. A
            // reported 110.002 s is then 2.0 ms ahead, or 200.0 ppm.
            const double recon = playStartAnchor_->media + playStartAnchor_->rate * elapsed;
            const double drift = entry - recon;
            SyncDiagnosticLog::log("DÉRIVE | mur=" + fixedText(elapsed, 1) + " s | rapporté=" +
                                   fixedText(entry, 3) + " | reconstruit=" + fixedText(recon, 3) +
                                   " | écart=" + signedFixedText(drift * 1000, 1) + " ms | " +
                                   signedFixedText(drift / elapsed * 1e6, 1) +
                                   " ppm | rate ancre=" + fixedText(playStartAnchor_->rate, 3));
        }
    }
    SyncDiagnosticLog::log(
        "playing tick | hostNs=" + std::to_string(hostNs) + " | plugin time=" + numberText(time) +
        " | effectivePtSeconds=" + numberText(entry) + " | sessionClock=" +
        numberText(sessionClockAt(hostNs)) + " | pluginRate=" + numberText(rate) +
        " | effectiveRate=" + numberText(eff) + " | mtcFresh=" + trueFalse(mtcFresh) +
        " | mtcDerivedRate=" + (mtcDerivedRate_ ? numberText(*mtcDerivedRate_) : "nil"));
}

}  // namespace qv
