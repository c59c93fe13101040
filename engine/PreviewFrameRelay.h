#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

#include "engine/PixelBuffer.h"

namespace qv {

// The newest card frames an output pipeline has composed, each stamped with the host time at
// which the card shows it, so a preview can show the picture that is on air at its own
// presentation time without composing it again.
//
// Thread: any. The card thread publishes, preview queues read, the main thread discards; each
// operation holds the relay's lock only for its own work and allocates nothing.
class PreviewFrameRelay {
public:
    static constexpr std::size_t kMaxEntries = 4;

    struct Published {
        PixelBuffer buffer;
        double mediaSeconds = 0.0;
        uint64_t publishNs = 0;
    };

    // Appends a frame; only the newest four are kept.
    void publish(PixelBuffer buffer, uint64_t displayNs, uint64_t publishNs, double mediaSeconds);

    // The newest entry shown at or before hostNs; empty when none is.
    PixelBuffer latest(uint64_t hostNs) const;
    std::optional<Published> latestWithMedia(uint64_t hostNs) const;

    // Removes every entry shown after hostNs (entries shown exactly at hostNs stay).
    void discardFuture(uint64_t hostNs);

    // The newest entry's buffer, whatever its display time; empty when there is none.
    PixelBuffer latestPublished() const;
    // Host time of the last publication; 0 before the first.
    uint64_t lastPublishHostNs() const;

private:
    struct Entry {
        PixelBuffer buffer;
        uint64_t displayNs = 0;
        double mediaSeconds = 0.0;
        uint64_t publishNs = 0;
    };

    // Requires mutex_. Index of the newest entry shown at or before hostNs.
    std::optional<std::size_t> indexShownAtLocked(uint64_t hostNs) const;

    mutable std::mutex mutex_;
    // guarded by mutex_
    std::array<Entry, kMaxEntries> entries_;  // oldest first; the first count_ are in use
    std::size_t count_ = 0;
    uint64_t lastPublishNs_ = 0;
};

}  // namespace qv
