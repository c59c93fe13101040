#pragma once

#include <cstdint>
#include <string_view>

namespace qv {

class EngineSettings;

inline constexpr std::string_view kRegularizePresentationClockKey = "regularizePresentationClock";
inline constexpr std::string_view kPreviewLeadFramesKey = "previewLeadFrames";
inline constexpr std::string_view kPreviewRenderOffMainThreadKey = "previewRenderOffMainThread";
inline constexpr std::string_view kPreviewPresentAtTimeKey = "previewPresentAtTime";

// How the preview views pace their draws. No window edits these settings: they are read once per
// process and kept.
// Thread: any (immutable).
struct PreviewPacingSettings {
    // Snap target times onto whole refresh periods.
    bool regularizePresentationClock = true;
    // Target this many drawn frames later; 0 … 2.
    int presentationLeadFrames = 0;
    // Draws run on the view's render queue; false: on the main thread.
    bool renderOffMainThread = true;
    // Present frames at their target time; forced on by a lead of 1 or more.
    bool presentAtTargetTime = false;

    static PreviewPacingSettings read(const EngineSettings& settings);
    // The process's settings, read from EngineSettings::current() at the first call.
    static const PreviewPacingSettings& process();
};

}  // namespace qv
