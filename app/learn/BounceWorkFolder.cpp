/*
 * Settles which folder the bounces are written to and judges whether its volume has room for them.
 * The last two functions chain the rest: bounceWorkDirectory() picks the chosen or the fallback
 * folder, volumeSpaceOf() measures it, and freeSpaceLine() or diskSpaceRefusal() turns the result
 * into text. The shared state is the path last reported as unusable, read and written under its
 * mutex. A folder or volume that cannot be read gives no text, so no refusal comes from a failed
 * measurement.
 */
#include "app/learn/BounceWorkFolder.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>

#include "app/learn/ByteCountText.h"
#include "engine/base/DiagnosticLogs.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/Paths.h"

namespace qv {
namespace {

constexpr std::string_view kTheDisk = "the disk";
constexpr int64_t kBytesPerBandSecond = 864000;
constexpr int64_t kHeadroomBytes = 268435456;  // 256 MiB
// With one band the floor decides up to about 538 seconds: 538 x 864,000 + 268,435,456 is still
// below 734,003,200.
constexpr int64_t kFloorBytes = 734003200;     // 700 MiB

// The chosen path whose fallback was last reported.
std::mutex& reportedMutex() {
    static std::mutex mutex;
    return mutex;
}
std::optional<std::string>& reportedPath() {  // guarded by reportedMutex()
    static std::optional<std::string> path;
    return path;
}

// stat follows links, so a link to a folder counts as one. Making a file in a folder takes both
// write and search permission, hence the two access bits.
bool isUsableFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(path.c_str(), W_OK | X_OK) == 0;
}

// One field of a mountinfo line, with its octal escapes ("\040" for a space) decoded.
std::string unescapeMountField(std::string_view field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // A backslash without three octal digits after it is kept as it stands. "\040" gives 0 x
        // 64 + 4 x 8 + 0 = 32, a space.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string_view digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string_view::npos) {
                out += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 +
                                         (digits[2] - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// The match must end at a path separator: "/mnt/a" contains "/mnt/a" and "/mnt/a/x" but not
// "/mnt/ab". The root is answered first because the character after its slash is not another
// slash.
bool mountContains(const std::string& mountPoint, const std::string& path) {
    if (mountPoint == "/") return true;
    return path.starts_with(mountPoint) &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

}  // namespace

std::optional<std::string> bounceFallbackDirectory() { return paths::cacheDir(); }

std::optional<std::string> bounceFolderFallbackNote() {
    std::lock_guard lock(reportedMutex());
    return reportedPath();
}

std::optional<std::string> bounceWorkDirectory() {
    const std::string chosen =
        EngineSettings::current().stringValue(kBounceWorkDirectoryKey, std::string_view{});
    bool report = false;
    // Having no choice also clears the reported path, so a folder chosen again later and still
    // unusable is logged anew.
    if (chosen.empty() || isUsableFolder(chosen)) {
        std::lock_guard lock(reportedMutex());
        reportedPath().reset();
        if (!chosen.empty()) return chosen;
    } else {
        std::lock_guard lock(reportedMutex());
        // Comparing and storing under one lock lets a single thread report when two find the same
        // folder unusable at once.
        if (reportedPath() != chosen) {
            reportedPath() = chosen;
            report = true;
        }
    }
    // The line is logged after the lock is released, so other callers do not wait for the log.
    if (report) {
        DiagnosticLog::mark("BOUNCE : dossier choisi inutilisable (" + chosen + "), " +
                           "repli sur le temporaire système. Volume démonté ?");
    }
    std::optional<std::string> fallback = bounceFallbackDirectory();
    if (!fallback || !paths::ensurePrivateDir(*fallback)) return std::nullopt;
    return fallback;
}

std::string volumeNameFromMountInfo(std::string_view mountInfo, const std::string& path) {
    std::string best;
    std::istringstream lines{std::string(mountInfo)};
    for (std::string line; std::getline(lines, line);) {
        // Fields: mount id, parent id, major:minor, root, mount point, ...
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        if (!(fields >> id >> parent >> device >> root >> mountPoint)) continue;
        // Decoded only after the line was split at blanks; an escaped space decoded earlier would
        // cut the mount point in two.
        mountPoint = unescapeMountField(mountPoint);
        if (mountPoint.empty() || mountPoint[0] != '/') continue;
        // With equal lengths the later line wins, so the last of several mounts listed on one
        // point is taken.
        if (mountContains(mountPoint, path) && mountPoint.size() >= best.size()) best = mountPoint;
    }
    if (best.empty() || best == "/") return std::string(kTheDisk);
    return best.substr(best.rfind('/') + 1);
}

std::optional<VolumeSpace> volumeSpaceOf(const std::string& folder) {
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0) return std::nullopt;
    // Multiplied as long double because the product of two large unsigned counts could wrap; the
    // clamp below keeps the conversion to int64_t in range.
    const long double bytes = static_cast<long double>(fs.f_bavail) * fs.f_frsize;
    VolumeSpace volume;
    volume.freeBytes = bytes >= static_cast<long double>(std::numeric_limits<int64_t>::max())
                           ? std::numeric_limits<int64_t>::max()
                           : static_cast<int64_t>(bytes);
    std::string resolved = folder;
    // Links are resolved so that the name is that of the volume holding the target, not the link.
    // If this fails, the path is matched as given.
    if (char* real = ::realpath(folder.c_str(), nullptr)) {
        resolved = real;
        ::free(real);
    }
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    text << in.rdbuf();
    volume.name = volumeNameFromMountInfo(text.str(), resolved);
    return volume;
}

std::string freeSpaceLine(const VolumeSpace& volume) {
    return byteCountText(volume.freeBytes) + " free on " + volume.name;
}

namespace {

// The bytes the bounces of the span take: 0 for no span; NaN counts as no span.
int64_t spanBytes(double worstReelSeconds, int bandCount) {
    // The comparison is false for NaN and for negative values, so both become 0. A band count
    // below 1 is taken as 1.
    const double seconds = worstReelSeconds > 0 ? worstReelSeconds : 0;
    const double estimate =
        seconds * static_cast<double>(kBytesPerBandSecond) * std::max(bandCount, 1);
    // Past this the sum with the headroom would not fit a signed 64-bit count.
    constexpr auto kLargest = std::numeric_limits<int64_t>::max() - kHeadroomBytes;
    // An infinite estimate ends here too, as the largest count.
    return estimate >= static_cast<double>(kLargest) ? kLargest : static_cast<int64_t>(estimate);
}

}  // namespace

int64_t bounceBytesNeeded(double worstReelSeconds, int bandCount) {
    // 600 seconds of two bands take 1,036,800,000 bytes, 1,305,235,456 with the headroom. 60
    // seconds of one band come to 320,275,456, so the floor is returned.
    return std::max(spanBytes(worstReelSeconds, bandCount) + kHeadroomBytes, kFloorBytes);
}

std::optional<std::string> diskSpaceRefusal(const VolumeSpace& volume, double worstReelSeconds,
                                            int bandCount) {
    const int64_t needed = bounceBytesNeeded(worstReelSeconds, bandCount);
    if (volume.freeBytes >= needed) return std::nullopt;
    const std::string free = byteCountText(volume.freeBytes);
    // Without a span the needed amount is just the floor, so the text speaks of low space and
    // quotes no estimate.
    if (spanBytes(worstReelSeconds, bandCount) < 1) {
        return "Very low disk space on \"" + volume.name + "\" (" + free +
               " free). Free up space, or point the Bounce Work Folder at a roomier disk in "
               "Settings, before running a Learn.";
    }
    return "Not enough free space for the bounce: about " + byteCountText(needed) + " needed, " +
           free + " free on \"" + volume.name +
           "\". Free up space, or point the Bounce Work Folder at a roomier disk in Settings.";
}

std::optional<std::string> bounceVolumeFreeSpaceLine() {
    const auto folder = bounceWorkDirectory();
    if (!folder) return std::nullopt;
    const auto volume = volumeSpaceOf(*folder);
    if (!volume) return std::nullopt;
    return freeSpaceLine(*volume);
}

// Nothing means either enough room or no measurement; the caller cannot tell which. Asking for the
// folder may also create the fallback folder and log a line.
std::optional<std::string> bounceDiskSpaceRefusal(double worstReelSeconds, int bandCount) {
    const auto folder = bounceWorkDirectory();
    if (!folder) return std::nullopt;
    const auto volume = volumeSpaceOf(*folder);
    if (!volume) return std::nullopt;
    return diskSpaceRefusal(*volume, worstReelSeconds, bandCount);
}

}  // namespace qv
