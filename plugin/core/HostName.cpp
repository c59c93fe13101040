/*
 * Picks the host's name from three clues in a fixed order: a reported name wins if anything is
 * left of it after trimming, and the executable's path is read only when both names are blank.
 */
#include "plugin/core/HostName.h"

#include <algorithm>
#include <cctype>

namespace quorvelle {
namespace {

std::string_view trimmedHostName(std::string_view text) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

bool startsWithArdour(std::string_view folder) {
    constexpr std::string_view kArdour = "ardour";
    // Keeps std::equal from reading past the end of a short folder name.
    if (folder.size() < kArdour.size()) return false;
    return std::equal(kArdour.begin(), kArdour.end(), folder.begin(), [](char a, char b) {
        // Only the folder's letter is lowered, so kArdour must stay in lower case.
        return a == std::tolower(static_cast<unsigned char>(b));
    });
}

// A folder of the executable's path (not its file name) named "ardour…".
bool inArdourFolder(std::string_view path) {
    const size_t lastSlash = path.rfind('/');
    if (lastSlash == std::string_view::npos) return false;
    std::string_view folders = path.substr(0, lastSlash);
    while (!folders.empty()) {
        const size_t slash = folders.find('/');
        // At the last folder slash is npos, and substr(0, npos) takes all that is left.
        if (startsWithArdour(folders.substr(0, slash))) return true;
        if (slash == std::string_view::npos) break;
        folders.remove_prefix(slash + 1);
    }
    return false;
}

}  // namespace

std::string hostNameFrom(const HostClues& clues) {
    if (const auto name = trimmedHostName(clues.juceName); !name.empty()) return std::string(name);
    if (const auto name = trimmedHostName(clues.vst3Name); !name.empty()) return std::string(name);
    if (inArdourFolder(clues.executablePath)) return "Ardour";
    return {};
}

}  // namespace quorvelle
