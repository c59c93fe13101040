#pragma once

// A reel flow's question for the timecode of a movie's first frame: the console shows the
// start-timecode sheet for it and resumes `continuation` with the confirmed text, or with nothing
// when the user cancels; a request dropped unanswered resumes it with nothing (OneShot).
// Thread: main (a value).

#include <QString>

#include <cstdint>
#include <optional>

#include "engine/Uuid.h"
#include "engine/base/OneShot.h"

namespace qv::ui {

struct TimecodeEntryRequest {
    Uuid id = Uuid::random();  // the console shows one sheet per request
    QString defaultValue;      // the text offered first ("01:00:00:00", ";" before the frames for drop-frame)
    int64_t quanta = 0;        // frames per timecode second: a valid entry's frames lie below it
    OneShot<std::optional<QString>> continuation;
};

}  // namespace qv::ui
