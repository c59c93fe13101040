#pragma once

#include "engine/MediaTime.h"
#include "engine/PixelBuffer.h"

namespace qv {

// One decoded picture with its presentation time in the movie. A plain value: copying it adds a
// reference to the buffer, dropping it releases one.
// Thread: any (see PixelBuffer).
struct DecodedFrame {
    MediaTime time;
    PixelBuffer pixelBuffer;

    double timeSeconds() const { return time.seconds(); }
};

}  // namespace qv
