/*
 * Turns slider values into short texts by two routes: percentages are scaled, made whole by
 * checkedInteger() and given their unit, while seconds and multipliers are printed with one
 * decimal by std::to_chars. On both routes a value that cannot be shown becomes a dash that keeps
 * its unit.
 */
#include "app/ui/console/LookReadouts.h"

#include <charconv>
#include <cmath>

namespace qv::ui::LookReadouts {
namespace {

constexpr const char* kNoNumber = "\u2013";  // en dash
constexpr double kTimecodeSizeLower = 0.02;
constexpr double kTimecodeSizeUpper = 0.42;

std::string wholeNumber(double value, Rounding rounding, const char* unit) {
    const std::optional<int64_t> whole = checkedInteger(value, rounding);
    return (whole ? std::to_string(*whole) : std::string(kNoNumber)) + unit;
}

// "%.1f" followed by `unit`, without the locale.
std::string oneDecimal(double value, const char* unit) {
    if (!std::isfinite(value)) return std::string(kNoNumber) + unit;
    char digits[64];
    const auto [end, error] =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 1);
    // A finite value can still be too long for the 64 characters, such as 1e300 with its 301
    // digits, and then reads as a dash too.
    if (error != std::errc()) return std::string(kNoNumber) + unit;
    return std::string(digits, end) + unit;
}

}  // namespace

std::optional<int64_t> checkedInteger(double value, Rounding rounding) {
    if (!std::isfinite(value)) return std::nullopt;
    const double whole = rounding == Rounding::nearest ? std::round(value) : std::trunc(value);
    // 2^63 is exact in a double; every double below it in magnitude fits.
    constexpr double kLimit = 9223372036854775808.0;
    // The bounds differ because -2^63 fits an int64_t and 2^63 does not; casting a value outside
    // them would be undefined.
    if (whole >= kLimit || whole < -kLimit) return std::nullopt;
    return static_cast<int64_t>(whole);
}

std::string roundedPercent(double value) {
    return wholeNumber(value * 100, Rounding::nearest, "%");
}

std::string rangePercent(double value, double lower, double upper) {
    // Equal bounds divide by zero, and the infinity or NaN that results reads as a dash. For 0.01
    // on 0.02 … 0.42 the quotient is -0.025, so about -2.5 is cut to -2.
    return wholeNumber((value - lower) / (upper - lower) * 100, Rounding::towardZero, "%");
}

std::string seconds(double value) { return oneDecimal(value, " s"); }

std::string multiplier(double value) { return oneDecimal(value, "\u00d7"); }

std::string truncatedPercent(double value) {
    return wholeNumber(value * 100, Rounding::towardZero, "%");
}

std::string timecodeSizePercent(double value) {
    return rangePercent(value, kTimecodeSizeLower, kTimecodeSizeUpper);
}

std::string spacedRoundedPercent(double value) {
    return wholeNumber(value * 100, Rounding::nearest, " %");
}

}  // namespace qv::ui::LookReadouts
