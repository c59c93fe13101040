/*
 * Finds the first plug-in bundle that has a version file, reads its version and turns the
 * comparison with kMinimumVersion into texts for the user. Data runs from versionFiles() through
 * readVersion() and isOlder() into a Finding, which summaryLine() and learnFailureNote() put into
 * words. The overloads without a Finding probe the disk anew, so two calls can differ if an
 * installer ran in between; pass one Finding to both to keep their texts consistent.
 */
#include "app/link/InstalledPluginProbe.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace qv {

namespace {

// A version file holds one short line; anything longer is not ours.
constexpr size_t kMaxVersionBytes = 256;

// Splits at dots and drops empty parts, so "1..2" gives {1, 2} and an empty text gives no values
// at all.
std::vector<int64_t> components(std::string_view text) {
    std::vector<int64_t> values;
    size_t at = 0;
    while (at <= text.size()) {
        size_t dot = text.find('.', at);
        if (dot == std::string_view::npos) dot = text.size();
        std::string_view part = text.substr(at, dot - at);
        if (!part.empty()) {
            int64_t value = 0;
            std::string_view digits = part;
            // from_chars accepts a minus sign but no plus sign, so one leading plus is removed by
            // hand; the check below keeps "+-5" from passing as -5.
            if (digits.front() == '+') digits.remove_prefix(1);
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), value);
            // The whole part must be a number: "9b" stops before the end and
            // "99999999999999999999" overflows int64_t, so both count 0 but still hold their
            // position.
            const bool whole = error == std::errc() && end == digits.data() + digits.size() &&
                               !(part.front() == '+' && !digits.empty() && digits.front() == '-');
            values.push_back(whole ? value : 0);
        }
        // When no dot is left, dot equals text.size(), so this step moves past the end and stops
        // the loop.
        at = dot + 1;
    }
    return values;
}

// Returns nullopt when the file can't be opened, but an empty string when it opens and holds no
// usable version; probe() treats the two differently.
std::optional<std::string> readVersion(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // One byte more than the limit is requested, so that a file of exactly 256 bytes can be told
    // from a longer one without reading the rest.
    std::string text(kMaxVersionBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxVersionBytes) return std::string();
    const size_t lineEnd = text.find_first_of("\r\n");
    if (lineEnd != std::string::npos) text.resize(lineEnd);
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

bool InstalledPluginProbe::isOlder(std::string_view a, std::string_view b) {
    const auto x = components(a);
    const auto y = components(b);
    for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        const int64_t u = i < x.size() ? x[i] : 0;
        const int64_t v = i < y.size() ? y[i] : 0;
        if (u != v) return u < v;
    }
    return false;
}

std::vector<std::string> InstalledPluginProbe::versionFiles() {
    std::vector<std::string> files;
    const char* home = std::getenv("HOME");
    // A missing or relative HOME leaves out the user's folders, so the lookup never depends on the
    // working directory.
    if (home != nullptr && home[0] == '/') {
        files.push_back(std::string(home) + "/.vst3/" + std::string(kVst3VersionFile));
        files.push_back(std::string(home) + "/.lv2/" + std::string(kLv2VersionFile));
    }
    for (const char* lib : {"/usr/local/lib", "/usr/lib"}) {
        files.push_back(std::string(lib) + "/vst3/" + std::string(kVst3VersionFile));
        files.push_back(std::string(lib) + "/lv2/" + std::string(kLv2VersionFile));
    }
    return files;
}

InstalledPluginProbe::Finding InstalledPluginProbe::probe() { return probe(versionFiles()); }

InstalledPluginProbe::Finding InstalledPluginProbe::probe(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        const auto version = readVersion(file);
        if (!version) continue;  // no bundle there
        // A bundle without a usable version ends the search as not installed; later folders are
        // not consulted.
        if (version->empty()) return {};
        // An outdated copy in the user's folder therefore decides the result even when a newer one
        // lies in a system folder.
        if (isOlder(*version, kMinimumVersion)) return {Finding::Kind::tooOld, *version};
        return {Finding::Kind::upToDate, *version};
    }
    return {};
}

std::string InstalledPluginProbe::summaryLine() { return summaryLine(probe()); }

std::string InstalledPluginProbe::summaryLine(const Finding& finding) {
    switch (finding.kind) {
        case Finding::Kind::upToDate:
            return "Plug-in: " + finding.version;
        case Finding::Kind::tooOld:
            return "Plug-in: " + finding.version + " (too old for this app)";
        case Finding::Kind::notInstalled:
            break;
    }
    return "Plug-in: not installed";
}

std::optional<std::string> InstalledPluginProbe::learnFailureNote(const std::string& daw) {
    return learnFailureNote(probe(), daw);
}

std::optional<std::string> InstalledPluginProbe::learnFailureNote(const Finding& finding,
                                                                  const std::string& daw) {
    switch (finding.kind) {
        case Finding::Kind::tooOld:
            return "The plug-in installed on this computer is version " + finding.version +
                   ", which is too old to talk to this app. Run the Quorvelle Pro installer "
                   "again to update it, then restart " + daw + ".";
        case Finding::Kind::notInstalled:
            return "No Quorvelle plug-in is installed on this computer. Run the Quorvelle Pro "
                   "installer again, then restart " + daw + ".";
        case Finding::Kind::upToDate:
            break;
    }
    return std::nullopt;
}

}  // namespace qv
