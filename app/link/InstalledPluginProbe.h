#pragma once

// Which version of the plug-in is installed on this machine, independently of any connection:
// the version file that the build writes into the VST3 and LV2 bundles, read from the standard
// user and system plug-in folders, compared with the oldest plug-in this application can talk
// to. No state: every read probes the file system again.
// Thread: any.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class InstalledPluginProbe {
public:
    static constexpr std::string_view kMinimumVersion = "0.9.9.0";
    // Inside each bundle, written at build time.
    static constexpr std::string_view kVst3VersionFile = "Quorvelle.vst3/Contents/Resources/version.txt";
    static constexpr std::string_view kLv2VersionFile = "Quorvelle.lv2/version.txt";

    struct Finding {
        enum class Kind { tooOld, upToDate, notInstalled };
        Kind kind = Kind::notInstalled;
        std::string version;  // empty when not installed

        bool operator==(const Finding&) const = default;
    };

    // True when version a is older than b: dot-separated integers, empty components dropped, an
    // unreadable component counting 0, a missing one 0.
    static bool isOlder(std::string_view a, std::string_view b);

    // The version files looked at, in this order: the user's ~/.vst3 and ~/.lv2, then
    // /usr/local/lib and /usr/lib (vst3, then lv2). The first bundle found answers.
    static std::vector<std::string> versionFiles();

    static Finding probe();
    static Finding probe(const std::vector<std::string>& versionFiles);

    // "Plug-in: 1.0.1", "Plug-in: 0.9.8 (too old for this app)", "Plug-in: not installed".
    static std::string summaryLine();
    static std::string summaryLine(const Finding& finding);
    // For the learn when no instance announced itself, ending with restarting `daw` (the DAW in
    // the words of the system in use); nothing when up to date.
    static std::optional<std::string> learnFailureNote(const std::string& daw);
    static std::optional<std::string> learnFailureNote(const Finding& finding,
                                                       const std::string& daw);
};

}  // namespace qv
