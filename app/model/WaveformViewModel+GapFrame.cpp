// The frame the preview views show while no reel router exists: the bands, playhead and timecode
// box over black at the fallback clock's position. Runs on render threads.

#include "app/model/WaveformDataStore.h"
#include "app/model/WaveformViewModel.h"
#include "engine/CardCompositionPlan.h"
#include "engine/CompositionMemo.h"
#include "engine/GlCompositor.h"
#include "engine/TransportClock.h"

namespace qv {
namespace {

constexpr int kGapFrameWidth = 1920;
constexpr int kGapFrameHeight = 1080;

}  // namespace

PixelBuffer WaveformViewModel::fallbackGapFrame(uint64_t hostNs, CompositionMemo* memo) {
    std::shared_ptr<GlCompositor> compositor;
    PixelBuffer black;
    {
        // Held across the creation, so two render threads never build two compositors; a failed
        // creation leaves nothing behind and the next call tries again.
        std::lock_guard lock(fallbackMutex_);
        if (!fallbackCompositor_) {
            fallbackCompositor_ = GlCompositor::create(kGapFrameWidth, kGapFrameHeight);
            if (!fallbackCompositor_) return {};
            fallbackBlackFrame_ = makeBlackFrame(kGapFrameWidth, kGapFrameHeight);
        }
        compositor = fallbackCompositor_;
        black = fallbackBlackFrame_;
    }
    if (!black) return {};

    const double t = fallbackClock_->position(hostNs);
    // The look as the main thread last published it, never the published properties.
    const auto snapshot = gapFrameSnapshot();
    const int count = compositor->width();
    const WaveformWindow band1 = waveformStore_->window(t, count, snapshot->spanSeconds);
    GlCompositorParams params = snapshot->params;
    if (params.timecode) params.timecode->text = tcFormatter_->text(t);
    std::optional<WaveformWindow> band2;
    if (params.secondBand) band2 = waveformStore2_->window(t, count, snapshot->spanSeconds);
    return composeUnlessShown(memo, hostNs, *compositor, black, &band1, nullptr, params, band2,
                              GlCompositor::ColourConversion::None, /*waitForGpu=*/true);
}

}  // namespace qv
