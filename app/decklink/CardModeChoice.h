#pragma once

#include <cstdint>
#include <string>

#include "app/decklink/DLDisplayMode.h"

namespace qv {

// The card mode for a source: its frame rate picks the mode in half-open windows around the
// standard rates; a source of 3840 wide or 2160 high or more takes the 2160p family, any other
// the 1080p family. A rate outside every window (NaN included) gives 25p. 720p is never chosen.
DLDisplayMode cardModeForFrameRate(float fps, int64_t width, int64_t height);

// "1920×1080 · 25p": the mode's size and the source rate rounded to the nearest integer.
std::string cardModeDescription(DLDisplayMode mode, float fps);

// The mode's size as the application assumes it (1920 × 1080 for values outside the table).
struct CardModeSize {
    int64_t width;
    int64_t height;
};
CardModeSize cardModeSize(DLDisplayMode mode);

// The rate rounded to the nearest integer, halves away from zero (0 when not finite or out of
// range).
int64_t roundedFrameRate(float fps);

}  // namespace qv
