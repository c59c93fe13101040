#pragma once

#include <compare>
#include <cstdint>
#include <limits>

namespace qv {

// A rational media time: value / timescale seconds, as a movie's time base gives it.
// A timescale of 0 or less is invalid. Times compare by what they stand for (1/2 equals 2/4);
// an invalid time equals every invalid time and is greater than every valid one.
// Thread: any (a value).
struct MediaTime {
    int64_t value = 0;
    int32_t timescale = 0;

    constexpr MediaTime() = default;
    constexpr MediaTime(int64_t value, int32_t timescale) : value(value), timescale(timescale) {}

    static constexpr MediaTime zero() { return MediaTime(0, 1); }

    // seconds × timescale rounded to the nearest value, halves away from zero. Invalid for a
    // time that is not finite, a product beyond 64 bits or a timescale of 0 or less.
    static MediaTime fromSeconds(double seconds, int32_t timescale);

    constexpr bool isValid() const { return timescale > 0; }

    // NaN for an invalid time.
    constexpr double seconds() const {
        if (!isValid()) return std::numeric_limits<double>::quiet_NaN();
        return static_cast<double>(value) / static_cast<double>(timescale);
    }

    friend std::strong_ordering operator<=>(const MediaTime& a, const MediaTime& b);
    friend bool operator==(const MediaTime& a, const MediaTime& b) {
        return (a <=> b) == std::strong_ordering::equal;
    }
};

}  // namespace qv
