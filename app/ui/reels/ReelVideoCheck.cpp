#include "app/ui/reels/ReelVideoCheck.h"

#include "engine/Timecode.h"
#include "engine/base/NumberText.h"

#include <cmath>

namespace qv::ui {

std::optional<std::string> notAVideoReason(const VideoInfo& info) {
    if (info.width < 1 || info.height < 1) return "aucune image";
    if (!(info.frameRate > 0)) return "aucune cadence";
    if (!std::isfinite(info.frameRate) || Timecode::convention(info.frameRate).quanta < 1)
        return "cadence de " + fixedText(info.frameRate, 3) +
               " images par seconde, aucun timecode ne la compte";
    if (!(info.durationSeconds > 0)) return "aucune durée (image fixe ?)";
    return std::nullopt;
}

}  // namespace qv::ui
