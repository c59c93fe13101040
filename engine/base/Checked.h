#pragma once

#include <cmath>
#include <concepts>
#include <limits>
#include <optional>

namespace qv {

// Double to integer, truncating toward zero, without undefined behaviour: a value that is not
// finite or does not fit T gives no value.
template <std::integral T>
std::optional<T> checkedInteger(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double truncated = std::trunc(value);
    // Both bounds are powers of two, so exactly representable as doubles.
    const double upperExclusive = std::ldexp(1.0, std::numeric_limits<T>::digits);
    const double lower = std::numeric_limits<T>::is_signed ? -upperExclusive : 0.0;
    if (truncated < lower || truncated >= upperExclusive) return std::nullopt;
    return static_cast<T>(truncated);
}

// Rounded to the nearest integer, halves away from zero, then checked as above.
template <std::integral T>
std::optional<T> checkedRounded(double value) {
    return checkedInteger<T>(std::round(value));
}

}  // namespace qv
