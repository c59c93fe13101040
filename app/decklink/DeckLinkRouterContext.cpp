/*
 * Fills each card frame by having the router render straight into the card's buffer. A successful
 * picture is also copied aside, and that copy is sent again when a later render fails. The card
 * layer enters through provide, which passes to fill; fill reports each outcome to noteFill for
 * the statistics.
 */
#include "app/decklink/DeckLinkRouterContext.h"

#include <cstring>
#include <new>
#include <string>

#include "app/decklink/DeckLinkOutput.h"
#include "engine/ReelRouterPort.h"
#include "engine/ScrubDiagLog.h"
#include "engine/base/Checked.h"

namespace qv {

// At 25 fps a frame lasts 40,000,000 ns, which is also the fallback lead.
DeckLinkRouterContext::DeckLinkRouterContext(std::shared_ptr<ReelRouterPort> router,
                                             DLOutput* output, float fps, double extraOffsetMs,
                                             const HostClock& clock)
    : router_(std::move(router)),
      output_(output),
      fallbackLeadNs_(checkedInteger<uint64_t>(1e9 / double(fps)).value_or(0)),
      frameDurationNs_(1e9 / double(fps)),
      offsetSeconds_(extraOffsetMs / 1000.0),
      clock_(clock) {}

// The measured lead is in frames and negative while unknown. At 25 fps, 2.5 frames give
// 100,000,000 ns.
uint64_t DeckLinkRouterContext::currentLeadNs() const {
    const double measured = dl_output_measured_lead(output_);
    if (measured < 0) return fallbackLeadNs_;
    return checkedInteger<uint64_t>(measured * frameDurationNs_).value_or(0);
}

void DeckLinkRouterContext::provide(void* context, void* bytes, int32_t width, int32_t height,
                                    int32_t rowBytes) {
    if (!context || !bytes) return;
    static_cast<DeckLinkRouterContext*>(context)->fill(static_cast<uint8_t*>(bytes), width, height,
                                                       rowBytes);
}

void DeckLinkRouterContext::fill(uint8_t* bytes, int32_t width, int32_t height, int32_t rowBytes) {
    // Read once, so the render and the statistics use the same instant.
    const uint64_t hostNs = uint64_t(clock_.nowNs());
    const bool rendered =
        router_->render(bytes, width, height, rowBytes, hostNs, currentLeadNs(), offsetSeconds_);
    const int64_t size = int64_t(rowBytes) * int64_t(height);
    bool held = false;
    if (rendered && size > 0) {
        // The buffer only grows; smaller frames reuse it. If allocation fails, the capacity
        // returns to 0 and the next rendered frame tries again.
        if (holdCapacity_ < size) {
            holdBuffer_.reset(new (std::nothrow) uint8_t[size_t(size)]);
            holdCapacity_ = holdBuffer_ ? size : 0;
        }
        if (holdBuffer_) {
            std::memcpy(holdBuffer_.get(), bytes, size_t(size));
            holdRowBytes_ = rowBytes;
            holdWidth_ = width;
            holdHeight_ = height;
            hasHeldFrame_ = true;
        }
    } else if (!rendered && hasHeldFrame_ && holdBuffer_ && holdRowBytes_ == rowBytes &&
               holdWidth_ == width && holdHeight_ == height) {
        // Equal row bytes and height make size the held size, so the copy stays within the buffer.
        // With no match, the frame keeps what the router left.
        std::memcpy(bytes, holdBuffer_.get(), size_t(size));
        held = true;
    }
    noteFill(rendered, held, hostNs);
}

void DeckLinkRouterContext::noteFill(bool rendered, bool held, uint64_t hostNs) {
    if (!ScrubDiagLog::isEnabled()) return;
    if (windowStartNs_ == 0) windowStartNs_ = hostNs;
    fillCount_++;
    if (!rendered) (held ? heldFillCount_ : emptyFillCount_)++;
    // Counts accumulate until a fill arrives at least one second after the window began; that fill
    // is included.
    if (hostNs - windowStartNs_ < uint64_t(kNsPerSecond)) return;
    if (heldFillCount_ > 0 || emptyFillCount_ > 0) {
        ScrubDiagLog::log("CARTE fills=" + std::to_string(fillCount_) +
                          "/s dont RETENUES=" + std::to_string(heldFillCount_) +
                          " À VIDE=" + std::to_string(emptyFillCount_) +
                          " (à vide = frame du pool périmée, non retenable)");
    } else {
        ScrubDiagLog::log("CARTE fills=" + std::to_string(fillCount_) + "/s, tous rendus");
    }
    fillCount_ = heldFillCount_ = emptyFillCount_ = 0;
    windowStartNs_ = hostNs;
}

}  // namespace qv
