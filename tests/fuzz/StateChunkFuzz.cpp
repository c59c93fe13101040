// Any bytes a host hands back as the plug-in's saved state: the reader must neither crash nor
// read out of bounds, an unreadable chunk must come back byte for byte, what a readable chunk
// loads must save to a chunk that loads and saves to the same bytes again, and its replay to the
// application must write only lines the application can read.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugin/core/SessionState.h"
#include "plugin/core/StateChunk.h"
#include "tests/fuzz/ReplayCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using quorvelle::SessionState;
    using quorvelle::statechunk::Header;

    SessionState state;
    quorvelle::fuzz::Conversation conversation(state);
    const auto outcome = state.load(data, size);
    conversation.conversation.chunkLoaded(outcome);
    const std::vector<uint8_t> saved = state.save();
    if (outcome.header != Header::readable && outcome.header != Header::empty) {
        if (saved != std::vector<uint8_t>(data, data + size)) __builtin_trap();
        return 0;
    }
    quorvelle::fuzz::replayAndCheck(conversation);

    SessionState again;
    again.load(saved.data(), saved.size());
    if (again.save() != saved) __builtin_trap();
    return 0;
}
