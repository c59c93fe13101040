#include "plugin/core/InstanceNames.h"

#include <cstdint>

namespace quorvelle {

namespace {

// The code point that starts at `at` in valid UTF-8; `at` moves past it.
char32_t nextCodePoint(std::string_view text, size_t& at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length && at + i < text.size(); ++i) {
        point = (point << 6) | (byte(at + i) & 0x3F);
    }
    at += length;
    return point;
}

bool isRefused(char32_t c) {
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);  // C0, DEL, C1
    const bool direction = c == 0x061C || c == 0x200E || c == 0x200F ||
                           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    const bool breaksLine = c == 0x2028 || c == 0x2029;
    const bool invisible = c == 0x00AD || c == 0x180E || c == 0x200B ||
                           (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF ||
                           (c >= 0xFFF9 && c <= 0xFFFB);
    return control || direction || breaksLine || invisible;
}

// Spaces, blanks and joiners: nothing a user sees by itself.
bool showsNothing(char32_t c) {
    return c == 0x20 || c == 0xA0 || c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x200C || c == 0x200D || c == 0x202F ||
           c == 0x205F || c == 0x2800 || c == 0x3000 || c == 0x3164 || c == 0xFFA0 ||
           (c >= 0xFE00 && c <= 0xFE0F);
}

}  // namespace

bool InstanceNames::readsAsTyped(std::string_view name) {
    bool visible = false;
    for (size_t at = 0; at < name.size();) {
        const char32_t c = nextCodePoint(name, at);
        if (isRefused(c)) return false;
        visible = visible || !showsNothing(c);
    }
    return visible;
}

InstanceNames& InstanceNames::shared() {
    static InstanceNames names;
    return names;
}

std::string InstanceNames::claim(const std::string& preferred) {
    std::lock_guard lock(mutex_);
    if (!preferred.empty() && taken_.insert(preferred).second) return preferred;
    for (int number = 1;; ++number) {
        std::string name = kPrefix + std::to_string(number);
        if (taken_.insert(name).second) return name;
    }
}

void InstanceNames::release(const std::string& name) {
    std::lock_guard lock(mutex_);
    taken_.erase(name);
}

}  // namespace quorvelle
