#pragma once

// Where the console's live preview takes its frames: the reel router's console-preview frames
// while the application model has a router, the model's gap frames (the waveform over black)
// while it has none, and nothing once the model has gone. The drawable's size and its going are
// reported to the model as the "console" target; the model hands them to its router, now or later.
//
// The model is reached only through the functions handed in at construction, inside a pass of
// its liveness token: the model ends the token before it is destroyed, which waits for a frame
// under way. The router is taken as a strong reference for each call, so the main thread may
// replace or clear it meanwhile.
//
// Thread: any. The frame runs on the preview view's render queue; the size and gone reports on
// the main thread. The functions handed in must be safe on those threads while the token lives.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/OutputID.h"
#include "engine/PixelBuffer.h"
#include "engine/base/Liveness.h"
#include "engine/preview/PreviewRenderLoop.h"

namespace qv {

class CompositionMemo;
class ReelRouterPort;

class ConsolePreviewSource {
public:
    static constexpr std::string_view kLabel = "console";
    static constexpr int kPreferredFramesPerSecond = 60;
    static constexpr OutputID kOutput = OutputID::ConsolePreview;

    // What the source may reach of the application model.
    struct Model {
        // Ended by the model before it goes; never null.
        std::shared_ptr<Liveness> liveness;
        // The model's current router, or none; any thread.
        std::function<std::shared_ptr<ReelRouterPort>()> reelRouter;
        // The model's gap frame for a host time, empty when the view's memo says it shows that
        // picture already; any thread.
        std::function<PixelBuffer(uint64_t hostNs, CompositionMemo* memo)> fallbackGapFrame;
        // A view's drawable size and its going, by label; main thread.
        std::function<void(const std::string& label, int64_t width, int64_t height)> targetSize;
        std::function<void(const std::string& label)> targetGone;
    };

    explicit ConsolePreviewSource(Model model);

    // The frame for a host time; with the view's memo, empty when the view shows it already.
    PixelBuffer frame(uint64_t hostNs, CompositionMemo* memo = nullptr) const;
    void drawableSize(int64_t width, int64_t height) const;
    void drawableGone() const;

    // The three as a preview view's frame source; each function shares this source's state, and
    // the provider has a composition memo of its own (one view per frame source).
    PreviewFrameSource frameSource() const;

private:
    std::shared_ptr<const Model> model_;
};

}  // namespace qv
