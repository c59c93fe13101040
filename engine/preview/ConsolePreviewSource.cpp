#include "engine/preview/ConsolePreviewSource.h"

#include <string>
#include <utility>

#include "engine/ReelRouterPort.h"

namespace qv {
namespace {

// The model's router inside a pass, or none (no model, or no router).
std::shared_ptr<ReelRouterPort> routerOf(const ConsolePreviewSource::Model& model,
                                         const Liveness::Pass& pass) {
    if (!pass || !model.reelRouter) return nullptr;
    return model.reelRouter();
}

}  // namespace

ConsolePreviewSource::ConsolePreviewSource(Model model)
    : model_(std::make_shared<const Model>(std::move(model))) {}

PixelBuffer ConsolePreviewSource::frame(uint64_t hostNs) const {
    if (!model_->liveness) return {};
    const Liveness::Pass pass = model_->liveness->enter();
    if (!pass) return {};
    if (std::shared_ptr<ReelRouterPort> router = routerOf(*model_, pass)) {
        return router->previewFrame(hostNs, kOutput);
    }
    return model_->fallbackGapFrame ? model_->fallbackGapFrame(hostNs) : PixelBuffer();
}

void ConsolePreviewSource::drawableSize(int64_t width, int64_t height) const {
    if (!model_->liveness) return;
    const Liveness::Pass pass = model_->liveness->enter();
    if (auto router = routerOf(*model_, pass)) {
        router->setPreviewTargetSize(std::string(kLabel), width, height);
    }
}

void ConsolePreviewSource::drawableGone() const {
    if (!model_->liveness) return;
    const Liveness::Pass pass = model_->liveness->enter();
    if (auto router = routerOf(*model_, pass)) router->clearPreviewTargetSize(std::string(kLabel));
}

PreviewFrameSource ConsolePreviewSource::frameSource() const {
    PreviewFrameSource source;
    source.provider = [self = *this](uint64_t hostNs) { return self.frame(hostNs); };
    source.onDrawableSize = [self = *this](int64_t width, int64_t height) {
        self.drawableSize(width, height);
    };
    source.onDrawableGone = [self = *this] { self.drawableGone(); };
    return source;
}

}  // namespace qv
