// Following Machine Control and MIDI Time Code: locates, bursts, the stop echo, winds, the MTC
// measurement, and what plug-in position following asks of the MIDI side (the soft landing of a
// drop to a slower rate, the start-window diagnostics, the passive MIDI configuration check).
//
// "now" is MainExecutor time; host times are the same monotonic nanoseconds, unsigned.

#include <algorithm>
#include <atomic>
#include <cmath>

#include "app/model/WaveformViewModel.h"
#include "app/model/Ages.h"
#include "engine/ReelRouterPort.h"
#include "engine/base/DiagnosticLogs.h"
#include "engine/base/HostClock.h"
#include "engine/base/NumberText.h"

namespace qv {
namespace {

constexpr double kBurstWindowSeconds = 0.25;
// More than this many locates within the window make a burst.
constexpr size_t kBurstLocates = 2;
constexpr double kStopEchoWindowSeconds = 1.0;
constexpr double kStopEchoDistance = 0.15;
constexpr double kOvershootSmoothing = 0.35;
constexpr double kMaxOvershoot = 0.25;

constexpr int64_t kWindTickNs = kNsPerSecond / 30;
// Doubling every second from 8 times normal speed reaches the cap of 60 after about 2.9 s.
constexpr double kWindStartSpeed = 8.0;
constexpr double kWindMaxSpeed = 60.0;
constexpr double kWindSafetySeconds = 30.0;

constexpr double kLandingMinRate = 0.25;
constexpr double kLandingMaxRate = 0.95;
constexpr double kLandingAfterPlaySeconds = 1.5;
constexpr double kLandingMinGap = 0.01;
constexpr double kLandingMaxGap = 0.35;
constexpr double kLandingDrainPerSecond = 0.1;
constexpr double kLandingDone = 0.002;
constexpr double kLandingMaxShortfall = 0.06;
// Has to match kLandingDrainPerSecond: the report advances at its own rate while the offset
// shrinks by 0.1 per second, so the picture moves at the rate minus 0.1.
constexpr double kLandingSlopeBelowRate = 0.1;
constexpr double kLandingMinSlope = 0.05;

constexpr double kStartWindowSeconds = 2.5;
constexpr double kStartWindowBackStep = 0.001;

constexpr double kPluginConnectGraceSeconds = 5.0;
constexpr double kStopGraceSeconds = 0.3;
constexpr double kStoppedMoveSeconds = 0.02;
constexpr double kLocateExplainsSeconds = 2.0;
constexpr int kUnexplainedMovesToWarn = 3;

}  // namespace

// The arrival is recorded before any early return, so a locate ignored during playback or as a
// stop echo still counts toward a burst and still explains a later move in
// checkMIDIConfigurationPassively. A running wind ends first, otherwise its next tick would carry
// the position away from the one located.
void WaveformViewModel::handleMMCLocate(double seconds) {
    assertMainThread();
    const int64_t now = main_.now();
    if (windTimer_.isValid()) stopMMCWind();

    recentMMCLocates_.push_back(now);
    std::erase_if(recentMMCLocates_,
                  [&](int64_t at) { return secondsBetween(at, now) > kBurstWindowSeconds; });
    // Locates at 0, 100 and 200 ms leave three entries, more than kBurstLocates, so the third one
    // stamps the burst.
    if (recentMMCLocates_.size() > kBurstLocates) lastMMCBurstAt_ = now;
    lastMMCLocateAt_ = now;
    everReceivedMMC_ = true;
    unexplainedMovesInARow_ = 0;

    const double pos = seconds - editOriginSeconds_;
    const auto router = reelRouter();
    if (router) {
        SyncDiagnosticLog::log(
            std::string("MMC locate handler | isPlaying=") + (isPlaying_ ? "true" : "false") +
            " | mmc raw=" + numberText(pos) +
            " | sessionClock before=" + numberText(router->currentPTPosition(hostNow())));
    }
    // While the DAW plays, single locates are left to plug-in position following.
    if (isPlaying_ && !isInMMCBurst()) return;
    if (!followProTools_) setFollowProTools(true);

    // The DAW answers its own stop with a locate a little before where the picture froze: the
    // card stays frozen and the picture where it stopped.
    if (!isPlaying_ && stopFrozenAt_ &&
        lessThanAgo(lastStopTransitionAt_, now, kStopEchoWindowSeconds) &&
        std::abs(pos - *stopFrozenAt_) <= kStopEchoDistance) {
        // Positive when the locate lies before the frozen picture: frozen at 10.00 s and located
        // at 9.92 s gives 80 ms, which lifts an average of 0 to 28 ms. A locate after the frozen
        // point is still an echo but leaves the average alone.
        const double overshoot = *stopFrozenAt_ - pos;
        if (overshoot > 0) {
            stopOvershootEma_ =
                std::min(stopOvershootEma_ + (overshoot - stopOvershootEma_) * kOvershootSmoothing,
                         kMaxOvershoot);
        }
        SyncDiagnosticLog::log("MMC locate ignoré : écho du stop (écart " +
                               fixedText((pos - *stopFrozenAt_) * 1000, 0) +
                               " ms) | dépassement appris " +
                               fixedText(stopOvershootEma_ * 1000, 0) + " ms");
        // stopFrozenAt_ stays set, so a second echo within the window is recognised too.
        return;
    }

    // From here the locate is a real move. The frozen position is forgotten so that later locates
    // are not compared with an old stop, and the card resumes before the router gets the new
    // position.
    stopFrozenAt_.reset();
    deckLinkManager_->resumeIfFrozen();
    lastKnownPosition_ = pos;
    if (router) router->updateFromProTools(false, pos, 1.0, hostNow(), ExternalSeek::yes);
}

// Prunes before counting, so a burst ends by itself once its locates have aged, even if no further
// one arrives. Asking therefore changes recentMMCLocates_.
bool WaveformViewModel::isInMMCBurst() {
    const int64_t now = main_.now();
    std::erase_if(recentMMCLocates_,
                  [&](int64_t at) { return secondsBetween(at, now) > kBurstWindowSeconds; });
    return recentMMCLocates_.size() > kBurstLocates;
}

// The sign of the direction sets the way the position moves. Each command restarts the safety
// period, even while a wind runs, so repeated commands can keep a wind going beyond
// kWindSafetySeconds.
void WaveformViewModel::handleMMCWind(int direction) {
    assertMainThread();
    const int64_t now = main_.now();
    windDirection_ = direction;
    windStartedAt_ = now;
    // A wind that runs only changes direction: a reversal goes on at the speed reached.
    if (windTimer_.isValid()) return;
    windSpeed_ = kWindStartSpeed;
    // stopMMCWind leaves the old tick time in place; without this reset the first step would span
    // the whole pause since the last wind.
    windLastTickAt_ = now;
    // The handle and each queued firing share this one flag, so cancelling the handle also reaches
    // a firing that is already posted.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    windTimer_ = TaskHandle(cancelled);
    armWindTick(std::move(cancelled));
}

void WaveformViewModel::armWindTick(std::shared_ptr<std::atomic<bool>> cancelled) {
    // A repeating timer: each firing arms the next, until the wind's handle is cancelled.
    std::weak_ptr<WaveformViewModel*> weak = alive_;
    main_.postAfter(kWindTickNs, [weak, cancelled] {
        const auto alive = weak.lock();
        if (cancelled->load() || !alive || !*alive) return;
        WaveformViewModel& model = **alive;
        // The next firing is queued before the step, so the step's own duration does not stretch
        // the interval. If the step ends the wind, that queued firing finds the flag set and
        // returns.
        model.armWindTick(cancelled);
        model.windTick();
    });
}

void WaveformViewModel::windTick() {
    assertMainThread();
    const auto router = reelRouter();
    if (windDirection_ == 0 || !router) return;
    const int64_t now = main_.now();
    if (windStartedAt_ && secondsBetween(*windStartedAt_, now) > kWindSafetySeconds) {
        ScrubDiagLog::log("WIND MMC : arrêt de sécurité après 30 s sans commande de fin");
        stopMMCWind();
        return;
    }
    // Measured time is used instead of the nominal interval, so a late tick moves further. With
    // 1/30 s at speed 8, the speed becomes about 8.19 and the step about 0.27 s of material.
    const double dt = secondsBetween(windLastTickAt_.value_or(now), now);
    windLastTickAt_ = now;
    // The speed doubles every second, up to its cap.
    windSpeed_ = std::min(windSpeed_ * std::exp2(dt), kWindMaxSpeed);
    const uint64_t host = hostNow();
    const double pos =
        std::max(0.0, router->currentPTPosition(host) + dt * windSpeed_ * windDirection_);
    lastKnownPosition_ = pos;
    lastMMCBurstAt_ = now;
    router->updateFromProTools(false, pos, 1.0, host, ExternalSeek::yes);
}

void WaveformViewModel::stopMMCWind() {
    assertMainThread();
    // Cancelling stops the queued firing; the empty handle then makes isValid false, so the next
    // wind command starts a new timer at kWindStartSpeed instead of being taken for a reversal.
    windTimer_.cancel();
    windTimer_ = TaskHandle();
    windDirection_ = 0;
    windStartedAt_.reset();
}

// The position belongs to the host time stored beside it, while lastMTCRateUpdateAt_ is the
// arrival on the main executor's clock and gives the age of the measurement.
void WaveformViewModel::handleMTCRateUpdate(double rate, double seconds, uint64_t hostNs) {
    assertMainThread();
    // Plug-in position following uses the measurement while it is fresh.
    mtcDerivedRate_ = rate;
    lastMTCRateUpdateAt_ = main_.now();
    mtcDerivedPosition_ = seconds;
    mtcDerivedPositionHostNs_ = hostNs;
}

// With 10.20 s already handed over, a report of 10.05 s at rate 0.5 starts an offset of 0.15, and
// 10.20 is returned. One second later the report is 10.55, the offset has drained to 0.05 and the
// result is 10.60: an advance of 0.4 s, without a step back.
double WaveformViewModel::softLandedPosition(double position, double effectiveRate,
                                             uint64_t hostNs) {
    assertMainThread();
    const int64_t now = main_.now();
    const auto endLanding = [this] {
        softLandingOffset_.reset();
        softLandingLastAt_.reset();
        softLandingSlope_.reset();
    };

    // A drop from normal speed to a slower rate just after play started: the reported position
    // falls behind what was already shown; the picture keeps its lead and lets it drain away.
    if (!softLandingOffset_ && prevTickEffectiveRate_ == 1.0 && effectiveRate >= kLandingMinRate &&
        effectiveRate <= kLandingMaxRate &&
        lessThanAgo(playTransitionAt_, now, kLandingAfterPlaySeconds) && lastHandedPtSeconds_) {
        // The router's clock may have run on past the last handed position, so the lead is
        // measured from whichever is further on.
        double ahead = *lastHandedPtSeconds_;
        if (const auto router = reelRouter()) {
            ahead = std::max(ahead, router->currentPTPosition(hostNs));
        }
        const double gap = ahead - position;
        if (gap > kLandingMinGap && gap < kLandingMaxGap) {
            softLandingOffset_ = gap;
            softLandingLastAt_ = now;
            ScrubDiagLog::log("ATTERRISSAGE demi-vitesse : écart " + fixedText(gap * 1000, 0) +
                              " ms | rate capturé=" + fixedText(effectiveRate, 3) + " → drain à " +
                              fixedText(effectiveRate - kLandingSlopeBelowRate, 3) + "×");
        }
    }
    if (!softLandingOffset_ || !softLandingLastAt_) {
        softLandingSlope_.reset();
        return position;
    }

    double offset =
        std::max(0.0, *softLandingOffset_ -
                          kLandingDrainPerSecond * secondsBetween(*softLandingLastAt_, now));
    softLandingLastAt_ = now;
    if (offset <= kLandingDone) {
        endLanding();
        return position;
    }
    // The picture never goes back.
    double target = position + offset;
    if (lastHandedPtSeconds_ && target < *lastHandedPtSeconds_) {
        // If 10.60 was handed over and the target is 10.57, the picture holds at 10.60 and the
        // offset grows by 0.03. A shortfall of 60 ms or more, or an offset of 350 ms or more, ends
        // the landing and lets the reported position through.
        const double shortfall = *lastHandedPtSeconds_ - target;
        const double newOffset = *lastHandedPtSeconds_ - position;
        if (shortfall >= kLandingMaxShortfall || newOffset >= kLandingMaxGap) {
            endLanding();
            return position;
        }
        target = *lastHandedPtSeconds_;
        offset = newOffset;
    }
    softLandingOffset_ = offset;
    softLandingSlope_ = std::max(effectiveRate - kLandingSlopeBelowRate, kLandingMinSlope);
    return target;
}

void WaveformViewModel::noteStartWindowTick(double eff, double rate, uint64_t hostNs) {
    assertMainThread();
    if (!ScrubDiagLog::isEnabled() || !startWindowPlayBeganAt_ || startWindowReported_) return;
    const double since = secondsBetween(*startWindowPlayBeganAt_, main_.now());

    // Only ticks with rising host times are compared, so reports handled out of order do not count
    // as steps back. A position of 10.000 followed by 9.990 counts as 10 ms.
    if (startWindowPrevEff_ && startWindowPrevHostNs_ != 0 && startWindowPrevHostNs_ < hostNs &&
        eff - *startWindowPrevEff_ < -kStartWindowBackStep) {
        const double size = *startWindowPrevEff_ - eff;
        ++startWindowBackCount_;
        startWindowBackSum_ += size;
        startWindowBackMax_ = std::max(startWindowBackMax_, size);
        ScrubDiagLog::log("  recul de départ : -" + fixedText(size * 1000, 0) + " ms à +" +
                          fixedText(since * 1000, 0) + " ms du play | rate=" + fixedText(rate, 2) +
                          " | atterrissage=" + (softLandingOffset_ ? "actif" : "non"));
    }
    if (!startWindowFirstRateAt_ && rate != 1.0) startWindowFirstRateAt_ = since;
    startWindowPrevEff_ = eff;
    startWindowPrevHostNs_ = hostNs;

    if (since > kStartWindowSeconds) {
        startWindowReported_ = true;
        const std::string firstRate = startWindowFirstRateAt_
                                          ? fixedText(*startWindowFirstRateAt_ * 1000, 0) + " ms"
                                          : std::string("jamais (resté à 1.0)");
        ScrubDiagLog::log("FENÊTRE DE DÉPART : 1er rate ≠ 1.0 à " + firstRate +
                          " | corrections arrière : " + std::to_string(startWindowBackCount_) +
                          ", cumul " + fixedText(startWindowBackSum_ * 1000, 0) + " ms, max " +
                          fixedText(startWindowBackMax_ * 1000, 0) +
                          " ms sur les 2,5 premières secondes");
    }
}

// Looks for a stopped position that moves without a recent locate. Three such moves raise the
// warning; a call without movement leaves the count as it is, and a locate sets it back to 0.
void WaveformViewModel::checkMIDIConfigurationPassively(double stoppedTime) {
    assertMainThread();
    const int64_t now = main_.now();
    // Just after a connection or a stop the stopped position still settles.
    if (lessThanAgo(pluginConnectedAt_, now, kPluginConnectGraceSeconds) ||
        lessThanAgo(lastStopTransitionAt_, now, kStopGraceSeconds)) {
        // The reference still follows, so settling during the grace period is not taken for a move
        // afterwards.
        lastStoppedPluginTime_ = stoppedTime;
        return;
    }
    if (lastStoppedPluginTime_ &&
        std::abs(stoppedTime - *lastStoppedPluginTime_) > kStoppedMoveSeconds &&
        !hasWarnedMIDIConfigThisSession_) {
        // The stopped position moved: a locate should have told us first.
        if (lessThanAgo(lastMMCLocateAt_, now, kLocateExplainsSeconds)) {
            unexplainedMovesInARow_ = 0;
        } else {
            ++unexplainedMovesInARow_;
            const std::string lastLocate =
                lastMMCLocateAt_ ? fixedText(secondsBetween(*lastMMCLocateAt_, now), 1) + "s"
                                 : std::string("jamais");
            DiagnosticLog::mark(
                "MMC check: mouvement inexpliqué " + std::to_string(unexplainedMovesInARow_) + "/" +
                std::to_string(kUnexplainedMovesToWarn) +
                " (delta=" + fixedText(stoppedTime - *lastStoppedPluginTime_, 3) +
                "s, MMC déjà reçu depuis le lancement=" + (everReceivedMMC_ ? "true" : "false") +
                ", dernier MMC il y a=" + lastLocate + ")");
            if (unexplainedMovesInARow_ >= kUnexplainedMovesToWarn) {
                DiagnosticLog::mark("MMC check: avertissement déclenché");
                hasWarnedMIDIConfigThisSession_ = true;
                setMidiConfigWarningPending(true);
            }
        }
    }
    // Each call is compared with the one before, not with a fixed point, so a drift of 20 ms or
    // less per call is not counted.
    lastStoppedPluginTime_ = stoppedTime;
}

WaveformViewModel::MidiDiagnosticSnapshot WaveformViewModel::midiDiagnosticSnapshot() const {
    return {lastMMCLocateAt_, lastMTCRateUpdateAt_, mtcDerivedRate_};
}

// Takes down the pending warning but leaves hasWarnedMIDIConfigThisSession_ set, so acknowledging
// does not make the passive check count again.
void WaveformViewModel::acknowledgeMIDIConfigWarning() {
    assertMainThread();
    setMidiConfigWarningPending(false);
}

}  // namespace qv
