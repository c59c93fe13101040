#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// The burnt-in timecode as a picture: RGBA, 8 bits per channel, premultiplied alpha, top row
// first, rows width * 4 bytes apart.
struct TimecodeImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    float aspect() const { return static_cast<float>(width) / static_cast<float>(height); }
};

// Draws `text` in white monospaced digits with a dark outline for a box `heightPx` pixels high,
// on a rounded dark box of opacity `background` when it is above 0.001. The values are used as
// given (the overlay clamps them). Nothing for an empty text or when no font can be loaded.
// Thread: any (the font is shared under a lock).
std::optional<TimecodeImage> rasterizeTimecode(const std::string& text, int heightPx,
                                               float background);
// The same into `image`, whose storage is kept when it is large enough (a text a frame at 4K
// would otherwise take fresh pages every frame). False, `image` unspecified, where the other
// gives nothing.
bool rasterizeTimecode(const std::string& text, int heightPx, float background,
                       TimecodeImage& image);

// Forgets the characters and boxes drawn so far: the next texts are drawn from the font again.
// Thread: any.
void clearTimecodeRasterCaches();
// The bytes of coverage the caches of characters and boxes hold. Thread: any.
size_t timecodeRasterCacheBytes();

// Width over height of a box showing "00:00:00:00", measured once per process; 3.9 when no
// font can be loaded. Thread: any.
double timecodeNominalAspect();

}  // namespace qv
