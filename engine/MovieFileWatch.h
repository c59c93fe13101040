#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "engine/MediaLoss.h"

namespace qv {

// A movie's file as it was when the movie was opened (device, inode, size, modification time),
// and the check that the path still names that file, unchanged. A re-export written over the
// file, a file cut short, or one removed and replaced by another shows here even while the
// decoder still reads its open copy.
// Thread: any (a value; check() only reads the file system).
class MovieFileWatch {
public:
    // The file's identity now; nothing when the path cannot be read.
    static std::optional<MovieFileWatch> of(const std::string& path);

    // Nothing while the path names the same file with the same size and modification time;
    // otherwise what changed. A path that cannot be read for another reason than being gone
    // gives no verdict.
    std::optional<MediaLoss> check() const;

    const std::string& path() const { return path_; }

private:
    struct Identity {
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t sizeBytes = 0;
        int64_t modifiedNs = 0;
    };

    MovieFileWatch(std::string path, Identity identity)
        : path_(std::move(path)), identity_(identity) {}

    std::string path_;
    Identity identity_;
};

}  // namespace qv
