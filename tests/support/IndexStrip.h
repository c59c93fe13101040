#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace qv::test {

// The frame index strip that tools/make-fixtures draws along the top edge of every fixture
// frame: 16 blocks side by side, block i showing bit i of the index (bit 0 leftmost), white for
// 1 and black for 0.
inline constexpr int kIndexStripBits = 16;

// Where the strip lies in an image, in pixels (fractions allowed, for scaled frames).
struct IndexStripGeometry {
    double left = 0;
    double top = 0;
    double blockWidth = 0;
    double blockHeight = 0;

    // The strip of a frame shown whole at this width: square blocks of width / 16 from the top
    // left corner. Holds for the generated size (block = width / 16) and for any uniform scaling
    // of the frame.
    static IndexStripGeometry forFrameWidth(int width);
};

// Reads the index from BGRA pixels by classing the luma at each block's centre: a 1 from 192
// up, a 0 below 64. No value when a centre lies in between, around mid-grey (that is no strip,
// and a test should not read a number from it), or when the arguments are unusable (null
// pixels, sizes not above 0, rows shorter than width * 4, a block centre outside the image).
std::optional<uint32_t> readIndexStrip(const uint8_t* bgra, int width, int height, size_t rowBytes,
                                       const IndexStripGeometry& geometry);

// The same with the geometry of a whole frame of this width.
std::optional<uint32_t> readIndexStrip(const uint8_t* bgra, int width, int height, size_t rowBytes);

}  // namespace qv::test
