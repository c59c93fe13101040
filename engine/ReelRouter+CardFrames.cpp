// Card frames: the active reel's frame or a gap frame, copied into the card's buffer.
#include "engine/CardFrameCopy.h"
#include "engine/GlCompositor.h"
#include "engine/ReelRouter.h"

namespace qv {

bool ReelRouter::render(uint8_t* into, int width, int height, int rowBytes, uint64_t hostNs,
                        uint64_t leadNs, double offsetSeconds) {
    const ActiveSource active = activeCopy();
    // The gap frame shows the session position of the call; only reel frames aim at the
    // on-air time.
    const auto copyGapFrame = [&] {
        const PixelBuffer gap = composeGapFrame(hostNs, nullptr, /*waitForGpu=*/true);
        return gap && copyFrameToBuffer(gap, into, width, height, rowBytes);
    };
    // A reel whose movie was lost is a gap: the card never holds its last picture.
    if (!active.pipeline || active.pipeline->mediaLost()) {
        renderLastFrameReelId_.reset();
        return copyGapFrame();
    }

    const std::optional<ComposedFrame> frame = active.pipeline->composeFrame(
        hostNs, leadNs, offsetSeconds, OutputID::Card, nullptr, /*waitForGpu=*/true);
    // Lost while its frame was under way (the pump runs beside this thread): a gap from here on.
    if (active.pipeline->mediaLost()) {
        renderLastFrameReelId_.reset();
        return copyGapFrame();
    }
    if (frame && frame->pb) {
        active.pipeline->offerToPreviewRelay(*frame, hostNs, leadNs);
        // A buffer the copy refuses would refuse a gap frame just the same; false lets the
        // card provider decide what goes on air.
        if (!copyFrameToBuffer(frame->pb, into, width, height, rowBytes)) return false;
        renderLastFrameReelId_ = active.reelId;
        return true;
    }
    // A reel that has delivered frames holds the card on its last one; a reel that has not yet
    // delivered any is covered by gap frames until it does.
    if (renderLastFrameReelId_ == active.reelId) return false;
    return copyGapFrame();
}

PixelBuffer ReelRouter::composeGapFrame(uint64_t hostNs,
                                        const std::shared_ptr<GlCompositor>& compositor,
                                        bool waitForGpu, CompositionMemo* memo) {
    if (!blackFrame_) return {};
    GlCompositor& comp = compositor ? *compositor : *compositor_;
    const double position = sessionClock_->position(hostNs);
    return sources_.compose(comp, blackFrame_, position, waveformSpan(), currentParams(),
                            GlCompositor::ColourConversion::None, waitForGpu, memo, hostNs);
}

void ReelRouter::discardQueuedPreviewOutput(uint64_t afterHostNs) {
    const ActiveSource active = activeCopy();
    if (active.pipeline) active.pipeline->discardQueuedPreviewOutput(afterHostNs);
}

}  // namespace qv
