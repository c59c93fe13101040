#include "tests/support/IndexStrip.h"

#include <cmath>

namespace qv::test {

namespace {

// Rec. 601 weights in 1/256ths; the strip is pure black or white, so any weighting would do.
int lumaAt(const uint8_t* pixel) { return (29 * pixel[0] + 150 * pixel[1] + 77 * pixel[2]) >> 8; }

// Black below 64, white from 192; a centre between the two, around mid-grey, is no strip.
constexpr int kBlackBelow = 64;
constexpr int kWhiteFrom = 192;

}  // namespace

IndexStripGeometry IndexStripGeometry::forFrameWidth(int width) {
    const double block = double(width) / kIndexStripBits;
    return {0, 0, block, block};
}

std::optional<uint32_t> readIndexStrip(const uint8_t* bgra, int width, int height, size_t rowBytes,
                                       const IndexStripGeometry& geometry) {
    if (bgra == nullptr || width <= 0 || height <= 0 || rowBytes < size_t(width) * 4) {
        return std::nullopt;
    }
    const double y = std::floor(geometry.top + geometry.blockHeight / 2);
    if (!(y >= 0 && y < height)) return std::nullopt;  // also refuses NaN
    uint32_t index = 0;
    for (int bit = 0; bit < kIndexStripBits; ++bit) {
        const double x = std::floor(geometry.left + (bit + 0.5) * geometry.blockWidth);
        if (!(x >= 0 && x < width)) return std::nullopt;
        const int luma = lumaAt(bgra + size_t(y) * rowBytes + size_t(x) * 4);
        if (luma >= kWhiteFrom) {
            index |= uint32_t{1} << bit;
        } else if (luma >= kBlackBelow) {
            return std::nullopt;
        }
    }
    return index;
}

std::optional<uint32_t> readIndexStrip(const uint8_t* bgra, int width, int height,
                                       size_t rowBytes) {
    return readIndexStrip(bgra, width, height, rowBytes, IndexStripGeometry::forFrameWidth(width));
}

}  // namespace qv::test
