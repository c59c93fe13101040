/*
 * Feeds a preview view with pictures from the application model and reports the view's drawable
 * back to it. Each call enters the liveness token and keeps the pass in a local until it returns,
 * so the model's functions run only under a pass; without one, frame() gives an empty picture and
 * the reports do nothing. frameSource() wraps the three calls in closures that copy this object
 * and so share one immutable model.
 */
#include "engine/preview/ConsolePreviewSource.h"

#include <cassert>
#include <string>
#include <utility>

#include "engine/CompositionMemo.h"
#include "engine/ReelRouterPort.h"

namespace qv {
namespace {

// The model's router, or none; called inside a pass.
std::shared_ptr<ReelRouterPort> routerOf(const ConsolePreviewSource::Model& model) {
    return model.reelRouter ? model.reelRouter() : nullptr;
}

}  // namespace

ConsolePreviewSource::ConsolePreviewSource(Model model)
    : model_(std::make_shared<const Model>(std::move(model))) {
    assert(model_->liveness);
}

PixelBuffer ConsolePreviewSource::frame(uint64_t hostNs, CompositionMemo* memo) const {
    const Liveness::Pass pass = model_->liveness->enter();
    if (!pass) return {};
    if (std::shared_ptr<ReelRouterPort> router = routerOf(*model_)) {
        // The router's answer is final: an empty picture from it does not fall back to the gap
        // frame.
        return router->previewFrame(hostNs, kOutput, memo);
    }
    return model_->fallbackGapFrame ? model_->fallbackGapFrame(hostNs, memo) : PixelBuffer();
}

void ConsolePreviewSource::drawableSize(int64_t width, int64_t height) const {
    const Liveness::Pass pass = model_->liveness->enter();
    if (pass && model_->targetSize) model_->targetSize(std::string(kLabel), width, height);
}

void ConsolePreviewSource::drawableGone() const {
    const Liveness::Pass pass = model_->liveness->enter();
    if (pass && model_->targetGone) model_->targetGone(std::string(kLabel));
}

PreviewFrameSource ConsolePreviewSource::frameSource() const {
    PreviewFrameSource source;
    // Held by shared pointer, the memo lives as long as the provider and is common to all copies
    // of it.
    source.provider = [self = *this,
                       memo = std::make_shared<CompositionMemo>(std::string(kLabel))](
                          uint64_t hostNs) { return self.frame(hostNs, memo.get()); };
    source.onDrawableSize = [self = *this](int64_t width, int64_t height) {
        self.drawableSize(width, height);
    };
    source.onDrawableGone = [self = *this] { self.drawableGone(); };
    return source;
}

}  // namespace qv
