// The neighbourhood of the active reel: priming the reel about to start and the neighbours,
// parking the pipelines outside the window, and the preview offset of every pipeline.
#include "engine/ReelRouter.h"

#include <algorithm>
#include <utility>

namespace qv {
namespace {

std::optional<Uuid> idOf(const std::optional<Reel>& reel) {
    return reel ? std::optional<Uuid>(reel->id) : std::nullopt;
}

}  // namespace

void ReelRouter::primeImminentIfNeeded(double pt) {
    assertMainThread();
    const std::optional<Reel> reel = imminentReel(reels_, pt);
    if (!reel) return;
    // beginOpening refuses a reel that is open, parked, being opened or backing off.
    beginOpening(*reel, OpeningPurpose::imminent,
                 [](ReelRouter& router, const Reel& opened, PipelinePtr pipeline) {
                     router.installPrimed(opened, std::move(pipeline));
                 });
}

void ReelRouter::installPrimed(const Reel& reel, PipelinePtr pipeline) {
    // Opened by another path meanwhile: this one never started, so it is simply dropped.
    if (openPipelines_.contains(reel.id) || parkedPipelines_.contains(reel.id)) return;
    const Reel* current = findReel(reel.id);
    if (!current) {
        pipeline->stopDecoding();
        return;
    }
    placeOpenedPipeline(pipeline, *current, 0.0);
    // It decodes its first frames while parked, and becomes active through resumeParked.
    parkedPipelines_[reel.id] = std::move(pipeline);
}

void ReelRouter::primeNeighbors(const std::optional<Reel>& around) {
    assertMainThread();
    for (const Neighbor& neighbor : neighborhood(reels_, idOf(around))) {
        // The edge the transport reaches first: the end of the previous reel, the start of the
        // next one.
        const double edge = neighbor.direction == NeighborDirection::previous
                                ? neighbor.reel.durationSeconds()
                                : 0.0;
        if (auto parked = parkedPipelines_.extract(neighbor.reel.id)) {
            parked.mapped()->pause(edge);
            parked.mapped()->startDecoding(kPumpIntervalSeconds);
            openPipelines_.insert(std::move(parked));
            continue;
        }
        beginOpening(neighbor.reel, OpeningPurpose::neighbour,
                     [edge](ReelRouter& router, const Reel& opened, PipelinePtr pipeline) {
                         router.installNeighbor(opened, std::move(pipeline), edge);
                     });
    }
}

void ReelRouter::primeNeighborsOnceShown(const std::optional<Reel>& around) {
    assertMainThread();
    if (!around) return;
    if (neighboursAllowedFor_ == around->id) {
        primeNeighbors(around);
        return;
    }
    // Still opening (installActivated comes back here), or its wait has begun.
    const ActiveSource active = activeCopy();
    if (active.reelId != around->id || !active.pipeline || neighbourWaitFor_ == around->id) return;
    neighbourWaitFor_ = around->id;
    const uint64_t wait = ++neighbourWait_;
    // The pump's report only posts: the router is never held, let alone dropped, on its queue.
    active.pipeline->whenPlayheadFrameQueued([main = &main_, weak = weak_from_this(), wait] {
        main->post([weak, wait] {
            if (const auto self = weak.lock()) self->neighbourWaitEnded(wait);
        });
    });
}

void ReelRouter::neighbourWaitEnded(uint64_t wait) {
    assertMainThread();
    if (wait != neighbourWait_ || !neighbourWaitFor_) return;
    neighboursAllowedFor_ = std::exchange(neighbourWaitFor_, std::nullopt);
    finishParking(activeCopy().reelId);
    const Reel* reel = findReel(*neighboursAllowedFor_);
    if (!reel || activeCopy().reelId != reel->id) return;
    primeNeighbors(*reel);
}

void ReelRouter::installNeighbor(const Reel& reel, PipelinePtr pipeline, double edge) {
    // A pipeline for the reel already exists: never two per reel, and this one never started.
    if (openPipelines_.contains(reel.id) || parkedPipelines_.contains(reel.id)) return;
    const Reel* current = findReel(reel.id);
    if (!current) {
        pipeline->stopDecoding();
        return;
    }
    placeOpenedPipeline(pipeline, *current, edge);
    openPipelines_[reel.id] = std::move(pipeline);
}

void ReelRouter::placeOpenedPipeline(const PipelinePtr& pipeline, const Reel& reel,
                                     double atMedia) {
    // The reel's start now: it may have moved while it opened.
    pipeline->setSyncOffsetSeconds(reel.startSeconds);
    pipeline->setWaveformSpan(waveformSpan());
    pipeline->setPreviewOffsetSeconds(previewOffsetSeconds());
    pipeline->pause(atMedia);
    reportMediaLoss(pipeline, reel.id);
    pipeline->startDecoding(kPumpIntervalSeconds);
}

void ReelRouter::parkOutOfWindowPipelines(const std::unordered_set<Uuid>& keep,
                                          const std::optional<Uuid>& activeId, bool holdMemory) {
    assertMainThread();
    std::vector<Uuid> leaving;
    for (const auto& [id, pipeline] : openPipelines_) {
        if (!keep.contains(id)) leaving.push_back(id);
    }
    for (const Uuid& id : leaving) {
        auto node = openPipelines_.extract(id);
        // Stops the pump; the ring's frames, the pool's spare buffers and the codec go now or at
        // finishParking. The movie stays open.
        if (holdMemory) {
            node.mapped()->parkDecodingHoldingMemory();
        } else {
            node.mapped()->parkDecoding();
        }
        parkedPipelines_.insert(std::move(node));
    }
    if (!holdMemory) {
        finishParking(activeId);
        return;
    }
    if (leaving.empty()) return;
    // The new reel's first frame finishes the parking (neighbourWaitEnded); this, should it
    // never come.
    main_.postAfter(kParkingHoldLimitNs, [weak = weak_from_this()] {
        if (const auto self = weak.lock()) self->finishParking(self->activeCopy().reelId);
    });
}

void ReelRouter::finishParking(const std::optional<Uuid>& activeId) {
    assertMainThread();
    for (const auto& [id, pipeline] : parkedPipelines_) pipeline->releaseParkedMemory();
    if (parkedPipelines_.size() <= kMaxParkedPipelines) return;

    // Distances count from the active reel. In a gap they count from the next reel rather than
    // from the first one: measured from the first, a long session would close the reels just
    // played and the reel primed for what comes next, then prime it again at the next report.
    std::optional<Uuid> anchor = activeId;
    if (!anchor && !reels_.empty()) {
        const double pt = sessionClock_->position(hostNow());
        const auto next = std::find_if(reels_.begin(), reels_.end(),
                                       [pt](const Reel& reel) { return pt < reel.startSeconds; });
        anchor = next != reels_.end() ? next->id : reels_.back().id;
    }
    std::vector<Uuid> parked;
    parked.reserve(parkedPipelines_.size());
    for (const auto& [id, pipeline] : parkedPipelines_) parked.push_back(id);
    for (const Uuid& id : parkedToClose(parked, reels_, anchor)) {
        auto node = parkedPipelines_.extract(id);
        node.mapped()->stopDecoding();
    }
}

void ReelRouter::setPreviewOutputOffsetMs(double ms) {
    assertMainThread();
    const double seconds = ms / 1000.0;
    {
        std::lock_guard lock(previewLeadMutex_);
        previewOffsetSeconds_ = seconds;
    }
    for (const auto& [id, pipeline] : openPipelines_) pipeline->setPreviewOffsetSeconds(seconds);
    for (const auto& [id, pipeline] : parkedPipelines_) pipeline->setPreviewOffsetSeconds(seconds);
}

}  // namespace qv
