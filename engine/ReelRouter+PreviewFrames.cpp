// Preview frames: the shared preview compositor sized for the larger view, and the frame each
// preview view pulls for its presentation time.
#include "engine/GlCompositor.h"
#include "engine/ReelRouter.h"
#include "engine/ScrubDiagLog.h"
#include "engine/base/NumberText.h"

namespace qv {

PixelBuffer ReelRouter::previewFrame(uint64_t hostNs, OutputID output, CompositionMemo* memo) {
    const std::shared_ptr<GlCompositor> compositor = previewCompositorInstance();
    const ActiveSource active = activeCopy();
    bool cardActive = false;
    {
        std::lock_guard lock(previewCompositorMutex_);
        cardActive = cardOutputActive_;
    }
    // Without a preview compositor of its own, gap frames are drawn by the card compositor and
    // reel frames by the pipeline's own. A reel whose movie was lost shows as a gap: its last
    // picture would stand for the current one.
    if (!active.pipeline || active.pipeline->mediaLost()) {
        return previewGapFrame(hostNs, compositor, memo);
    }
    PixelBuffer frame =
        active.pipeline->previewFrame(hostNs, output, compositor.get(), cardActive, memo);
    // Lost while its frame was under way (the pump runs beside this thread): from the loss on,
    // a gap frame, and never the view's last picture of it.
    if (active.pipeline->mediaLost()) return previewGapFrame(hostNs, compositor, memo);
    {
        std::lock_guard lock(previewLastFrameMutex_);
        if (frame) {
            previewLastFrameReelId_ = active.reelId;
            return frame;
        }
        // The reel has shown frames: the view keeps its last picture.
        if (previewLastFrameReelId_ == active.reelId) return {};
    }
    // A newly active reel without frames yet is covered by gap frames.
    return composeGapFrame(hostNs, compositor, /*waitForGpu=*/false, memo);
}

PixelBuffer ReelRouter::previewGapFrame(uint64_t hostNs,
                                        const std::shared_ptr<GlCompositor>& compositor,
                                        CompositionMemo* memo) {
    {
        std::lock_guard lock(previewLastFrameMutex_);
        previewLastFrameReelId_.reset();
    }
    return composeGapFrame(hostNs, compositor, /*waitForGpu=*/false, memo);
}

void ReelRouter::setPreviewTargetSize(const std::string& label, int64_t width, int64_t height) {
    std::lock_guard lock(previewCompositorMutex_);
    if (previewTargets_.set(label, width, height)) invalidatePreviewCompositorIfNeededLocked();
}

void ReelRouter::clearPreviewTargetSize(const std::string& label) {
    std::lock_guard lock(previewCompositorMutex_);
    // Clearing the last size keeps the compositor at its last size.
    if (previewTargets_.clear(label)) invalidatePreviewCompositorIfNeededLocked();
}

void ReelRouter::setCardOutputActive(bool active) {
    std::lock_guard lock(previewCompositorMutex_);
    if (cardOutputActive_ == active) return;
    cardOutputActive_ = active;
    applyMarkerInflationLocked();
}

std::shared_ptr<GlCompositor> ReelRouter::previewCompositorInstance() {
    std::lock_guard lock(previewCompositorMutex_);
    if (!previewCompositorAttempted_) {
        previewCompositorAttempted_ = true;
        const auto [width, height] = previewResolutionLocked();
        // Nothing when the build fails; it is not tried again before an invalidation.
        cachedPreviewCompositor_ = GlCompositor::create(width, height);
        applyMarkerInflationLocked();
        if (ScrubDiagLog::isEnabled()) {
            ScrubDiagLog::log("previewCompositor créé | natif=" + std::to_string(outputWidth_) +
                              "x" + std::to_string(outputHeight_) +
                              " | vues=" + previewTargets_.describe() + " | compositeur=" +
                              std::to_string(width) + "x" + std::to_string(height) +
                              " | inflation repère=" +
                              fixedText(previewTargets_.markerInflation(
                                            cardOutputActive_, cachedPreviewCompositor_ != nullptr),
                                        2));
        }
    }
    return cachedPreviewCompositor_;
}

std::pair<int, int> ReelRouter::previewResolutionLocked() const {
    // Rounded sizes saturate within int.
    const PreviewTargets::Size needed = previewTargets_.needed();
    const GlCompositor::Size size = GlCompositor::previewResolution(
        outputWidth_, outputHeight_, int(needed.width), int(needed.height));
    return {size.width, size.height};
}

void ReelRouter::invalidatePreviewCompositorIfNeededLocked() {
    if (previewTargets_.empty() || !cachedPreviewCompositor_) return;
    const auto [width, height] = previewResolutionLocked();
    if (width != cachedPreviewCompositor_->width() ||
        height != cachedPreviewCompositor_->height()) {
        // Render threads composing with it hold their own reference.
        cachedPreviewCompositor_.reset();
        previewCompositorAttempted_ = false;
        return;
    }
    applyMarkerInflationLocked();
}

void ReelRouter::applyMarkerInflationLocked() {
    if (!cachedPreviewCompositor_) return;
    // The compositor keeps it within 1 ... 4 (its lock is taken inside ours).
    cachedPreviewCompositor_->setMarkerInflation(
        previewTargets_.markerInflation(cardOutputActive_, /*compositorExists=*/true));
}

}  // namespace qv
