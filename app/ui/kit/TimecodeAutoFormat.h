#pragma once

// The live formatter behind every timecode entry field. After each user edit the field hands over
// its whole text and insertion point; the formatter keeps only the digits (at most eight), regroups
// them as HH:MM:SS:FF (HH:MM:SS;FF for drop-frame timecode) and puts the insertion point behind the
// same digit it followed before. Ranges (minutes below 60, frames below the rate) are not checked:
// the timecode parser does that when the entry is confirmed.
//
// Positions count user-perceived characters (extended grapheme clusters), 0 being before the first.
// A digit is a character whose first scalar has a Unicode numeric type (decimal, digit or numeric):
// digits of other scripts, fractions and circled numbers count and stay as typed.
//
// No Qt: text is UTF-16, as the field holds it. Thread: any (no state).

#include <optional>
#include <string>
#include <string_view>

namespace qv::ui::TimecodeAutoFormat {

struct Formatted {
    std::u16string text;
    // Insertion point in `text`, in grapheme clusters.
    int cursor = 0;

    bool operator==(const Formatted&) const = default;
};

// Nothing when `raw` already is in its formatted form (the field leaves text and selection alone);
// else the new text and insertion point. `cursor` is in grapheme clusters of `raw`; a value past
// its end counts as the end.
std::optional<Formatted> apply(std::u16string_view raw, int cursor, bool dropFrame);

// Grapheme clusters of `text` before UTF-16 offset `utf16` (an offset inside a cluster counts
// that cluster as before it), and the reverse: the UTF-16 offset where cluster `graphemes` starts
// (the text's length past the end). The field's cursor is in UTF-16 units.
int graphemesBefore(std::u16string_view text, int utf16);
int utf16Offset(std::u16string_view text, int graphemes);

}  // namespace qv::ui::TimecodeAutoFormat
