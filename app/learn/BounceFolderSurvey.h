#pragma once

#include <optional>
#include <string>

#include "app/learn/BounceWavProbe.h"

namespace qv {

// One bounce file watch's look at the work folder into which the scripting client writes its
// growing WAV files: how much of the expected audio is there. The first WAV file's header is
// probed until it reads, then kept for the rest of the watch.
//
// Each look lists the folder (hidden entries included, links not followed), writes one line
// naming every entry with its size to the synchronisation log when diagnostic logging is on, and
// estimates the fraction written: the WAV files' sizes less one header each, over `seconds` of
// audio per expected file. A folder that cannot be listed, no WAV file, a header not complete
// yet or no audio written yet give no estimate.
//
// Thread: the watch's (the main thread); one instance per watch.
class BounceFolderSurvey {
public:
    BounceFolderSurvey(std::string directory, double seconds, int fileCount);

    // The fraction of the expected audio written (may exceed 1), or nothing this time.
    std::optional<double> look();

    const std::optional<BounceWavShape>& shape() const { return shape_; }

private:
    const std::string directory_;
    const double seconds_;
    const int fileCount_;
    std::optional<BounceWavShape> shape_;
};

}  // namespace qv
