#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Cuts the scripting client's standard output, which arrives in pieces of any size, into text
// lines. Only the line feed ends a line: a carriage return before it stays, and two line feeds
// in a row give an empty line. A line that is not valid UTF-8 is dropped without notice.
//
// The unterminated rest of the stream is a line too: finish() hands it out at the end of the
// stream, so the client's last words are never lost. A line longer than kMaxLineBytes is dropped
// and logged rather than held, so a client that never ends its line cannot fill the memory.
//
// Thread: one instance per run, used from one queue only (the pipe's reading end); no lock.
class LineAccumulator {
public:
    // The longest line kept, line feed excluded.
    static constexpr size_t kMaxLineBytes = size_t{1} << 20;

    explicit LineAccumulator(size_t maxLineBytes = kMaxLineBytes) : maxLineBytes_(maxLineBytes) {}

    // Appends `bytes` and returns the complete lines now available, in order (possibly none).
    std::vector<std::string> extractLines(std::string_view bytes);

    // End of stream: the bytes after the last line feed as the last line, when there are any
    // and they are valid UTF-8. The accumulator is then empty and may be fed again.
    std::optional<std::string> finish();

    // Bytes held that do not yet form a complete line.
    size_t pendingBytes() const { return buffer_.size(); }
    // How many over-long lines were dropped so far.
    size_t droppedLongLines() const { return droppedLongLines_; }

private:
    // Takes the line `line` out: appends it to `lines` when it is valid UTF-8.
    static void take(std::string_view line, std::vector<std::string>& lines);
    void noteLongLineDropped();

    const size_t maxLineBytes_;
    std::string buffer_;
    // True while the bytes of an over-long line are being skipped up to its line feed.
    bool skippingLongLine_ = false;
    // Bytes of the line being skipped, for the log.
    size_t skippedBytes_ = 0;
    size_t droppedLongLines_ = 0;
};

}  // namespace qv
