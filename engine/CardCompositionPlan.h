#pragma once

#include "engine/PixelBuffer.h"
#include "engine/base/EngineSettings.h"

namespace qv {

// The sizes of the card output: the card compositor draws at the render size and delivers frames
// at the output size. Fixed for the life of whoever computed it.
struct CardCompositionPlan {
    int renderWidth = 0;
    int renderHeight = 0;
    int outputWidth = 0;
    int outputHeight = 0;

    bool operator==(const CardCompositionPlan&) const = default;
};

// The movie's size, never scaled up, its long edge capped at the card's, then supersampled by
// cardSupersample(); the render size is capped at 3840 x 2160, each side on its own. Every size
// is at least 2.
CardCompositionPlan cardCompositionPlan(int sourceWidth, int sourceHeight, int cardMaxLongEdge);
// The same with the supersample factor given.
CardCompositionPlan cardCompositionPlan(int sourceWidth, int sourceHeight, int cardMaxLongEdge,
                                        double supersample);

// Factor between the card's output and render sizes, read anew each time: the `cardSupersample`
// setting limited to 1 ... 2, else 1.5 when GlCompositor::autoMaxLongEdge() is at least 3840 and
// 1.0 otherwise.
double cardSupersample();
// The same rule over given settings and long-edge cap.
double cardSupersample(const EngineSettings& settings, double autoMaxLongEdge);

// An opaque black BGRA picture; empty when it cannot be made.
PixelBuffer makeBlackFrame(int width, int height);

}  // namespace qv
