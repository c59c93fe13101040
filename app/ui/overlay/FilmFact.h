#pragma once

// One fact of the learning overlay's "Did you know?" card. No Qt.

#include <cstdint>
#include <optional>
#include <string>

namespace qv::ui {

struct FilmFact {
    std::string text;             // one or two sentences
    std::string film;             // the subject named in the caption
    std::optional<int64_t> year;  // only where the date is a textbook one
    bool operator==(const FilmFact&) const = default;
};

}  // namespace qv::ui
