/*
 * Builds rational times from seconds and orders them by cross-multiplying instead of dividing, so
 * no rounding can make two different times compare equal.
 */
#include "engine/MediaTime.h"

#include "engine/base/Checked.h"

namespace qv {

MediaTime MediaTime::fromSeconds(double seconds, int32_t timescale) {
    if (timescale <= 0) return MediaTime();
    const auto value = checkedRounded<int64_t>(seconds * timescale);
    if (!value) return MediaTime();
    return MediaTime(*value, timescale);
}

std::strong_ordering operator<=>(const MediaTime& a, const MediaTime& b) {
    if (a.isValid() != b.isValid()) {
        return a.isValid() ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    if (!a.isValid()) return std::strong_ordering::equal;
    // A 64-bit value times a 31-bit timescale fits in 128 bits.
    const __int128 left = static_cast<__int128>(a.value) * b.timescale;
    const __int128 right = static_cast<__int128>(b.value) * a.timescale;
    // Both timescales are positive here, so the products keep the order: 1/2 against 2/4 compares
    // 4 with 4.
    return left <=> right;
}

}  // namespace qv
