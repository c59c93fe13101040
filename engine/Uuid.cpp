#include "engine/Uuid.h"

#include <uuid/uuid.h>

namespace qv {

Uuid Uuid::random() {
    // libuuid reads the kernel's random source (getrandom) and sets the version and variant.
    Uuid id;
    uuid_generate_random(id.bytes.data());
    return id;
}

std::string Uuid::text() const {
    char out[37];
    uuid_unparse_upper(bytes.data(), out);
    return std::string(out, 36);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    // libuuid reads a NUL-terminated text of exactly 36 characters; one with a NUL inside is
    // shorter and refused.
    const std::string terminated(text);
    Uuid id;
    if (uuid_parse(terminated.c_str(), id.bytes.data()) != 0) return std::nullopt;
    return id;
}

bool Uuid::isNil() const { return uuid_is_null(bytes.data()) != 0; }

}  // namespace qv
