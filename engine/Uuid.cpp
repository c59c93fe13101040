#include "engine/Uuid.h"

#include <random>

namespace qv {

Uuid Uuid::random() {
    // std::random_device reads the kernel's random source on Linux; one per call keeps this
    // thread-safe without a lock, and reels are not made often.
    std::random_device source;
    Uuid id;
    for (size_t i = 0; i < id.bytes.size(); i += 4) {
        const uint32_t word = source();
        for (size_t k = 0; k < 4; ++k) id.bytes[i + k] = uint8_t(word >> (8 * k));
    }
    id.bytes[6] = uint8_t((id.bytes[6] & 0x0F) | 0x40);  // version 4
    id.bytes[8] = uint8_t((id.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return id;
}

std::string Uuid::text() const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0xF];
    }
    return out;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    Uuid id;
    size_t pos = 0;
    for (size_t i = 0; i < id.bytes.size(); ++i) {
        if (pos == 8 || pos == 13 || pos == 18 || pos == 23) {
            if (text[pos] != '-') return std::nullopt;
            ++pos;
        }
        const int hi = digit(text[pos]), lo = digit(text[pos + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        id.bytes[i] = uint8_t(hi << 4 | lo);
        pos += 2;
    }
    return id;
}

bool Uuid::isNil() const {
    for (uint8_t b : bytes)
        if (b != 0) return false;
    return true;
}

}  // namespace qv
