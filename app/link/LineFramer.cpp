#include "app/link/LineFramer.h"

#include <cstdint>

namespace qv {

bool isValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        size_t length = 0;
        // Bounds of the second byte narrow the first one's range: this rejects overlong forms,
        // surrogates (ED A0..BF) and code points above U+10FFFF (F4 90..BF and F5..FF).
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (static_cast<size_t>(end - p) < length) return false;
        if (p[1] < low || p[1] > high) return false;
        for (size_t i = 2; i < length; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF) return false;
        }
        p += length;
    }
    return true;
}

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
