/*
 * Formats doubles with std::to_chars, which ignores the locale, after answering NaN and infinities
 * by hand so that their spelling is fixed.
 */
#include "engine/base/NumberText.h"

#include <charconv>
#include <cmath>

namespace qv {

std::string numberText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[400];
    // Zero is kept out of the exponent form, so it reads "0.0".
    const bool tiny = value != 0.0 && std::fabs(value) < 1e-4;
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                   tiny ? std::chars_format::scientific : std::chars_format::fixed);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    // Fixed form writes 3.0 as "3", which becomes "3.0"; "1e-05" stays as it is.
    if (!tiny && text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string fixedText(double value, int decimals) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // The largest double has 309 integer digits, so with sign and point up to 89 decimals always
    // fit; a longer result gives an empty string.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                   std::chars_format::fixed, decimals);
    return std::string(buffer, ec == std::errc() ? end : buffer);
}

std::string signedFixedText(double value, int decimals) {
    const std::string text = fixedText(value, decimals);
    // The sign bit, unlike a test for < 0, also catches negative zero, whose text already has its
    // minus.
    return std::signbit(value) || std::isnan(value) ? text : "+" + text;
}

}  // namespace qv
