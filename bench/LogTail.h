#pragma once

// A log file that another program writes, read as it grows: the whole lines written since the
// last read. The application cuts its logs to their last part when they grow too big (a new file
// renamed over the old one): after a cut the file is read again from its start, so lines read
// before the cut come again and a reader that counts lines drops those it has seen.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qv::bench {

// Thread: the one that reads.
class LogTail {
public:
    explicit LogTail(std::string path) : path_(std::move(path)) {}

    // The whole lines written since the last call, without their line feeds (none while the
    // file does not exist).
    std::vector<std::string> newLines();

private:
    const std::string path_;
    ino_t inode_ = 0;
    uint64_t offset_ = 0;
    std::string partial_;
};

}  // namespace qv::bench
