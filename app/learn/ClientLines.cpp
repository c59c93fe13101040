/*
 * Turns the text of a client run into the sentence the user reads. Standard output goes line by
 * line through ScriptErrorLine, which trims before it looks for the mark and lets a newer marked
 * line replace the one it holds. Standard error is searched once by extractErrorReason, from its
 * end backwards, and trimmed only after the mark is found. silentLearnReason words the case where
 * the run gave no audio, from the names alone.
 */
#include "app/learn/ClientLines.h"

#include <array>

namespace qv {
namespace {

// UTF-8 forms of the horizontal white space besides the tab.
constexpr std::array<std::string_view, 17> kSpaces{
    " ",      "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005",
    "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u202F", "\u205F", "\u3000",
};

// Length of the space that `text` begins (or, with `atEnd`, ends) with; 0 when none.
size_t spaceLength(std::string_view text, bool atEnd) {
    if (text.empty()) return 0;
    if ((atEnd ? text.back() : text.front()) == '\t') return 1;
    // Each entry is a whole UTF-8 sequence, so a match never cuts a character in two. The answer
    // is in bytes: 1 for the plain space, 2 for U+00A0, 3 for U+2003.
    for (std::string_view space : kSpaces) {
        if (atEnd ? text.ends_with(space) : text.starts_with(space)) return space.size();
    }
    return 0;
}

}  // namespace

std::string_view trimHorizontalSpace(std::string_view text) {
    while (size_t n = spaceLength(text, false)) text.remove_prefix(n);
    while (size_t n = spaceLength(text, true)) text.remove_suffix(n);
    return text;
}

void ScriptErrorLine::offer(std::string_view line) {
    const std::string_view trimmed = trimHorizontalSpace(line);
    if (!trimmed.starts_with(kClientErrorMark)) return;
    // The copy is made before the lock is taken, so the lock covers only the move.
    std::string kept(trimmed);
    std::lock_guard lock(mutex_);
    value_ = std::move(kept);
}

std::optional<std::string> ScriptErrorLine::value() const {
    std::lock_guard lock(mutex_);
    return value_;
}

std::optional<std::string> extractErrorReason(std::string_view text, int32_t /*exitCode*/) {
    while (!text.empty()) {
        const size_t lineFeed = text.rfind('\n');
        // For "✗ a\nb\n" the pieces are "", then "b", then "✗ a", which is returned.
        const std::string_view piece =
            lineFeed == std::string_view::npos ? text : text.substr(lineFeed + 1);
        if (piece.starts_with(kClientErrorMark)) return std::string(trimHorizontalSpace(piece));
        // With no line feed left the text becomes empty, which ends the loop.
        text = text.substr(0, lineFeed == std::string_view::npos ? 0 : lineFeed);
    }
    return std::nullopt;
}

std::string silentLearnReason(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) {
        if (!joined.empty()) joined += ", ";
        joined += "\"" + name + "\"";
    }
    return "No audio detected on " + joined +
           " during the learn. The track may be muted, inactive, "
           "or routed elsewhere. To skip a waveform on purpose, turn off \"Include in Learn\" "
           "in its card.";
}

}  // namespace qv
