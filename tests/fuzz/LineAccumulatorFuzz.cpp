// The client's output lines against a plain reference: whatever the pieces, the lines handed out
// are the stream's lines (the unterminated tail last), less those that are not UTF-8 or longer
// than the cap; the accumulator never holds more than the cap.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/learn/LineAccumulator.h"
#include "app/link/LineFramer.h"

namespace {

using qv::LineAccumulator;

// Small, so that inputs pass it.
constexpr size_t kLimit = 256;

bool kept(std::string_view line) { return line.size() <= kLimit && qv::isValidUtf8(line); }

std::vector<std::string> referenceLines(std::string_view stream) {
    std::vector<std::string> lines;
    size_t begin = 0;
    for (size_t lineFeed = stream.find('\n'); lineFeed != std::string_view::npos;
         lineFeed = stream.find('\n', begin)) {
        const std::string_view line = stream.substr(begin, lineFeed - begin);
        if (kept(line)) lines.emplace_back(line);
        begin = lineFeed + 1;
    }
    const std::string_view tail = stream.substr(begin);
    if (!tail.empty() && kept(tail)) lines.emplace_back(tail);
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the piece size, the rest is the stream.
    const size_t pieceBytes = 1 + data[0] % 64;
    const std::string stream(reinterpret_cast<const char*>(data) + 1, size - 1);

    LineAccumulator accumulator(kLimit);
    std::vector<std::string> lines;
    for (size_t fed = 0; fed < stream.size(); fed += pieceBytes) {
        for (std::string& line :
             accumulator.extractLines(std::string_view(stream).substr(fed, pieceBytes)))
            lines.push_back(std::move(line));
        if (accumulator.pendingBytes() > kLimit) __builtin_trap();
    }
    if (auto last = accumulator.finish()) lines.push_back(std::move(*last));
    if (lines != referenceLines(stream)) __builtin_trap();
    return 0;
}
