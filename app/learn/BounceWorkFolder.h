#pragma once

// Where bounces go and whether the volume there has room for a learn.
//
// The bounce work folder is the one the user chose (setting `bounceWorkDirectory`) while it can
// be used, else the application's private cache folder, created with mode 0700: the shared
// temporary folder is often RAM-backed and readable by other users.
//
// Thread: any. bounceWorkDirectory() runs on the main thread for the learn and on a background
// queue for the settings window's free-space line: the setting is read through EngineSettings
// and the one-line-per-path state is kept under a lock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

inline constexpr std::string_view kBounceWorkDirectoryKey = "bounceWorkDirectory";

// The folder in which bounces are made: the chosen folder when it exists, is a folder and is
// writable; else the cache folder. A chosen folder found unusable is logged once per path (again
// only after it was usable in between, or the choice was removed). Nothing when the cache folder
// cannot be had as a private folder of ours (no home, or a link or a foreign folder in its place).
std::optional<std::string> bounceWorkDirectory();

// The chosen folder that the last bounceWorkDirectory() found unusable, which the bounces are
// kept out of; nothing while the choice is usable or no folder is chosen.
std::optional<std::string> bounceFolderFallbackNote();

// The cache folder that takes the bounces when no usable folder is chosen (not created here).
std::optional<std::string> bounceFallbackDirectory();

// What the volume holding a folder says of itself.
struct VolumeSpace {
    int64_t freeBytes = 0;  // available to this user
    std::string name;       // "the disk" when it has no name of its own
    bool operator==(const VolumeSpace&) const = default;
};

// The volume of `folder`: free bytes from statvfs (f_bavail x f_frsize), the name from the mount
// point holding the folder. Nothing when statvfs fails.
std::optional<VolumeSpace> volumeSpaceOf(const std::string& folder);

// The name of the volume holding `path` given the text of /proc/self/mountinfo: the last
// component of the longest mount point that contains the path; "the disk" for the root or when
// no mount point matches.
std::string volumeNameFromMountInfo(std::string_view mountInfo, const std::string& path);

// "<free> free on <volume>".
std::string freeSpaceLine(const VolumeSpace& volume);

// The refusal text when the volume cannot hold the bounces of a span of `worstReelSeconds` for
// `bandCount` bands (864,000 bytes a second a band, plus 256 MiB, never below 700 MiB); nothing
// when it can. A volume with no free byte at all refuses.
std::optional<std::string> diskSpaceRefusal(const VolumeSpace& volume, double worstReelSeconds,
                                            int bandCount);

// The bytes a learn needs free: the estimate with its headroom and floor.
int64_t bounceBytesNeeded(double worstReelSeconds, int bandCount);

// The line the settings window shows for the bounce folder's volume; nothing when the volume
// cannot be read.
std::optional<std::string> bounceVolumeFreeSpaceLine();

// diskSpaceRefusal() for the bounce folder's volume; nothing when the volume cannot be read.
std::optional<std::string> bounceDiskSpaceRefusal(double worstReelSeconds, int bandCount);

}  // namespace qv
