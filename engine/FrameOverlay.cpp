/*
 * Gathers the overlay's inputs for one session time and hands them to composeUnlessShown, which
 * gets the memo and the compositor. Text and the second band are prepared first, as both ways of
 * drawing band 1 need them. Band 1 then goes in as either a tile context or a bar window, with
 * null for the other.
 */
#include "engine/FrameOverlay.h"

namespace qv {

PixelBuffer OverlaySources::compose(GlCompositor& compositor, const PixelBuffer& video,
                                    double sessionSeconds, double spanSeconds,
                                    GlCompositorParams params,
                                    GlCompositor::ColourConversion colour, bool waitForGpu,
                                    CompositionMemo* memo, uint64_t hostNs) const {
    if (params.timecode) {
        params.timecode->text = timecodeText ? timecodeText(sessionSeconds) : std::string();
    }
    const int count = compositor.width();
    std::optional<WaveformWindow> second;
    if (params.secondBand && secondAmplitude) {
        second = secondAmplitude(sessionSeconds, count, spanSeconds);
    }
    // A tile source alone isn't enough: until generation() gives a value, bars are drawn.
    if (GlCompositor::tileRendererEnabled() && tiles && tiles->generation &&
        tiles->generation().has_value()) {
        const WaveformTileContext context{sessionSeconds, spanSeconds, *tiles};
        return composeUnlessShown(memo, hostNs, compositor, video, nullptr, &context, params,
                                  second, colour, waitForGpu);
    }
    // Without a provider an empty window is still passed.
    const WaveformWindow first =
        amplitude ? amplitude(sessionSeconds, count, spanSeconds) : WaveformWindow{};
    return composeUnlessShown(memo, hostNs, compositor, video, &first, nullptr, params, second,
                              colour, waitForGpu);
}

}  // namespace qv
