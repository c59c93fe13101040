// The neighbourhood of the active reel: priming the reel about to start and the neighbours,
// parking the pipelines outside the window, and the preview offset of every pipeline.
#include "engine/ReelRouter.h"

namespace qv {

void ReelRouter::primeImminentIfNeeded(double) {}

void ReelRouter::primeNeighbors(const std::optional<Reel>&) {}

void ReelRouter::parkOutOfWindowPipelines(const std::unordered_set<Uuid>&,
                                          const std::optional<Reel>&) {}

void ReelRouter::setPreviewOutputOffsetMs(double) {}

}  // namespace qv
