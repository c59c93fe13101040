// The plug-in's readers of the application's lines: message handling (with the session data it
// stores), the saved reels and the JSON text functions, on arbitrary text. Lines are split at line
// feeds like the link client does, so one input is a short conversation. Nothing may crash or
// be undefined, the stored data stays within the limits, and what is replayed and saved reads
// back.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/core/JsonText.h"
#include "plugin/core/SegmentLimits.h"
#include "plugin/core/SessionState.h"
#include "tests/fuzz/ReplayCheck.h"

namespace {

using namespace quorvelle;

void checkTextFunctions(std::string_view line) {
    for (const std::string_view key : {"type", "samples", "reels", "x", "band", "path"}) {
        (void)jsonExtractString(line, key);
        (void)jsonExtractBool(line, key, false);
        if (!std::isfinite(jsonExtractNumber(line, key, 0.0))) __builtin_trap();
        for (const float value : jsonExtractFloatArray(line, key)) {
            if (!std::isfinite(value)) __builtin_trap();
        }
    }
    const auto reels = parseSavedReels(line);
    if (reels.size() > limits::kMaxReels) __builtin_trap();
    for (const SavedReel& reel : reels) {
        if (reel.path.empty() || !std::isfinite(reel.startSeconds) ||
            !std::isfinite(reel.durationSeconds)) {
            __builtin_trap();
        }
    }
    // What is escaped reads back as it was (made valid UTF-8, up to a zero byte).
    const std::string text(line);
    std::string expected = toValidUtf8(text);
    expected.resize(std::min(expected.size(), expected.find('\0')));
    const std::string back = jsonExtractString("{\"k\":\"" + jsonEscape(text) + "\"}", "k");
    if (back != expected || !isValidUtf8(back)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    SessionState state;
    fuzz::Conversation conversation(state);

    size_t start = 0;
    while (start < input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        const std::string line(input.substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;
        checkTextFunctions(line);
        conversation.conversation.handleMessage(line);
    }

    const SessionData held = state.withData([](const SessionData& d) { return d; });
    size_t pieces = 0;
    for (const WaveformSegment& segment : held.segments) {
        if (segment.samples.empty() || segment.samples.size() > limits::kMaxSegmentSamples) {
            __builtin_trap();
        }
        for (const float value : segment.samples) {
            if (!std::isfinite(value)) __builtin_trap();
        }
        pieces += limits::pieceOffsets(segment.samples).size();
    }
    if (pieces > limits::kMaxSegments || held.savedReels.size() > limits::kMaxReels) {
        __builtin_trap();
    }
    fuzz::replayAndCheck(conversation);

    // What the messages stored saves and loads back unchanged.
    const std::vector<uint8_t> saved = state.save();
    SessionState again;
    again.load(saved.data(), saved.size());
    if (!state.holdsRawState() && again.save() != saved) __builtin_trap();
    return 0;
}
