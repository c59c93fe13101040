#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/HostClock.h"

class DLOutput;

namespace qv {

class ReelRouterPort;

// What the card frame provider works with, one per started output: the router that renders card
// frames (held strongly for as long as the card may render), the lead to ask for, the copy of the
// last rendered frame and the fill statistics.
// Thread: created on the main thread before it is installed, used only by the provider on the
// card's callback thread (under the output's mutex), released on the teardown queue after the
// output is stopped; so its fields need no lock of their own.
class DeckLinkRouterContext {
public:
    DeckLinkRouterContext(std::shared_ptr<ReelRouterPort> router, DLOutput* output, float fps,
                          double extraOffsetMs, const HostClock& clock);

    // The card layer's provider: renders into the card frame, or re-sends the held frame.
    static void provide(void* context, void* bytes, int32_t width, int32_t height,
                        int32_t rowBytes);

    // The measured card lead in nanoseconds, or one frame until the card has measured it.
    uint64_t currentLeadNs() const;

private:
    void fill(uint8_t* bytes, int32_t width, int32_t height, int32_t rowBytes);
    void noteFill(bool rendered, bool held, uint64_t hostNs);

    // Immutable after construction.
    const std::shared_ptr<ReelRouterPort> router_;
    DLOutput* const output_;
    const uint64_t fallbackLeadNs_;
    const double frameDurationNs_;
    const double offsetSeconds_;
    const HostClock& clock_;

    // Provider thread only.
    int64_t fillCount_ = 0, heldFillCount_ = 0, emptyFillCount_ = 0;
    uint64_t windowStartNs_ = 0;
    std::unique_ptr<uint8_t[]> holdBuffer_;
    int64_t holdCapacity_ = 0;
    int64_t holdRowBytes_ = 0, holdWidth_ = 0, holdHeight_ = 0;
    bool hasHeldFrame_ = false;
};

}  // namespace qv
