#pragma once

#include "engine/Reel.h"
#include "engine/Uuid.h"

namespace qv::test {

// A reel with a fresh identity, placed at `start` seconds and lasting `duration` seconds.
inline Reel makeReel(double start, double duration) {
    Reel reel;
    reel.id = Uuid::random();
    reel.startSeconds = start;
    reel.videoInfo.durationSeconds = duration;
    return reel;
}

}  // namespace qv::test
