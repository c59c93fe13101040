// Preview frames: the shared preview compositor sized for the larger view, and the frame each
// preview view pulls for its presentation time.
#include "engine/ReelRouter.h"

namespace qv {

PixelBuffer ReelRouter::previewFrame(uint64_t, OutputID) { return {}; }

void ReelRouter::setPreviewTargetSize(const std::string&, int64_t, int64_t) {}

void ReelRouter::clearPreviewTargetSize(const std::string&) {}

void ReelRouter::setCardOutputActive(bool) {}

std::shared_ptr<GlCompositor> ReelRouter::previewCompositorInstance() { return nullptr; }

void ReelRouter::invalidatePreviewCompositorIfNeededLocked() {}

}  // namespace qv
