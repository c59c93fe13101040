#pragma once

// Whether a probed movie can be placed as a reel: the one rule of the single import, the batch
// import and the restore of a session's reels.
// Thread: any.

#include <optional>
#include <string>

#include "engine/VideoInfo.h"

namespace qv::ui {

// Why a movie is not a video a reel can show.
struct NotAVideo {
    // In French, for the diagnostic log.
    std::string logText;
    // A sentence the user reads ("Its frame rate reads as 0.002 frames per second, which no
    // timecode counts.").
    std::string userText;
};

// Nothing when the movie is a video a reel can show: its picture has a size; its frame rate is
// finite and counts at least one whole frame a second once rounded, as its timecode counts them
// (a media time scale of 0 reads as 0.002 frames a second, sample times that are all 0 as
// none); its duration is above 0.
std::optional<NotAVideo> notAVideoReason(const VideoInfo& info);

}  // namespace qv::ui
