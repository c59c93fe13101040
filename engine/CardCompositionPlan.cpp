/*
 * Works out the output and render sizes of a card picture from the movie's size, and makes opaque
 * black pictures. The shorter overloads fetch the current settings and the compositor's long-edge
 * cap, then hand them to the longer ones, which work on their arguments alone.
 */
#include "engine/CardCompositionPlan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/GlCompositor.h"

namespace qv {
namespace {

constexpr int kMaxRenderWidth = 3840;
constexpr int kMaxRenderHeight = 2160;

int roundedClamped(double value, int low, int high) {
    // Also keeps a huge or non-finite product away from an undefined conversion.
    const double rounded = std::round(value);
    // Written as a negation so that NaN, for which `>=` is false, returns low and never reaches
    // the cast.
    if (!(rounded >= low)) return low;
    if (rounded > high) return high;
    return static_cast<int>(rounded);
}

}  // namespace

CardCompositionPlan cardCompositionPlan(int sourceWidth, int sourceHeight, int cardMaxLongEdge) {
    return cardCompositionPlan(sourceWidth, sourceHeight, cardMaxLongEdge, cardSupersample());
}

CardCompositionPlan cardCompositionPlan(int sourceWidth, int sourceHeight, int cardMaxLongEdge,
                                        double supersample) {
    constexpr int kIntMax = std::numeric_limits<int>::max();
    const int sw = std::max(sourceWidth, 2);
    const int sh = std::max(sourceHeight, 2);
    // With a cap of 1920, a 1280 x 720 movie keeps its size, while 4096 x 2160 becomes 1920 x 1013
    // (1012.5 rounds up).
    const int longEdge = std::min(std::max(cardMaxLongEdge, 2), std::max(sw, sh));
    const double w = sw;
    const double h = sh;

    CardCompositionPlan plan;
    if (h <= w) {
        plan.outputWidth = longEdge;
        plan.outputHeight = roundedClamped(h * longEdge / w, 2, kIntMax);
    } else {
        plan.outputHeight = longEdge;
        plan.outputWidth = roundedClamped(w * longEdge / h, 2, kIntMax);
    }
    // The separate caps can change the shape: 3000 x 2000 at 1.5 would be 4500 x 3000 and becomes
    // 3840 x 2160.
    plan.renderWidth = roundedClamped(supersample * plan.outputWidth, 2, kMaxRenderWidth);
    plan.renderHeight = roundedClamped(supersample * plan.outputHeight, 2, kMaxRenderHeight);
    return plan;
}

double cardSupersample() {
    return cardSupersample(EngineSettings::current(), GlCompositor::autoMaxLongEdge());
}

double cardSupersample(const EngineSettings& settings, double autoMaxLongEdge) {
    const double setting =
        settings.doubleValue("cardSupersample", std::numeric_limits<double>::quiet_NaN());
    // NaN stands for a setting that is absent, since no usable factor compares as NaN.
    if (std::isnan(setting)) return autoMaxLongEdge >= 3840.0 ? 1.5 : 1.0;
    return std::max(std::min(setting, 2.0), 1.0);
}

PixelBuffer makeBlackFrame(int width, int height) {
    PixelBuffer frame = PixelBuffer::create(width, height);
    if (!frame) return frame;
    std::memset(frame.data(), 0, frame.byteCount());
    for (int y = 0; y < height; ++y) {
        uint8_t* row = frame.row(y);
        // The memset left alpha at 0, which is transparent, so each pixel's fourth byte is raised
        // to 255.
        for (int x = 0; x < width; ++x) row[x * 4 + 3] = 255;
    }
    return frame;
}

}  // namespace qv
