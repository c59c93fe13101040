#include "plugin/core/SegmentLimits.h"

#include <cmath>

namespace quorvelle::limits {

std::vector<size_t> pieceOffsets(const std::vector<float>& samples) {
    // An upper bound of a sample's four-decimal text with its comma: sign, integer digits,
    // point, four decimals, comma (a rounding carry is covered by the extra digit). A value that
    // is not finite (never stored, but sized safely) counts as the widest float.
    auto width = [](float value) {
        const double magnitude = std::fabs(static_cast<double>(value));
        size_t digits = 40;
        if (magnitude < 9.0) {
            digits = 1;
        } else if (std::isfinite(magnitude)) {
            digits = static_cast<size_t>(std::log10(magnitude + 1.0)) + 2;
        }
        return digits + 7;
    };
    std::vector<size_t> offsets;
    size_t count = 0;
    size_t bytes = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const size_t w = width(samples[i]);
        if (i == 0 || count == kCachePieceSamples || bytes + w > kCachePieceBytes) {
            offsets.push_back(i);
            count = 0;
            bytes = 0;
        }
        ++count;
        bytes += w;
    }
    return offsets;
}

}  // namespace quorvelle::limits
