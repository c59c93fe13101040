/*
 * Turns four stored settings into a pacing record, clamping the lead and letting it force
 * presentation at the target time, and keeps one process-wide copy made on first use.
 */
#include "engine/preview/PreviewPacingSettings.h"

#include <algorithm>

#include "engine/base/EngineSettings.h"

namespace qv {

PreviewPacingSettings PreviewPacingSettings::read(const EngineSettings& settings) {
    PreviewPacingSettings s;
    // Keys defaulting to true count only when present.
    if (settings.contains(kRegularizePresentationClockKey)) {
        s.regularizePresentationClock = settings.boolValue(kRegularizePresentationClockKey, true);
    }
    if (settings.contains(kPreviewRenderOffMainThreadKey)) {
        s.renderOffMainThread = settings.boolValue(kPreviewRenderOffMainThreadKey, true);
    }
    // Clamped as a 64-bit value before narrowing: a stored 7 gives 2, a stored -3 gives 0.
    s.presentationLeadFrames =
        int(std::clamp<int64_t>(settings.intValue(kPreviewLeadFramesKey, 0), 0, 2));
    s.presentAtTargetTime =
        settings.boolValue(kPreviewPresentAtTimeKey, false) || s.presentationLeadFrames >= 1;
    return s;
}

const PreviewPacingSettings& PreviewPacingSettings::process() {
    static const PreviewPacingSettings settings = read(EngineSettings::current());
    return settings;
}

}  // namespace qv
