/*
 * Each call reads from the offset where the last one stopped up to the size stat gives, and
 * returns the lines that this completes.
 */
#include "bench/LogTail.h"

#include <sys/stat.h>

#include <fstream>

namespace qv::bench {

std::vector<std::string> LogTail::newLines() {
    std::vector<std::string> lines;
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0) return lines;
    // With another inode or a smaller size, the offset and the partial line belong to content that
    // is gone.
    if (info.st_ino != inode_ || uint64_t(info.st_size) < offset_) {
        inode_ = info.st_ino;
        offset_ = 0;
        partial_.clear();
    }
    if (uint64_t(info.st_size) == offset_) return lines;
    std::ifstream in(path_, std::ios::binary);
    in.seekg(std::streamoff(offset_));
    std::string chunk(size_t(uint64_t(info.st_size) - offset_), '\0');
    in.read(chunk.data(), std::streamsize(chunk.size()));
    chunk.resize(size_t(in.gcount()));
    // Advances by the bytes really read, so what a short read missed comes with the next call.
    offset_ += chunk.size();
    partial_ += chunk;
    size_t begin = 0;
    for (size_t end; (end = partial_.find('\n', begin)) != std::string::npos; begin = end + 1) {
        lines.push_back(partial_.substr(begin, end - begin));
    }
    partial_.erase(0, begin);
    return lines;
}

}  // namespace qv::bench
