#pragma once

// Internals shared by the card layer's sources (not for the application).

#include <cstdint>
#include <memory>
#include <string>

#include "app/decklink/DLDisplayMode.h"
#include "platform/decklink/CardRuntime.h"

namespace qv::dl {

// Playback devices of the current runtime; -1 when it has no device iterator.
int32_t playbackDeviceCount();
// The index-th playback device, or null.
std::shared_ptr<card::CardDevice> playbackDeviceAtIndex(int32_t index);

struct ModeInfo {
    const char* label;
    card::FourCC code;
    int64_t width;
    int64_t height;
};
// The mode's row of the table; values above the last one give 1080p25.
const ModeInfo& modeInfo(DLDisplayMode mode);
inline card::FourCC toBMD(DLDisplayMode mode) { return modeInfo(mode).code; }

// The output accepts the mode in that pixel format.
bool modeSupported(card::CardOutput& output, DLDisplayMode mode, card::FourCC pixelFormat);

// Replaces the process-wide last error (printf-style, cut at 511 characters).
void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
void clearLastError();

// A malloc'ed copy for the caller to free (null when memory is short).
char* allocatedText(const std::string& text);

// Doubles in the default stream format (six significant digits), locale-independent.
std::string defaultDoubleText(double value);

}  // namespace qv::dl
