// The line framer against a plain reference: whatever the chunking, the lines handed out are the
// input's complete, non-empty, well-formed lines, until the pending limit ends the stream.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/link/LineFramer.h"

namespace {

// Small, so that inputs reach the limit.
constexpr size_t kLimit = 256;

std::vector<std::string> referenceLines(std::string_view stream) {
    std::vector<std::string> lines;
    size_t begin = 0;
    for (size_t lineFeed = stream.find('\n'); lineFeed != std::string_view::npos;
         lineFeed = stream.find('\n', begin)) {
        const std::string_view line = stream.substr(begin, lineFeed - begin);
        if (!line.empty() && qv::isValidUtf8(line)) lines.emplace_back(line);
        begin = lineFeed + 1;
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the chunk size, the rest is the stream.
    const size_t chunkBytes = 1 + data[0] % 64;
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);

    qv::LineFramer framer(kLimit);
    std::vector<std::string> lines;
    size_t fed = 0;
    bool overflowed = false;
    while (fed < stream.size()) {
        const std::string_view chunk = stream.substr(fed, chunkBytes);
        const auto status =
            framer.append(chunk, [&](std::string_view line) { lines.emplace_back(line); });
        fed += chunk.size();
        if (status == qv::LineFramer::Status::overflow) {
            overflowed = true;
            break;
        }
        if (framer.pendingBytes() > kLimit) __builtin_trap();
    }
    for (const std::string& line : lines) {
        if (line.empty() || line.find('\n') != std::string::npos || !qv::isValidUtf8(line)) {
            __builtin_trap();
        }
    }
    // Without an overflow every line of the stream came out, in order; with one, a prefix did.
    const auto expected = referenceLines(stream.substr(0, fed));
    if (!overflowed && lines != expected) __builtin_trap();
    if (lines.size() > expected.size()) __builtin_trap();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != expected[i]) __builtin_trap();
    }
    return 0;
}
