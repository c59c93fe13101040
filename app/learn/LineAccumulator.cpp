/*
 * Keeps an unfinished line between calls in one of two states: its bytes are in buffer_, or it is
 * over the limit and only its length is counted. extractLines moves between the two as pieces
 * arrive, and finish closes whichever is current, so it belongs after the last piece.
 */
#include "app/learn/LineAccumulator.h"

#include "app/link/LineFramer.h"
#include "engine/base/DiagnosticLogs.h"

namespace qv {

void LineAccumulator::take(std::string_view line, std::vector<std::string>& lines) {
    // Validity is tested on whole lines only, since a piece may end in the middle of a character.
    if (isValidUtf8(line)) lines.emplace_back(line);
}

void LineAccumulator::noteLongLineDropped() {
    ++droppedLongLines_;
    DiagnosticLog::mark("BOUNCE : ligne du client de " + std::to_string(skippedBytes_) +
                       " octets ignorée (plus de " + std::to_string(maxLineBytes_) + " octets)");
    skippingLongLine_ = false;
    skippedBytes_ = 0;
}

std::vector<std::string> LineAccumulator::extractLines(std::string_view bytes) {
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        const size_t lineFeed = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, lineFeed);
        if (skippingLongLine_) {
            skippedBytes_ += piece.size();
        } else if (buffer_.size() + piece.size() > maxLineBytes_) {
            // The test comes before the append, so buffer_ never exceeds the limit. With a limit
            // of 10, 6 bytes held and 5 arriving start a skip with 11 counted, while 6 and 4 are
            // kept.
            skippingLongLine_ = true;
            skippedBytes_ = buffer_.size() + piece.size();
            buffer_.clear();
            // clear() alone would keep the capacity.
            buffer_.shrink_to_fit();
        } else if (lineFeed != std::string_view::npos && buffer_.empty()) {
            take(piece, lines);  // the common case: a whole line within one piece, no copy
        } else {
            buffer_.append(piece);
            if (lineFeed != std::string_view::npos) {
                take(buffer_, lines);
                buffer_.clear();
            }
        }
        if (lineFeed == std::string_view::npos) break;
        // Also reached when the skip began in this same piece.
        if (skippingLongLine_) noteLongLineDropped();
        bytes.remove_prefix(lineFeed + 1);
    }
    return lines;
}

std::optional<std::string> LineAccumulator::finish() {
    if (skippingLongLine_) noteLongLineDropped();
    std::optional<std::string> last;
    if (!buffer_.empty() && isValidUtf8(buffer_)) last = buffer_;
    buffer_.clear();
    return last;
}

}  // namespace qv
