// Following the plug-in's transport positions: quarantine after a stop, stop and play
// transitions, locates, loop returns and rewinds, stall detection and the hand-off to the reel
// router or the fallback clock.
//
// "now" is MainExecutor time; host times are the same monotonic nanoseconds, unsigned.

#include <algorithm>
#include <cmath>

#include "app/model/Ages.h"
#include "app/model/WaveformViewModel.h"
#include "engine/ReelRouterPort.h"
#include "engine/TransportClock.h"
#include "engine/base/DiagnosticLogs.h"
#include "engine/base/NumberText.h"

namespace qv {
namespace {

// A quarantined play must move this far from its first report before it is believed.
constexpr double kQuarantineMoveSeconds = 0.05;
constexpr double kQuarantineWindowSeconds = 0.4;
constexpr double kLoopJumpSeconds = 0.5;
constexpr double kBackStepSeconds = 0.15;
constexpr double kRewindHoldSeconds = 0.6;
constexpr double kGestureSeconds = 0.3;
constexpr double kPurgeBeatSeconds = 1.0;
constexpr double kMtcFreshSeconds = 0.3;
constexpr double kBurstCoherenceSeconds = 0.75;
constexpr double kBurstCoherenceDistance = 0.5;
constexpr double kResumeSnapSeconds = 0.15;
constexpr double kStallWindowSeconds = 1.5;
constexpr double kStallMeasureSeconds = 1.2;
constexpr double kMinReconstructedRate = 0.25;

}  // namespace

uint64_t WaveformViewModel::hostNow() const {
    const int64_t now = main_.now();
    return now > 0 ? uint64_t(now) : 0;
}

void WaveformViewModel::updateFromPlugin(double t, bool playing,
                                         std::optional<double> reportedOrigin, double r, int wind,
                                         bool looping, int64_t receivedAtNs) {
    assertMainThread();
    const double editOrigin = reportedOrigin.value_or(editOriginSeconds_);
    const int64_t now = main_.now();
    // The link always stamps its reports; a report without a stamp (0) is handled as received now.
    const std::optional<uint64_t> received =
        receivedAtNs > 0 ? std::optional<uint64_t>(uint64_t(receivedAtNs)) : std::nullopt;
    const bool wasPlaying = isPlaying_;

    noteMainHop(received, playing);
    logRawTickAnomaly(t, playing, r, editOrigin);

    // Play anchor, stall detection and the loop watch.
    if (!playing) {
        playStartAnchor_.reset();
        notePluginPositionFreshness(t, false);
        countDownLoopWatch();
    } else {
        const PlayStartAnchor anchor{t, now, r > 0 ? r : 1.0};
        if (!wasPlaying) {
            playStartAnchor_ = anchor;
            if (isBlockedByFrameRateMismatch_) signalFrameRateHoldNotice();
        }
        const bool jumpedBack =
            wasPlaying && lastHandedPtSeconds_ && t < *lastHandedPtSeconds_ - kLoopJumpSeconds;
        if (jumpedBack) playStartAnchor_ = anchor;
        notePluginPositionFreshness(t, true);
        if (jumpedBack) {
            armLoopWatch(t);
        } else {
            countDownLoopWatch();
        }
    }
    logLoopWatchEntry(t, playing, r);

    // Contact.
    if (!pluginConnected_) {
        triggerConnectionFlash();
        setPluginConnected(true);
        lastStoppedPluginTime_.reset();
        pluginConnectedAt_ = now;
        unexplainedMovesInARow_ = 0;
    }

    // A batch learn bounces: Pro Tools plays for the bounce, not for the picture.
    if (batchLearn_) return;

    // Play quarantine: a play right after a stop is often the stop's own bounce.
    if (!playing) {
        playQuarantineFirstTime_.reset();
    } else if (!wasPlaying && lessThanAgo(lastStopTransitionAt_, now, kQuarantineWindowSeconds)) {
        const bool mtcResumed =
            lastMTCRateUpdateAt_ && *lastMTCRateUpdateAt_ > *lastStopTransitionAt_;
        std::string reason;
        if (mtcResumed) {
            reason = "MTC repris";
        } else if (!playQuarantineFirstTime_) {
            playQuarantineFirstTime_ = t;
            ScrubDiagLog::log("PLAY en quarantaine : suit un stop de " +
                              fixedText(secondsBetween(*lastStopTransitionAt_, now) * 1000, 0) +
                              " ms, ni MTC ni avance pour le corroborer");
            refreshHeartbeat();
            return;
        } else if (std::abs(t - *playQuarantineFirstTime_) <= kQuarantineMoveSeconds) {
            refreshHeartbeat();
            return;
        } else {
            reason = "position en marche";
        }
        ScrubDiagLog::log("PLAY confirmé (" + reason + ")");
    }

    if (playing) {
        playQuarantineFirstTime_.reset();
        if (!wasPlaying && stopFrozenAt_ && std::abs(t - *stopFrozenAt_) < kResumeSnapSeconds) {
            resumeFromFrozen_ = stopFrozenAt_;
        }
        if (!wasPlaying) deckLinkManager_->resumeIfFrozen();
        stopFrozenAt_.reset();
    }

    if (editOriginSeconds_ != editOrigin) {
        lastStoppedPluginTime_.reset();
        setEditOriginSeconds(editOrigin);
    }

    if (playing != wasPlaying) {
        playTransitionAt_ = playing ? std::optional<int64_t>(now) : std::nullopt;
        if (!playing) {
            softLandingOffset_.reset();
            softLandingLastAt_.reset();
            softLandingSlope_.reset();
        } else if (ScrubDiagLog::isEnabled()) {
            startWindowPlayBeganAt_ = now;
            startWindowPrevEff_.reset();
            startWindowPrevHostNs_ = 0;
            startWindowBackCount_ = 0;
            startWindowBackSum_ = 0;
            startWindowBackMax_ = 0;
            startWindowFirstRateAt_.reset();
            startWindowReported_ = false;
        }
        const uint64_t h0 = hostNow();
        logTransition(wasPlaying, playing, t, h0);
        if (!playing) {
            if (const auto router = reelRouter()) {
                handleStopTransition(*router, {t, r, received.value_or(h0)}, h0, now);
            }
        } else {
            if (!lastMMCLocateAt_ || secondsBetween(*lastMMCLocateAt_, now) > kGestureSeconds) {
                lastMMCBurstAt_.reset();
            }
            stopMMCWind();
        }
        setIsPlaying(playing);
    }

    refreshHeartbeat();
    // While the plug-in scans, reports keep the transport state but move nothing.
    if (pluginState_ == "scanning") return;

    if (!playing) {
        windPreviousPlaying_ = false;
        logRestTick(t, now);
        checkMIDIConfigurationPassively(t);
    } else {
        // MMC has the picture during a locate burst and just after it.
        if (isInMMCBurst()) {
            journaliserBoucle("SORTIE porte rafale MMC (isInMMCBurst)");
            return;
        }
        if (lessThanAgo(lastMMCBurstAt_, now, kBurstCoherenceSeconds)) {
            if (lastKnownPosition_ && std::abs(t - *lastKnownPosition_) > kBurstCoherenceDistance) {
                journaliserBoucle("SORTIE porte cohérence : |" + fixedText(t, 3) + " - " +
                                  fixedText(*lastKnownPosition_, 3) + "| > " +
                                  fixedText(kBurstCoherenceDistance, 2));
                return;
            }
            lastMMCBurstAt_.reset();
        }
        if (!followProTools_) setFollowProTools(true);
        lastKnownPosition_ = t;
        if (const auto router = reelRouter()) {
            handToRouter(*router, t, r, wind, looping, received, now);
        }
    }

    // The overlay's clock where no reel is loaded always gets the report as reported.
    fallbackClock_->update(playing, t, r, hostNow(), ExternalSeek::no);
}

void WaveformViewModel::handleStopTransition(ReelRouterPort& router, const StopReport& report,
                                             uint64_t h0, int64_t now) {
    const bool gesture = lessThanAgo(lastMMCLocateAt_, now, kGestureSeconds) || isInMMCBurst();
    // A playing session clock runs on from the last playing report, so by the time the stop is
    // handled it stands past the DAW's stop by as long as the report took to get here. It first
    // takes the DAW's stop position when its motion could have got there; a stop reported
    // elsewhere (a host that returns to where play began) leaves it where it stands, and so does
    // a stop during an MMC gesture, which has the picture, or one that finds the clock already
    // stopped (the end of the reels, the frame-rate hold).
    if (!gesture && router.isPlaying() &&
        std::abs(report.t - router.currentPTPosition(report.hostNs)) <
            TransportClock::kSnapSeconds) {
        router.updateFromProTools(false, report.t, report.r, report.hostNs, ExternalSeek::no);
    }
    // The picture stops where the session clock stands.
    const double p = router.currentPTPosition(h0);
    router.pause(p, ExternalSeek::no);
    stopFrozenAt_ = p;

    if (gesture) {
        ScrubDiagLog::log("PURGE au stop sautée : geste de transport en cours");
    } else if (lessThanAgo(lastCardPurgeAt_, now, kPurgeBeatSeconds)) {
        ScrubDiagLog::log(
            "PURGE au stop sautée : battement du transitoire d'arrêt (dernière il y a " +
            fixedText(secondsBetween(*lastCardPurgeAt_, now) * 1000, 0) + " ms)");
    } else {
        lastCardPurgeAt_ = now;
        router.discardQueuedPreviewOutput(h0);
        const uint64_t a = hostNow();
        deckLinkManager_->freezeForStop();
        const uint64_t b = hostNow();
        ScrubDiagLog::log("GEL au stop : file carte figée + relais aperçu en " +
                          fixedText(double(b - a) / 1e6, 1) + " ms");
    }

    lastStopTransitionAt_ = now;
    // The MTC measurement of the play that ended no longer counts.
    mtcDerivedRate_.reset();
    lastMTCRateUpdateAt_.reset();
    mtcDerivedPosition_.reset();
    mtcDerivedPositionHostNs_.reset();
}

void WaveformViewModel::handToRouter(ReelRouterPort& router, double t, double r, int wind,
                                     bool looping, std::optional<uint64_t> receivedAtNs,
                                     int64_t now) {
    const uint64_t hostNs = receivedAtNs.value_or(hostNow());
    const bool mtcFresh = lessThanAgo(lastMTCRateUpdateAt_, now, kMtcFreshSeconds);
    double eff = mtcFresh && mtcDerivedRate_ ? *mtcDerivedRate_ : r;

    if (!windPreviousPlaying_) {
        lastWindPosition_.reset();
        lastBackwardJumpAt_.reset();
        reculConsecutif_ = false;
    }
    windPreviousPlaying_ = true;

    // Only zero, the sign and changes of the hint count.
    if (wind == 0) {
        lastWindHintSeen_ = 0;
    } else if (wind != lastWindHintSeen_) {
        ScrubDiagLog::log("WIND HINT reçu du plugin | wind=" + std::to_string(wind) +
                          " | time=" + numberText(t));
        lastWindHintSeen_ = wind;
        if (wind < 0) lastBackwardJumpAt_ = now;
    }

    // One step back is a locate (or the host's loop return); a second in a row is a rewind.
    if (lastWindPosition_) {
        const double last = *lastWindPosition_;
        if (t >= last - kBackStepSeconds && last < t) reculConsecutif_ = false;
        if (t < last - kBackStepSeconds) {
            const std::string jump = fixedText(last, 3) + " → " + fixedText(t, 3) + " (" +
                                     signedFixedText((t - last) * 1000, 0) + " ms)";
            if (looping) {
                sautExterneCeTick_ = true;
                reculConsecutif_ = false;
                SyncDiagnosticLog::log("RETOUR DE BOUCLE annoncé par l'hôte : " + jump);
            } else if (reculConsecutif_) {
                lastBackwardJumpAt_ = now;
            } else {
                reculConsecutif_ = true;
                sautExterneCeTick_ = true;
                SyncDiagnosticLog::log("LOCATE EN LECTURE : " + jump +
                                       " — ré-ancrage immédiat, pas un rembobinage");
            }
        }
    }
    lastWindPosition_ = t;

    const bool rewinding = lessThanAgo(lastBackwardJumpAt_, now, kRewindHoldSeconds);
    if (rewinding) eff = 0;

    double entry = t;
    if (eff != 1.0 && mtcFresh && mtcDerivedPosition_ && mtcDerivedPositionHostNs_) {
        const double dt = hostNs >= *mtcDerivedPositionHostNs_
                              ? double(hostNs - *mtcDerivedPositionHostNs_) / 1e9
                              : 0.0;
        entry = softLandedPosition(*mtcDerivedPosition_ + eff * dt, eff, hostNs);
    } else {
        softLandingOffset_.reset();
        softLandingLastAt_.reset();
        softLandingSlope_.reset();
    }

    double handed = reconstructedTime(now).value_or(entry);
    if (rewinding) {
        // During a rewind the handed position only goes down.
        if (windRatchetCeiling_) handed = std::min(handed, *windRatchetCeiling_);
        windRatchetCeiling_ = handed;
        resumeFromFrozen_.reset();
    } else {
        windRatchetCeiling_.reset();
        if (resumeFromFrozen_) {
            handed = std::max(handed, *resumeFromFrozen_);
            resumeFromFrozen_.reset();
        }
    }

    noteStartWindowTick(handed, eff, hostNs);
    logHandOff(handed, entry, eff, rewinding, now);
    lastHandedPtSeconds_ = handed;
    prevTickEffectiveRate_ = eff;
    router.updateFromProTools(true, handed, softLandingSlope_.value_or(eff), hostNs,
                              sautExterneCeTick_ ? ExternalSeek::yes : ExternalSeek::no);
    sautExterneCeTick_ = false;

    if (!lastPeriodicLogNs_ || hostNs < *lastPeriodicLogNs_ ||
        hostNs - *lastPeriodicLogNs_ > 400'000'000) {
        lastPeriodicLogNs_ = hostNs;
        logPeriodic(t, entry, r, eff, mtcFresh, hostNs, now);
    }
}

void WaveformViewModel::notePluginPositionFreshness(double time, bool playing) {
    const int64_t now = main_.now();
    if (!playing) {
        pluginAdvanceWindow_.clear();
        if (pluginPositionStalled_) setPluginPositionStalled(false);
        return;
    }
    // A jump back starts a new measurement.
    if (!pluginAdvanceWindow_.empty() &&
        time < pluginAdvanceWindow_.back().time - kBackStepSeconds) {
        pluginAdvanceWindow_.clear();
        if (pluginPositionStalled_) setPluginPositionStalled(false);
    }
    pluginAdvanceWindow_.push_back({now, time});
    std::erase_if(pluginAdvanceWindow_, [&](const AdvanceSample& sample) {
        return secondsBetween(sample.at, now) > kStallWindowSeconds;
    });
    if (pluginAdvanceWindow_.empty()) return;
    const AdvanceSample& oldest = pluginAdvanceWindow_.front();
    const double span = secondsBetween(oldest.at, now);
    if (span <= kStallMeasureSeconds) return;
    const double net = std::abs(time - oldest.time);
    // Less than a tenth of real speed over the last 1.2 to 1.5 s.
    const bool stalled = net < 0.1 * span;
    if (stalled == pluginPositionStalled_) return;
    setPluginPositionStalled(stalled);
    if (stalled) {
        DiagnosticLog::mark("POSITION FIGÉE : " + fixedText(net, 3) + " s d'avance nette en " +
                            fixedText(span, 1) +
                            " s de lecture (transport « playing », position morte qui gigote).");
    }
}

std::optional<double> WaveformViewModel::reconstructedTime(int64_t now) const {
    if (!pluginPositionStalled_ || !isPlaying_ || !playStartAnchor_) return std::nullopt;
    const PlayStartAnchor& anchor = *playStartAnchor_;
    return anchor.media +
           secondsBetween(anchor.wall, now) * std::max(anchor.rate, kMinReconstructedRate);
}

void WaveformViewModel::updatePluginState(const std::string& state) {
    assertMainThread();
    if (!pluginConnected_) {
        triggerConnectionFlash();
        setPluginConnected(true);
    }
    if (pluginState_ != state) setPluginState(state);
    refreshHeartbeat();
}

bool WaveformViewModel::pluginStalledNeedsBanner() const { return false; }

void WaveformViewModel::resumeFollowingProTools() {}

}  // namespace qv
