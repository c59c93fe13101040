/*
 * Caps malloc's arenas for the whole process; a refusal by mallopt goes unreported.
 */
#include "engine/base/ProcessHeap.h"

#include <malloc.h>

namespace qv::processHeap {

void configure() noexcept { mallopt(M_ARENA_MAX, kArenas); }

}  // namespace qv::processHeap
