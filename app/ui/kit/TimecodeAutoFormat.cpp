/*
 * Rebuilds a typed timecode from its digits and works out where the insertion point lands.
 * Everything runs on the list of cluster boundaries from clusterBounds(), whose last entry is the
 * text's length, so cluster k spans bounds[k] to bounds[k + 1]. A field converts its UTF-16 cursor
 * with graphemesBefore(), calls apply(), and converts the result back with utf16Offset() on the
 * new text.
 */
#include "app/ui/kit/TimecodeAutoFormat.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace qv::ui::TimecodeAutoFormat {

namespace {

constexpr int kMaxDigits = 8;

// Offsets where the grapheme clusters of `text` start, then its length: clusters + 1 entries.
std::vector<int> clusterBounds(std::u16string_view text) {
    std::vector<int> bounds{0};
    if (text.empty())
        return bounds;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> it(
        ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(text.data()),
                  static_cast<int32_t>(text.size()), &status),
        &ubrk_close);
    if (U_FAILURE(status) || !it) {
        // No segmentation data: one cluster per code point keeps the digits in order.
        for (int i = 0; i < static_cast<int>(text.size());) {
            U16_FWD_1(text.data(), i, static_cast<int>(text.size()));
            bounds.push_back(i);
        }
        return bounds;
    }
    for (int32_t b = ubrk_next(it.get()); b != UBRK_DONE; b = ubrk_next(it.get()))
        bounds.push_back(b);
    return bounds;
}

bool isDigitCluster(std::u16string_view text, int start, int end) {
    UChar32 c = 0;
    // Reads only the first code point, so a digit followed by combining marks still counts; the
    // cluster must not be empty.
    U16_NEXT(text.data(), start, end, c);
    return u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

}  // namespace

std::optional<Formatted> apply(std::u16string_view raw, int cursor, bool dropFrame) {
    const std::vector<int> bounds = clusterBounds(raw);
    const int clusters = static_cast<int>(bounds.size()) - 1;
    const int insertion = std::clamp(cursor, 0, clusters);

    int digitsBefore = 0;
    int kept = 0;
    std::u16string text;
    for (int k = 0; k < clusters; ++k) {
        if (!isDigitCluster(raw, bounds[k], bounds[k + 1]))
            continue;
        // Counted before the limit is tested, so digits that are then dropped are included; the
        // min() below corrects for that.
        if (k < insertion)
            ++digitsBefore;
        if (kept == kMaxDigits)
            continue;
        // The separator goes in ahead of the third, fifth and seventh digit, never behind the last
        // one: "12" stays "12" and "123" becomes "12:3".
        if (kept == 2 || kept == 4 || kept == 6)
            text.push_back(dropFrame && kept == 6 ? u';' : u':');
        text.append(raw.substr(bounds[k], bounds[k + 1] - bounds[k]));
        ++kept;
    }
    if (text == raw)
        return std::nullopt;

    // For "12345" with the cursor at 3, three digits precede it; the new text is "12:34:5" and the
    // cursor becomes 4, behind the "3".
    const int target = std::min(kept, digitsBefore);
    if (target < 1)
        return Formatted{std::move(text), 0};

    // Just behind the target-th digit of the new text.
    const std::vector<int> newBounds = clusterBounds(text);
    const int newClusters = static_cast<int>(newBounds.size()) - 1;
    int newCursor = newClusters;
    for (int k = 0, digits = 0; k < newClusters; ++k) {
        if (isDigitCluster(text, newBounds[k], newBounds[k + 1]) && ++digits == target) {
            newCursor = k + 1;
            break;
        }
    }
    return Formatted{std::move(text), newCursor};
}

int graphemesBefore(std::u16string_view text, int utf16) {
    const std::vector<int> bounds = clusterBounds(text);
    const int clusters = static_cast<int>(bounds.size()) - 1;
    int before = 0;
    // With boundaries 0, 2, 3, offset 1 lies inside the first cluster and gives 1, as offset 2
    // does.
    while (before < clusters && bounds[before] < utf16)
        ++before;
    return before;
}

int utf16Offset(std::u16string_view text, int graphemes) {
    const std::vector<int> bounds = clusterBounds(text);
    return bounds[std::clamp(graphemes, 0, static_cast<int>(bounds.size()) - 1)];
}

}  // namespace qv::ui::TimecodeAutoFormat
