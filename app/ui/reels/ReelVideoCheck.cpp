/*
 * Tests size, frame rate and duration in that order and returns the first failure as a log text
 * and a user text.
 */
#include "app/ui/reels/ReelVideoCheck.h"

#include "engine/Timecode.h"
#include "engine/base/NumberText.h"

#include <cmath>

namespace qv::ui {

std::optional<NotAVideo> notAVideoReason(const VideoInfo& info) {
    if (info.width < 1 || info.height < 1) return NotAVideo{"aucune image", "It has no picture."};
    // Written as a negated comparison so that NaN fails too.
    if (!(info.frameRate > 0)) {
        return NotAVideo{"aucune cadence", "Its frame rate can't be read."};
    }
    // An infinite rate is caught before Timecode::convention is asked to round it. A rate of 0.002
    // passes the test above and stops here, with no whole frame to count.
    if (!std::isfinite(info.frameRate) || Timecode::convention(info.frameRate).quanta < 1) {
        const std::string rate = fixedText(info.frameRate, 3);
        return NotAVideo{
            "cadence de " + rate + " images par seconde, aucun timecode ne la compte",
            "Its frame rate reads as " + rate + " frames per second, which no timecode counts."};
    }
    if (!(info.durationSeconds > 0)) {
        return NotAVideo{"aucune durée (image fixe ?)", "It has no duration (a still image?)."};
    }
    return std::nullopt;
}

}  // namespace qv::ui
