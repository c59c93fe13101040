// The active reel at the session position, and the opening of reels.
#include <algorithm>
#include <cmath>

#include "engine/ReelRouter.h"
#include "engine/ScrubDiagLog.h"
#include "engine/base/NumberText.h"

namespace qv {
namespace {

bool contains(const Reel& reel, double pt) {
    return reel.startSeconds <= pt && pt < reel.startSeconds + reel.durationSeconds();
}

}  // namespace

std::string ReelRouter::reelDescription(const Reel& reel) const {
    const VideoInfo& info = reel.videoInfo;
    return "reel-" + reel.id.text().substr(0, 8) + " (" + info.codecName + " " +
           std::to_string(info.width) + "x" + std::to_string(info.height) + "@" +
           fixedText(info.frameRate, 2) + "fps) [" + numberText(reel.startSeconds) + "," +
           numberText(reel.endSeconds()) + ")";
}

void ReelRouter::reevaluateActiveReel(std::optional<uint64_t> hostNs, ExternalSeek seek) {
    assertMainThread();
    const uint64_t host = hostNs.value_or(hostNow());
    const double pt = sessionClock_->position(host);

    const Reel* target = nullptr;
    for (const Reel& reel : reels_) {
        if (contains(reel, pt)) {
            target = &reel;
            break;
        }
    }
    const std::optional<Uuid> previous = activeCopy().reelId;

    // While playing, a position that falls back by less than a frame before the start of the
    // reel just shown keeps that reel (held at its first frame) instead of opening a gap.
    const Reel* fallback = nullptr;
    if (!target && previous && sessionClock_->isPlaying()) {
        const Reel* reel = findReel(*previous);
        if (reel && reel->startSeconds - reelFrameSeconds(*reel) <= pt && pt < reel->startSeconds) {
            fallback = reel;
        }
    }
    const Reel* chosenReel = target ? target : fallback;
    // A copy: the neighbourhood steps below may change reels_.
    const std::optional<Reel> chosen =
        chosenReel ? std::optional<Reel>(*chosenReel) : std::nullopt;
    const double mediaPt = chosen ? std::max(chosen->startSeconds, pt) : pt;

    const auto updateClock = [&](VideoOutputPipeline& pipeline) {
        pipeline.updateFromProTools(sessionClock_->isPlaying(), mediaPt,
                                    sessionClock_->currentRate(), host, seek);
    };

    const std::optional<Uuid> chosenId = chosen ? std::optional<Uuid>(chosen->id) : std::nullopt;
    if (chosenId != previous) {
        // A new active reel: its neighbours wait for its first frame.
        neighboursAllowedFor_.reset();
        neighbourWaitFor_.reset();
        if (ScrubDiagLog::isEnabled()) {
            std::string range = "[";
            for (const Reel& reel : reels_) {
                if (range.size() > 1) range += ", ";
                range += "\"" + reelDescription(reel) + "\"";
            }
            range += "]";
            ScrubDiagLog::log("reevaluateActiveReel: pt=" + numberText(pt) + " previousActive=" +
                              (previous ? previous->text() : "nil") + " newActive=" +
                              (chosen ? reelDescription(*chosen) : "nil") +
                              " reelsRange=" + range);
        }
        if (!chosen) {
            setActive({});
        } else if (const auto open = openPipelines_.find(chosen->id);
                   open != openPipelines_.end()) {
            updateClock(*open->second);
            setActive({chosen->id, open->second});
        } else if (PipelinePtr resumed =
                       resumeParked(*chosen, mediaPt - chosen->startSeconds)) {
            setActive({chosen->id, std::move(resumed)});
        } else {
            // Gap frames until the opening completes.
            setActive({});
            beginOpening(*chosen, OpeningPurpose::activate,
                         [](ReelRouter& router, const Reel& reel, PipelinePtr pipeline) {
                             router.installActivated(reel, std::move(pipeline));
                         });
        }
    }

    const std::optional<Uuid> activeId = activeCopy().reelId;
    const auto open = activeId ? openPipelines_.find(*activeId) : openPipelines_.end();
    if (open != openPipelines_.end()) {
        updateClock(*open->second);
    } else {
        ScrubDiagLog::log("reevaluateActiveReel: AUCUNE bobine active à pt=" + numberText(pt) +
                          " — rendu gelé sur la dernière frame");
        primeImminentIfNeeded(pt);
    }

    // Openings for reels that are neither shown, next to it nor about to start are dropped
    // before the new ones are asked for: quick locates never queue the wanted reel behind them.
    std::unordered_set<Uuid> wanted = neighborhoodIds(reels_, chosenId);
    if (const auto imminent = imminentReel(reels_, pt)) wanted.insert(imminent->id);
    dropUnwantedOpenings(wanted, chosenId);

    primeNeighborsOnceShown(chosen);
    // Until a new active reel has its first frame, the reels it leaves only stop.
    const bool awaitingFirstFrame = chosen && neighboursAllowedFor_ != chosen->id;
    parkOutOfWindowPipelines(neighborhoodIds(reels_, chosenId), chosenId, awaitingFirstFrame);
    // A running opening that lost its reason gives way to the ones just asked for.
    launchNextOpening();
}

ReelRouter::PipelinePtr ReelRouter::resumeParked(const Reel& reel, double atMedia) {
    auto node = parkedPipelines_.extract(reel.id);
    if (!node) return nullptr;
    PipelinePtr pipeline = std::move(node.mapped());
    pipeline->pause(atMedia);
    pipeline->startDecoding(kPumpIntervalSeconds);
    openPipelines_[reel.id] = pipeline;
    return pipeline;
}

void ReelRouter::beginOpening(const Reel& reel, OpeningPurpose purpose, OpeningInstall install) {
    assertMainThread();
    if (openPipelines_.contains(reel.id) || parkedPipelines_.contains(reel.id)) return;
    if (openingReelIds_.contains(reel.id)) {
        // One opening per reel: the one under way takes the more urgent purpose, and with it
        // the way it is installed (a neighbour that became the reel at the position).
        for (auto& [serial, opening] : openings_) {
            if (!opening.reel || opening.reel->id != reel.id) continue;
            if (opening.cancelled->load()) {
                opening.againAfterEnd.emplace(purpose, std::move(install));
            } else if (purpose < opening.purpose) {
                opening.purpose = purpose;
                opening.install = std::move(install);
            }
            break;
        }
        return;
    }
    // A reel that failed to open waits out its back-off instead of being retried every report.
    if (const auto failure = openFailures_.find(reel.id);
        failure != openFailures_.end() && main_.now() < failure->second.retryAtNs) {
        return;
    }
    openingReelIds_.insert(reel.id);
    Opening opening;
    opening.purpose = purpose;
    opening.reel = reel;
    opening.install = std::move(install);
    opening.path = reel.path;
    enqueueOpening(std::move(opening));
}

void ReelRouter::finishOpening(const Reel& reel, PipelineResult result,
                               const OpeningInstall& install) {
    assertMainThread();
    if (result.ok()) {
        clearOpenFailure(reel.id);
        install(*this, reel, std::move(result.value()));
    } else if (findReel(reel.id)) {
        noteOpenFailure(reel, result.error());
    }
    openingReelIds_.erase(reel.id);
}

void ReelRouter::noteOpenFailure(const Reel& reel, const Error& error) {
    ReelOpenFailure& failure = openFailures_[reel.id];
    const bool newKind = failure.attempts == 0 || failure.error.code != error.code;
    failure.attempts += 1;
    int64_t delayNs = kFirstRetryDelayNs;
    for (int i = 1; i < failure.attempts && delayNs < kMaxRetryDelayNs; ++i) delayNs *= 2;
    delayNs = std::min(delayNs, kMaxRetryDelayNs);
    failure.error = error;
    failure.retryAtNs = main_.now() + delayNs;
    // One line per kind of failure, not one per attempt.
    if (newKind) {
        ScrubDiagLog::log("ouverture de bobine ÉCHEC | " + reelDescription(reel) + " | " +
                          reel.path + " | code=" + std::to_string(error.code) + " " +
                          error.message + " | nouvel essai au plus tôt dans " +
                          numberText(double(delayNs) / 1e9) + " s");
    }
    if (openFailureListener_) openFailureListener_(reel.id, failure);
}

void ReelRouter::installActivated(const Reel& opened, PipelinePtr pipeline) {
    const Reel* current = findReel(opened.id);
    // Removed meanwhile; or opened by another path meanwhile (never two pipelines per reel).
    if (!current || openPipelines_.contains(opened.id) || parkedPipelines_.contains(opened.id)) {
        pipeline->stopDecoding();
        return;
    }
    // The reel's start now: it may have moved while it opened.
    const Reel reel = *current;
    double m = sessionClock_->position(hostNow()) - reel.startSeconds;
    if (!(m >= 0)) m = 0;
    if (m > reel.durationSeconds()) m = reel.durationSeconds();
    placeOpenedPipeline(pipeline, reel, m);
    openPipelines_[reel.id] = pipeline;

    // The clock stays stopped at m until the next re-evaluation hands it the session state.
    if (contains(reel, sessionClock_->position(hostNow()))) {
        setActive({reel.id, std::move(pipeline)});
        primeNeighborsOnceShown(reel);
    }
}

}  // namespace qv
