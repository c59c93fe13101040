/*
 * Tests a decoder by using it, asking for a frame only once the seek has succeeded.
 */
#include "engine/FrameDecoding.h"

namespace qv {

bool probeDecodesFrame(FrameDecoding& decoder) {
    if (!decoder.seek(MediaTime::zero())) return false;
    return decoder.nextFrame().has_value();
}

}  // namespace qv
