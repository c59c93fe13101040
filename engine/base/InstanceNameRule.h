#pragma once

// The rule for a name that a user gives a plug-in instance, applied on both sides of the link: by
// the console's name field before it sends a name and by the plug-in before it takes one, so that
// the field never sends a name that the plug-in would drop without a word. Header-only and
// dependent on nothing but the C++ library, because the plug-in compiles it too.
//
// A name is taken when a user reads it back as typed: well-formed UTF-8 of at most kMaxCharacters
// code points that shows at least one visible character and holds no hidden character: no
// control character (C0, DEL, C1), no direction mark, embedding, override or isolate, no line or
// paragraph separator and no invisible format character. Joiners, variation selectors and spaces
// of any kind may stand between visible characters. The same classes decide how names that come
// from outside (a host's track names) are shown.

#include <cstddef>
#include <optional>
#include <string_view>

#include "engine/base/Utf8.h"

namespace qv::instancename {

// Code points: 64 of them fill at most the 256 bytes that the plug-in's saved state keeps.
inline constexpr size_t kMaxCharacters = 64;

enum class Verdict { accepted, hiddenCharacter, tooLong, nothingVisible };

using utf8::nextCodePoint;

inline bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Marks, embeddings, overrides and isolates: they reorder what a name shows, and an unclosed one
// the text around it.
inline bool isDirectional(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

inline bool breaksLine(char32_t c) { return c == 0x2028 || c == 0x2029; }

// Format characters that show nothing and join nothing.
inline bool isInvisibleFormat(char32_t c) {
    return c == 0x00AD || c == 0x180E || c == 0x200B || (c >= 0x2060 && c <= 0x2065) ||
           (c >= 0x206A && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) ||
           (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) || c == 0xE0001;
}

// What a name never holds.
inline bool isHidden(char32_t c) {
    return isControl(c) || isDirectional(c) || breaksLine(c) || isInvisibleFormat(c);
}

// Spaces, blanks, joiners, fillers, variation selectors and tags: nothing a user sees by itself.
inline bool showsNothing(char32_t c) {
    return c == 0x20 || c == 0xA0 || c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x1680 ||
           c == 0x17B4 || c == 0x17B5 || (c >= 0x180B && c <= 0x180D) || c == 0x180F ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x200C || c == 0x200D || c == 0x202F ||
           c == 0x205F || c == 0x2800 || c == 0x3000 || c == 0x3164 || c == 0xFFA0 ||
           (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0020 && c <= 0xE007F) ||
           (c >= 0xE0100 && c <= 0xE01EF);
}

// The name without the plain spaces at its ends (both sides take a name so).
inline std::string_view trimmed(std::string_view name) {
    const size_t first = name.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

// Whether `name` (already trimmed) is taken, else the first rule it breaks in this order: a
// hidden character (or a malformed byte), the length, nothing visible.
inline Verdict judge(std::string_view name) {
    size_t count = 0;
    bool visible = false;
    for (size_t at = 0; at < name.size(); ++count) {
        const std::optional<char32_t> c = nextCodePoint(name, at);
        if (!c || isHidden(*c)) return Verdict::hiddenCharacter;
        visible = visible || !showsNothing(*c);
    }
    if (count > kMaxCharacters) return Verdict::tooLong;
    return visible ? Verdict::accepted : Verdict::nothingVisible;
}

}  // namespace qv::instancename
