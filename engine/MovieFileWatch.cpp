/*
 * Takes a file's identity from stat when a watch is made and compares a fresh stat of the same
 * path with it at each check. Absence is tested first, then device and inode, size and time; the
 * first difference decides the verdict.
 */
#include "engine/MovieFileWatch.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

namespace qv {

std::optional<MovieFileWatch> MovieFileWatch::of(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return MovieFileWatch(
        path, Identity{uint64_t(info.st_dev), uint64_t(info.st_ino), int64_t(info.st_size),
                       int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec});
}

std::optional<MediaLoss> MovieFileWatch::check() const {
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0) {
        // ENOTDIR counts as gone too: a parent in the path is no longer a directory.
        if (errno == ENOENT || errno == ENOTDIR) {
            return MediaLoss{MediaLoss::Kind::fileGone, "fichier disparu"};
        }
        return std::nullopt;
    }
    // An inode number is unique only within its device, so the pair is compared.
    if (uint64_t(info.st_dev) != identity_.device || uint64_t(info.st_ino) != identity_.inode) {
        return MediaLoss{MediaLoss::Kind::fileChanged, "fichier remplacé par un autre"};
    }
    if (int64_t(info.st_size) != identity_.sizeBytes) {
        return MediaLoss{MediaLoss::Kind::fileChanged,
                         "fichier modifié : taille " + std::to_string(identity_.sizeBytes) + " → " +
                             std::to_string(int64_t(info.st_size)) + " octets"};
    }
    // Must stay the same formula as in of(), or an untouched file would read as changed.
    const int64_t modifiedNs = int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    if (modifiedNs != identity_.modifiedNs) {
        return MediaLoss{MediaLoss::Kind::fileChanged,
                         "fichier modifié : date de modification changée"};
    }
    return std::nullopt;
}

}  // namespace qv
