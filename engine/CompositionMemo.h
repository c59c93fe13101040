#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "engine/GlCompositor.h"
#include "engine/GlCompositorParams.h"
#include "engine/PixelBuffer.h"
#include "engine/WaveformInputs.h"

namespace qv {

// Everything a composed picture depends on, taken before composing: the video frame (by
// identity: a held buffer is never refilled), band 1 as the values of its bars or as the tile
// store's generation at a time and span, band 2's values, the drawing parameters with the
// timecode box's text, the colour conversion, and the compositor's sizes and marker scale.
struct CompositionInputs {
    struct Tiles {
        int64_t generation = 0;
        double centerSeconds = 0.0;
        double spanSeconds = 0.0;

        bool operator==(const Tiles&) const = default;
    };

    PixelBuffer video;
    std::optional<WaveformWindow> bars;
    std::optional<Tiles> tiles;
    std::optional<WaveformWindow> secondBars;
    GlCompositorParams params;
    GlCompositor::ColourConversion colour = GlCompositor::ColourConversion::None;
    GlCompositor::Size renderSize;
    GlCompositor::Size outputSize;
    float markerInflation = 1.0f;

    // The inputs of a composition through `compositor` (its sizes and marker scale).
    static CompositionInputs of(const GlCompositor& compositor, const PixelBuffer& video,
                                const WaveformWindow* bars, const WaveformTileContext* tiles,
                                const GlCompositorParams& params,
                                const std::optional<WaveformWindow>& secondBars,
                                GlCompositor::ColourConversion colour);

    bool operator==(const CompositionInputs& other) const;
};

// What the last picture composed for one preview view was made of, so that a view already
// showing a picture is not composed for again: a stopped transport, an idle console and a held
// frame cost no composition until something the picture shows changes. One memo per view, for
// the life of the view's render loop (which keeps the last picture it was given); without a memo
// a caller always composes.
//
// Every 2 s of provider calls it logs how many pictures it let through and how many it spared
// ("COMPOSITION[label] ..." in the sync diagnostic log).
//
// Thread: any (lock inside); in practice the view's render queue.
class CompositionMemo {
public:
    explicit CompositionMemo(std::string label);

    // True when `inputs` are those of the last picture remembered: the view shows it already.
    // `hostNs` times the summary.
    bool showsAlready(const CompositionInputs& inputs, uint64_t hostNs);
    // The picture of `inputs` was composed and handed to the view.
    void remember(CompositionInputs inputs);

    const std::string& label() const { return label_; }

private:
    void flushIfDueLocked(uint64_t hostNs);

    const std::string label_;
    std::mutex mutex_;
    // guarded by mutex_
    std::optional<CompositionInputs> last_;
    int64_t composed_ = 0;
    int64_t spared_ = 0;
    uint64_t windowStartNs_ = 0;
};

// Composes through `compositor` with band 1 as bars (`bars`) or from tiles (`tiles`), unless
// `memo` says the view shows these inputs already: then nothing is composed and the result is
// empty. Without a memo it always composes.
PixelBuffer composeUnlessShown(CompositionMemo* memo, uint64_t hostNs, GlCompositor& compositor,
                               const PixelBuffer& video, const WaveformWindow* bars,
                               const WaveformTileContext* tiles, const GlCompositorParams& params,
                               const std::optional<WaveformWindow>& secondBars,
                               GlCompositor::ColourConversion colour, bool waitForGpu);

}  // namespace qv
