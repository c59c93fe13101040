#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// A random (version 4) universally unique identifier: the identity of a reel placement or of a
// reel being learned. The nil value (all zero) is what a default-constructed one holds.
// Thread: any (a value).
struct Uuid {
    std::array<uint8_t, 16> bytes{};

    // 122 random bits from the system's random source (libuuid).
    static Uuid random();
    // Upper-case text with hyphens, 8-4-4-4-12 hexadecimal digits.
    std::string text() const;
    // Either case; nothing for any other form.
    static std::optional<Uuid> parse(std::string_view text);

    bool isNil() const;
    auto operator<=>(const Uuid&) const = default;
};

}  // namespace qv

template <>
struct std::hash<qv::Uuid> {
    size_t operator()(const qv::Uuid& id) const noexcept {
        size_t h = 0;
        for (uint8_t b : id.bytes) h = h * 131 + b;
        return h;
    }
};
