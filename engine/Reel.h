#pragma once

#include <string>

#include "engine/Uuid.h"
#include "engine/VideoInfo.h"

namespace qv {

// One movie placed on the session timeline. It covers the half-open interval
// [startSeconds, endSeconds()). Two reels are the same reel exactly when their ids are equal:
// the same file placed twice gives two reels.
// Thread: any (a value).
struct Reel {
    Uuid id;           // drawn afresh whenever a reel is committed
    std::string path;  // the movie file
    std::string name;  // the name shown for the reel
    double startSeconds = 0;
    VideoInfo videoInfo;

    double durationSeconds() const { return videoInfo.durationSeconds; }
    double endSeconds() const { return startSeconds + durationSeconds(); }

    friend bool operator==(const Reel& a, const Reel& b) { return a.id == b.id; }
};

}  // namespace qv
