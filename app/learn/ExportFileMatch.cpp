/*
 * Matches in two passes. The first gives each file at most one owner among the sources, an exact
 * name before a contained one; the second asks that each source end up with one usable file. A
 * single source that fails the second pass voids the whole answer, so the caller never gets a
 * partial list.
 */
#include "app/learn/ExportFileMatch.h"

#include <algorithm>

namespace qv {
namespace {

// The name without its last extension.
std::string_view stemOf(std::string_view name) {
    // Only the last dot counts: "Kick.1.wav" gives "Kick.1".
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

bool isExactFor(std::string_view file, const std::string& source, std::string_view stem) {
    const std::string_view base = stemOf(file);
    if (base == source) return true;
    // The length is tested first, which keeps the index and the substr after it in range. With
    // stem "bounce" and source "FX" the base must have 6 + 1 + 2 = 9 bytes, as "bounce_FX" has.
    return base.size() == stem.size() + 1 + source.size() && base.starts_with(stem) &&
           base[stem.size()] == '_' && base.substr(stem.size() + 1) == source;
}

}  // namespace

std::optional<std::vector<std::string>> matchExportFiles(const std::vector<std::string>& files,
                                                         const std::vector<std::string>& sources,
                                                         std::string_view stem) {
    // The source each file belongs to, by index, or -1.
    std::vector<int> owner(files.size(), -1);
    for (size_t f = 0; f < files.size(); ++f) {
        for (size_t s = 0; s < sources.size(); ++s) {
            if (!isExactFor(files[f], sources[s], stem)) continue;
            // Two sources of the same name make the file ambiguous.
            owner[f] = owner[f] == -1 ? int(s) : -2;
        }
        // An exact tie (-2) also stops here, so a contained name cannot settle it.
        if (owner[f] != -1) continue;
        size_t longest = 0;
        for (size_t s = 0; s < sources.size(); ++s) {
            const std::string& source = sources[s];
            if (source.empty() || files[f].find(source) == std::string::npos) continue;
            // A longer name takes the file over, even from a tie between shorter ones: for "take
            // FX 2 L.wav", "FX" (2 bytes) gives way to "FX 2" (4).
            if (source.size() > longest) {
                longest = source.size();
                owner[f] = int(s);
            } else if (source.size() == longest) {
                owner[f] = -2;  // two sources of that length, or one named twice
            }
        }
    }

    std::vector<std::string> chosen;
    for (size_t s = 0; s < sources.size(); ++s) {
        std::vector<size_t> exact, containing;
        for (size_t f = 0; f < files.size(); ++f) {
            if (owner[f] != int(s)) continue;
            (isExactFor(files[f], sources[s], stem) ? exact : containing).push_back(f);
        }
        // One exact file wins however many others contain the name; two exact files fail the
        // match.
        if (exact.size() == 1) {
            chosen.push_back(files[exact.front()]);
        } else if (exact.empty() && containing.size() == 1) {
            chosen.push_back(files[containing.front()]);
        } else if (exact.empty() && containing.empty() && sources.size() == 1 && !files.empty()) {
            chosen.push_back(files.front());
        } else {
            return std::nullopt;
        }
    }
    // With no sources this is an empty list, not nullopt.
    return chosen;
}

}  // namespace qv
