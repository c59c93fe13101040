#pragma once

#include "engine/base/Result.h"
#include "engine/ffmpeg/FFmpegHandles.h"

#include <atomic>
#include <string>

namespace qv::ffmpeg {

// Opens a movie for reading with libavformat, refusing whatever could make it read anything but
// that one local file: the path must be absolute and name a regular file, only the "file"
// protocol is allowed, and playlist or reference formats (hls, concat and the like), whose
// header would open further files, are refused before their header is read.
// On failure the error's message is the reason alone ("not a local file", FFmpeg's error text).
// `interrupt`, when given, lets the caller abandon the opening and every later read.
Result<FormatContextPtr> openLocalMovie(const std::string& path,
                                        const AVIOInterruptCB* interrupt = nullptr);

// An interrupt callback that gives up once `*cancelled` is true; `cancelled` must outlive every
// read made with it.
AVIOInterruptCB cancelInterrupt(const std::atomic<bool>* cancelled);

// Whether a demuxer (by its comma-separated names) reads playlists or references other files.
bool isReferenceFormat(const char* names);

}  // namespace qv::ffmpeg
