#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qv {

// True when `text` is well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF, no truncated sequence.
bool isValidUtf8(std::string_view text);

// Cuts the byte stream of one plug-in connection into lines.
// Chunks are appended as they are read; every complete line that is neither empty nor malformed
// UTF-8 goes to the handler without its line feed (carriage returns stay), a malformed one to the
// malformed-line handler when there is one. The line-feed search
// resumes where the previous one stopped, so a long line arriving in many chunks is scanned once.
// Thread: one reader thread.
class LineFramer {
public:
    // Largest number of bytes the framer may hold after a chunk has been appended, before complete
    // lines are taken out: a line of kMaxPendingBytes - 1 bytes plus its line feed still passes.
    static constexpr size_t kMaxPendingBytes = 16'777'216;
    // How much the reader asks the socket for at a time.
    static constexpr size_t kReadChunkBytes = 8192;

    enum class Status { ok, overflow };

    using LineHandler = std::function<void(std::string_view line)>;

    explicit LineFramer(size_t maxPendingBytes = kMaxPendingBytes)
        : maxPendingBytes_(maxPendingBytes) {}

    // Appends one chunk and hands out the complete lines. On overflow nothing of the chunk is
    // handed out and the connection must end; the framer is then spent.
    Status append(std::string_view chunk, const LineHandler& onLine,
                  const LineHandler& onMalformedLine = {});

    // Bytes held that do not yet form a complete line.
    size_t pendingBytes() const { return pending_.size() - consumed_; }

private:
    size_t maxPendingBytes_;
    std::string pending_;
    // Bytes at the front of pending_ already handed out as lines.
    size_t consumed_ = 0;
    // Offset, relative to consumed_, from which the next line-feed search starts.
    size_t searchFrom_ = 0;
};

}  // namespace qv
