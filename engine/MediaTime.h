#pragma once

#include <cstdint>
#include <limits>

namespace qv {

// A rational media time: value / timescale seconds, as a movie's time base gives it.
// A timescale of 0 or less is invalid.
struct MediaTime {
    int64_t value = 0;
    int32_t timescale = 0;

    constexpr MediaTime() = default;
    constexpr MediaTime(int64_t value, int32_t timescale) : value(value), timescale(timescale) {}

    constexpr bool isValid() const { return timescale > 0; }

    // NaN for an invalid time.
    constexpr double seconds() const {
        if (!isValid()) return std::numeric_limits<double>::quiet_NaN();
        return static_cast<double>(value) / static_cast<double>(timescale);
    }
};

}  // namespace qv
