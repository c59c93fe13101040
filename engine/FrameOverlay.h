#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/CompositionMemo.h"
#include "engine/GlCompositor.h"
#include "engine/GlCompositorParams.h"
#include "engine/PixelBuffer.h"
#include "engine/WaveformInputs.h"

namespace qv {

// The band's amplitudes for a frame: (seconds on the session timeline, number of values, seconds
// across the band) -> window. Called on compositing threads; the model's stores lock inside.
using AmplitudeProvider =
    std::function<WaveformWindow(double sessionSeconds, int count, double spanSeconds)>;
// The burnt-in timecode text of a session time. Called on compositing threads.
using TimecodeTextProvider = std::function<std::string(double sessionSeconds)>;

// Where everything drawn over the video comes from: the waveform of each band and the timecode
// text. An output pipeline holds one for its reel's frames; the reel router holds the same for its
// gap frames, so both draw the overlay by one rule.
// Thread: any (the functions must be safe on compositing threads).
struct OverlaySources {
    AmplitudeProvider amplitude;        // band 1 as bars
    AmplitudeProvider secondAmplitude;  // band 2; empty when there is no second band source
    TimecodeTextProvider timecodeText;  // empty: no timecode box is drawn
    std::optional<WaveformTileSource> tiles;  // band 1 as tiles

    // Composes `video` under the overlay of session time `sessionSeconds`: the timecode box's
    // text for that time (empty without a provider), band 2 when the parameters carry one and a
    // provider exists, band 1 from tiles when the tile renderer is on and the tile source has
    // real samples, else from bars. Every window has one value per column of the compositor's
    // render width. Empty when the compositor fails, or when `memo` (a preview view's, asking at
    // hostNs) says the view shows this picture already.
    PixelBuffer compose(GlCompositor& compositor, const PixelBuffer& video, double sessionSeconds,
                        double spanSeconds, GlCompositorParams params,
                        GlCompositor::ColourConversion colour, bool waitForGpu,
                        CompositionMemo* memo = nullptr, uint64_t hostNs = 0) const;
};

}  // namespace qv
