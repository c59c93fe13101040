// Card frames: the active reel's frame or a gap frame, copied into the card's buffer.
#include "engine/ReelRouter.h"

namespace qv {

bool ReelRouter::render(uint8_t*, int, int, int, uint64_t, uint64_t, double) { return false; }

PixelBuffer ReelRouter::composeGapFrame(uint64_t, const std::shared_ptr<GlCompositor>&, bool) {
    return {};
}

void ReelRouter::discardQueuedPreviewOutput(uint64_t) {}

}  // namespace qv
