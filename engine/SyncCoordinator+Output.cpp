// SyncCoordinator: the frame each output shows, and the bookkeeping around it.

#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "engine/ScrubDiagLog.h"
#include "engine/SyncCoordinator.h"
#include "engine/TransportClock.h"
#include "engine/base/NumberText.h"

namespace qv {
namespace {

constexpr double kLeadToleranceSeconds = 0.001;
// Frame times closer than this count as the same frame, which absorbs rounding in their doubles.
constexpr double kSameFrameSeconds = 0.001;
// A target that moves by less than this many frames while stopped keeps the frame shown.
constexpr double kSubFrameStepFrames = 0.6;
constexpr uint64_t kTargetLogIntervalNs = 400'000'000;

const char* ouiNon(bool value) { return value ? "oui" : "non"; }

}  // namespace

// With 0.04 s frames and a latest frame at 10.00, targets below 10.039 are covered. The caller
// passes the lowest double when no latest frame is known, which covers no ordinary target.
bool SyncCoordinator::latestCovers(double latest, double target) const {
    // Frames come in presentation order, so once the latest one is shown at the target no other
    // can take its place: it goes out without waiting for the next one.
    return target < latest + frameDuration_ - kSameFrameSeconds;
}

// Finds the ring's frame for the target, then lets it through three filters in turn: the distance
// limits, the scrub hold or the seek barrier, and the sub-frame hold. A refusal returns an empty
// buffer whose two times both equal the target. Each mutex here is held only to copy or update
// state, never across a log call.
OutputFrame SyncCoordinator::outputFrame(uint64_t hostNs, uint64_t leadNs, double offsetSeconds,
                                         OutputID output) {
    // The offset is wall time, so the rate turns it into media time: 0.1 s moves the target 0.1 s
    // at rate 1 and not at all at rate 0.
    const double target =
        transport_->position(hostNs + leadNs) + offsetSeconds * transport_->currentRate();
    logTargetPeriodically(target, leadNs, hostNs);
    const OutputFrame nothing{target, target, {}};
    // Leaves before the barrier and the holds, so their state stays as it was.
    if (mediaLost_) return nothing;

    bool scrubbing;
    {
        std::lock_guard lock(seekCoverMutex_);
        scrubbing = scrubbing_;
    }
    // Counts as scrubbing either by the local flag, even during playback, or by a stream of scrub
    // positions while stopped.
    const bool playing = transport_->isPlaying();
    const bool scrubWindow = scrubbing || (!playing && transport_->isInActiveScrubStream());
    const double lagLimit = scrubWindow ? bigJump_ : maxDisplayLag_;
    const double leadLimit = scrubWindow ? bigJump_ : frameDuration_ + kLeadToleranceSeconds;

    FrameRingBuffer::FrameAndLatest found = ring_.frameAndLatest(target);
    if (!found.frame) {
        logOutputTransition(true, target, std::nullopt);
        return nothing;
    }
    const double candidateTime = found.frame->timeSeconds();
    // Outside a scrub, with 0.04 s frames, a candidate may lie up to 0.041 s ahead of the target;
    // how far it may lag is a separate limit. A scrub allows the same larger distance both ways,
    // so a nearby picture can stand in.
    if (target - candidateTime > lagLimit || candidateTime - target > leadLimit) {
        logOutputTransition(true, target, candidateTime);
        return nothing;
    }
    // A missing latest time must fail both cover tests below, hence the lowest double; the log
    // shows -1 instead.
    const double latest = found.latestSeconds.value_or(-std::numeric_limits<double>::max());
    const double latestForLog = found.latestSeconds.value_or(-1.0);
    const bool logging = ScrubDiagLog::isEnabled();

    // Says which path let the frame through, for the fill-in message further down; it stays empty
    // while logging is off.
    std::string gate;
    if (scrubWindow) {
        uint64_t holdEndNs;
        {
            std::lock_guard lock(seekCoverMutex_);
            holdEndNs = scrubBackwardHoldUntilNs_;
        }
        // Until the hold ends, a frame goes out only if the ring's latest time has reached the
        // target. An end of 0 means no hold, since an unsigned time is never below it.
        if (hostNs < holdEndNs) {
            const bool covered = target <= latest;
            if (!covered) {
                logOutputTransition(true, target, candidateTime);
                return nothing;
            }
            if (logging) {
                gate = std::string("tenue-arrière couverte=") + ouiNon(covered) +
                       " latest=" + fixedText(latestForLog, 4) +
                       " reste=" + fixedText(double(holdEndNs - hostNs) / 1e6, 0) + " ms";
            }
        } else if (logging) {
            const std::string since =
                holdEndNs == 0
                    ? std::string("JAMAIS ARMÉE")
                    : "dépassée de " + fixedText((double(hostNs) - double(holdEndNs)) / 1e6, 1) +
                          " ms";
            gate = std::string("scrub hors fenêtre (streak=") +
                   ouiNon(transport_->isInActiveScrubStream()) + " local=" + ouiNon(scrubbing) +
                   " fenêtre=" + since + ")";
        }
    } else {
        bool awaiting;
        bool covered;
        bool eof;
        int remaining;
        {
            // Each output has its own bit, cleared once the latest frame covers its target or, at
            // end of file, when no later frame is to be waited for. Test and clear share one lock,
            // so a bit set meanwhile by another thread is not lost.
            std::lock_guard lock(seekCoverMutex_);
            awaiting = (awaitingSeekCoverBy_ & bit(output)) != 0;
            eof = decodedEOFMirror_;
            if (latestCovers(latest, target) || (awaiting && eof)) {
                covered = true;
                awaitingSeekCoverBy_ &= uint8_t(~bit(output));
            } else {
                // Reached only when the latest frame falls short, and an awaiting output is then
                // not at end of file. So this is false for an awaiting output, and for the others
                // it only feeds the log.
                covered = !awaiting && eof;
            }
            remaining = std::popcount(awaitingSeekCoverBy_);
        }
        // `awaiting` keeps its value from before the clear, so the request that lifts the barrier
        // passes here and delivers its frame.
        if (awaiting && !covered) {
            logOutputTransition(true, target, candidateTime);
            return nothing;
        }
        if (logging) {
            gate = std::string("barrière sortie=") + std::string(outputName(output)) +
                   " awaiting=" + ouiNon(awaiting) + " covered=" + ouiNon(covered) +
                   " latest=" + fixedText(latestForLog, 4) + " eof=" + ouiNon(eof) +
                   " reste=" + std::to_string(remaining);
        }
    }

    // Deliver.
    std::optional<double> previousShown;
    std::optional<double> previousTarget;
    // Must be read before holdAgainstSubFrameStep, which overwrites both values.
    if (logging) {
        std::lock_guard lock(holdStepMutex_);
        if (playing) previousShown = lastShownFrameTime_[index(output)];
        previousTarget = lastShownTarget_[index(output)];
    }
    const DecodedFrame frame = holdAgainstSubFrameStep(*found.frame, target, output);
    const double frameTime = frame.timeSeconds();
    if (previousShown && frameTime < *previousShown - kSameFrameSeconds) {
        ScrubDiagLog::log("IMAGE RECULE en lecture : " + fixedText(*previousShown, 3) + " → " +
                          fixedText(frameTime, 3) + " (-" +
                          fixedText((*previousShown - frameTime) * 1000.0, 0) +
                          " ms) target=" + fixedText(target, 3));
    }
    logOutputTransition(false, target, frameTime);
    if (logging && target - frameTime > 0.5 * frameDuration_ && previousTarget &&
        target <= *previousTarget + kSameFrameSeconds) {
        ScrubDiagLog::log("REMPLISSAGE affiché : image=" + fixedText(frameTime, 4) +
                          " cible=" + fixedText(target, 4) + " (écart " +
                          fixedText((target - frameTime) * 1000.0, 0) +
                          " ms) | lecture=" + (transport_->isPlaying() ? "OUI" : "non") +
                          " sortie=" + std::string(outputName(output)) + " | " + gate);
    }
    logFrameHold(frameTime, hostNs, target, output);
    return OutputFrame{frameTime, target, frame.pixelBuffer};
}

// Keeps the shown frame when a stopped target creeps back over a frame edge. With 0.04 s frames,
// 10.04 shown for target 10.041 stays up when the target becomes 10.039: the candidate is 10.00,
// but the move of 0.002 is under 0.024. Otherwise the candidate is recorded and returned.
DecodedFrame SyncCoordinator::holdAgainstSubFrameStep(const DecodedFrame& candidate, double target,
                                                      OutputID output) {
    const std::size_t i = index(output);
    std::lock_guard lock(holdStepMutex_);
    const std::optional<double> shown = lastShownFrameTime_[i];
    const std::optional<double> shownTarget = lastShownTarget_[i];
    const bool playing = transport_->isPlaying();
    // Only a target that creeps while stopped is held: the frame shown while playing ran ahead
    // by the output's lead, and the first request after a stop must show the stop's own frame.
    if (shown && shownTarget && !playing && !lastShownWhilePlaying_[i] &&
        candidate.timeSeconds() < *shown - kSameFrameSeconds &&
        std::abs(target - *shownTarget) < kSubFrameStepFrames * frameDuration_) {
        // Asks for the middle of the shown frame's span, away from both edges. The check that
        // follows falls back to the candidate if the ring gives another frame or none.
        const std::optional<DecodedFrame> kept = ring_.frame(*shown + 0.5 * frameDuration_);
        if (kept && std::abs(kept->timeSeconds() - *shown) <= kSameFrameSeconds) {
            lastShownFrameTime_[i] = kept->timeSeconds();
            // The next step is measured from this target, not from where the hold began. The
            // playing flag needs no update, as it is already false on this path.
            lastShownTarget_[i] = target;
            return *kept;
        }
    }
    lastShownFrameTime_[i] = candidate.timeSeconds();
    lastShownTarget_[i] = target;
    // Makes the first request after a stop skip the hold, because the frame on record was shown
    // while playing.
    lastShownWhilePlaying_[i] = playing;
    return candidate;
}

// Counts deliveries of the same frame in a row for each output and reports the count when the
// frame changes: 1.00 delivered three times, then 1.04, logs 3 for 1.00. The first frame of all
// has no predecessor and logs nothing.
void SyncCoordinator::logFrameHold(double frameTime, uint64_t hostNs, double target,
                                   OutputID output) {
    const std::size_t i = index(output);
    int count;
    std::optional<double> previous;
    {
        std::lock_guard lock(frameHoldMutex_);
        // Exact equality serves here, since a repeated frame carries the same stored time.
        if (lastHeldFrameTime_[i] == frameTime) {
            ++currentHoldCount_[i];
            return;
        }
        count = currentHoldCount_[i];
        previous = lastHeldFrameTime_[i];
        lastHeldFrameTime_[i] = frameTime;
        currentHoldCount_[i] = 1;
    }
    if (previous && ScrubDiagLog::isEnabled()) {
        ScrubDiagLog::log("frameHold | hostNs=" + std::to_string(hostNs) + " | frame=" +
                          fixedText(*previous, 4) + " tenue " + std::to_string(count) +
                          " draws | nouvelle frame=" + fixedText(frameTime, 4) + " | cible=" +
                          fixedText(target, 4) + " | sortie=" + std::string(outputName(output)));
    }
}

// One timer serves all outputs, so a line shows whichever output asked first once more than 400 ms
// had passed. The timer also advances while logging is off.
void SyncCoordinator::logTargetPeriodically(double target, uint64_t leadNs, uint64_t hostNs) {
    {
        std::lock_guard lock(lastTargetLogMutex_);
        if (lastTargetLogHostNs_ && hostNs - *lastTargetLogHostNs_ <= kTargetLogIntervalNs) return;
        lastTargetLogHostNs_ = hostNs;
    }
    if (!ScrubDiagLog::isEnabled()) return;
    ScrubDiagLog::log("outputFrame target | hostNs=" + std::to_string(hostNs) + " | target=" +
                      numberText(target) + " (reel-relative) | leadNs=" + std::to_string(leadNs) +
                      " | rate=" + numberText(transport_->currentRate()));
}

// Logs only when the result flips between a frame and nothing. One flag serves all outputs, so a
// flip is judged against the latest call from whichever output made it.
void SyncCoordinator::logOutputTransition(bool isNil, double target,
                                          std::optional<double> foundTime) {
    {
        std::lock_guard lock(lastOutputWasNilMutex_);
        const bool changed = isNil != lastOutputWasNil_;
        // Updated even with logging off, so that turning the log on does not report an old change
        // as new.
        lastOutputWasNil_ = isNil;
        if (!changed) return;
    }
    if (!ScrubDiagLog::isEnabled()) return;
    if (isNil) {
        ScrubDiagLog::log("outputFrame: -> NIL (rien a afficher) target=" + numberText(target) +
                          " candidat=" + (foundTime ? numberText(*foundTime) : "aucun") +
                          " maxDisplayLag=" + numberText(maxDisplayLag_));
    } else {
        ScrubDiagLog::log("outputFrame: -> reprise, frame trouvee a " +
                          numberText(foundTime.value_or(-1.0)) +
                          " pour target=" + numberText(target));
    }
}

}  // namespace qv
