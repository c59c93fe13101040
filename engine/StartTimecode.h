#pragma once

#include "engine/base/HostClock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qv {

inline constexpr int64_t kStartTimecodeTimeoutNs = 3 * kNsPerSecond;

// Timecode-track flag: the track counts frames with SMPTE drop-frame numbering.
inline constexpr uint32_t kTimecodeFlagDropFrame = 0x1;

// The start timecode of a movie from the first sample of its timecode track ("tmcd"): the frame
// number, the track's frames per second and its drop-frame flag. Never fails: no timecode track,
// an unreadable sample or a read that outlasts `timeoutNs` give nothing. The read stops at the
// time limit (or as soon as `cancel` becomes true): it leaves nothing running behind it.
// Only absolute paths of local regular files are read.
// Thread: any (blocks the caller for at most about the time limit).
std::optional<std::string> readStartTimecode(const std::string& path,
                                             const std::atomic<bool>* cancel = nullptr,
                                             int64_t timeoutNs = kStartTimecodeTimeoutNs,
                                             const HostClock& clock = HostClock::system());

// "HH:MM:SS:FF" (";" before the frames with the drop-frame flag) of a timecode sample whose first
// four bytes are the big-endian starting frame number; nothing for fewer than four bytes or a
// quanta of 0.
std::optional<std::string> startTimecodeText(const uint8_t* sample, size_t size, uint32_t quanta,
                                             uint32_t flags);

}  // namespace qv
