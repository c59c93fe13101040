#pragma once

// One movie of a multi-movie import waiting for its start timecode: the batch-import sheet edits
// a list of them, held by the console.
// Thread: main (a value).

#include <QString>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/Uuid.h"
#include "engine/VideoInfo.h"

namespace qv {
class VideoOutputPipeline;
}

namespace qv::ui {

struct BatchImportRow {
    Uuid id = Uuid::random();
    QUrl url;                                       // the movie file
    std::shared_ptr<VideoOutputPipeline> pipeline;  // the probe's pipeline, decoding not started
    VideoInfo info;                                 // what the probe read of the movie
    int64_t quanta = 25;                            // the movie's timecode convention
    bool dropFrame = false;
    bool pullDown = false;
    QString tcText;                    // the start timecode as the user edits it
    std::optional<QString> errorText;  // why the row was refused, shown under it
    bool resolutionMismatch = false;   // its size differs from the session's
    bool isHDR = false;
};

}  // namespace qv::ui
