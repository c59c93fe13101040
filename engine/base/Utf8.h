#pragma once

// Well-formed UTF-8, read a code point at a time: no overlong form, no surrogate, nothing above
// U+10FFFF. Header-only and dependent on nothing but the C++ library, because the plug-in
// compiles it too (the link's lines are checked with it on both sides).

#include <cstddef>
#include <optional>
#include <string_view>

namespace qv::utf8 {

// The code point that starts at `at`, which then moves past it; nothing (and `at` past the
// offending byte) for a byte that does not start a well-formed sequence.
inline std::optional<char32_t> nextCodePoint(std::string_view text, size_t& at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at++);
    if (lead < 0x80) return lead;
    size_t length = 0;
    // The second byte's bounds rule out overlong forms, surrogates and values past U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return std::nullopt;
    }
    const size_t begin = at - 1;
    if (text.size() - begin < length) return std::nullopt;
    if (byte(begin + 1) < low || byte(begin + 1) > high) return std::nullopt;
    char32_t point = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if (byte(begin + i) < 0x80 || byte(begin + i) > 0xBF) return std::nullopt;
        point = (point << 6) | (byte(begin + i) & 0x3F);
    }
    at = begin + length;
    return point;
}

// Whether all of `text` is well-formed UTF-8.
inline bool isWellFormed(std::string_view text) {
    for (size_t at = 0; at < text.size();)
        if (!nextCodePoint(text, at)) return false;
    return true;
}

}  // namespace qv::utf8
