#include "app/link/LineFramer.h"

#include "engine/base/Utf8.h"

namespace qv {

bool isValidUtf8(std::string_view text) { return utf8::isWellFormed(text); }

LineFramer::Status LineFramer::append(std::string_view chunk, const LineHandler& onLine,
                                      const LineHandler& onMalformedLine) {
    if (consumed_ > 0) {
        // What is left after the last line feed is at most one chunk, so this copy stays small.
        pending_.erase(0, consumed_);
        consumed_ = 0;
    }
    pending_.append(chunk);
    if (pending_.size() > maxPendingBytes_) {
        pending_.clear();
        pending_.shrink_to_fit();
        searchFrom_ = 0;
        return Status::overflow;
    }
    for (;;) {
        const size_t lineFeed = pending_.find('\n', consumed_ + searchFrom_);
        if (lineFeed == std::string::npos) {
            searchFrom_ = pending_.size() - consumed_;
            break;
        }
        const std::string_view line(pending_.data() + consumed_, lineFeed - consumed_);
        consumed_ = lineFeed + 1;
        searchFrom_ = 0;
        if (line.empty()) continue;
        if (isValidUtf8(line)) {
            onLine(line);
        } else if (onMalformedLine) {
            onMalformedLine(line);
        }
    }
    if (consumed_ == pending_.size()) {
        pending_.clear();
        consumed_ = 0;
        // A long line has been handed out: give its memory back rather than keep 16 MiB per
        // connection for the connection's lifetime.
        if (pending_.capacity() > 4 * kReadChunkBytes) pending_.shrink_to_fit();
    }
    return Status::ok;
}

}  // namespace qv
