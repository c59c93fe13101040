/*
 * Holds a short queue of frames in publication order, which readers search from the newest end for
 * the one on show at a given host time. Readers get a handle of their own, so a frame stays valid
 * after it leaves the queue. Slots past the count hold empty handles, because removal moves
 * buffers out.
 */
#include "engine/PreviewFrameRelay.h"

#include <utility>

namespace qv {

void PreviewFrameRelay::publish(PixelBuffer buffer, uint64_t displayNs, uint64_t publishNs,
                                double mediaSeconds) {
    PixelBuffer dropped;  // released after the lock
    // Locals are destroyed in reverse order, so the lock declared second is released before the
    // dropped buffer, whose freeing may be slow.
    std::lock_guard lock(mutex_);
    if (count_ == kMaxEntries) {
        dropped = std::move(entries_[0].buffer);
        for (std::size_t i = 1; i < kMaxEntries; ++i) entries_[i - 1] = std::move(entries_[i]);
        --count_;
    }
    entries_[count_++] = Entry{std::move(buffer), displayNs, mediaSeconds, publishNs};
    lastPublishNs_ = publishNs;
}

std::optional<std::size_t> PreviewFrameRelay::indexShownAtLocked(uint64_t hostNs) const {
    // Display times 10, 20 and 30 asked at 25 give index 1. Among several matches the last
    // published wins, even if its display time is earlier.
    for (std::size_t i = count_; i > 0; --i) {
        if (entries_[i - 1].displayNs <= hostNs) return i - 1;
    }
    return std::nullopt;
}

PixelBuffer PreviewFrameRelay::latest(uint64_t hostNs) const {
    std::lock_guard lock(mutex_);
    const std::optional<std::size_t> index = indexShownAtLocked(hostNs);
    if (!index) return {};
    return entries_[*index].buffer;
}

std::optional<PreviewFrameRelay::Published> PreviewFrameRelay::latestWithMedia(
    uint64_t hostNs) const {
    std::lock_guard lock(mutex_);
    const std::optional<std::size_t> index = indexShownAtLocked(hostNs);
    if (!index) return std::nullopt;
    const Entry& entry = entries_[*index];
    return Published{entry.buffer, entry.mediaSeconds, entry.publishNs};
}

void PreviewFrameRelay::discardFuture(uint64_t hostNs) {
    std::array<PixelBuffer, kMaxEntries> dropped;  // released after the lock
    std::lock_guard lock(mutex_);
    std::size_t kept = 0;
    std::size_t droppedCount = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        if (entries_[i].displayNs > hostNs) {
            dropped[droppedCount++] = std::move(entries_[i].buffer);
        } else if (kept != i) {
            // Closes the gap in order: times 10, 40, 20 cut at 25 drop 40 and move 20 to slot 1.
            entries_[kept++] = std::move(entries_[i]);
        } else {
            ++kept;
        }
    }
    count_ = kept;
}

PixelBuffer PreviewFrameRelay::latestPublished() const {
    std::lock_guard lock(mutex_);
    if (count_ == 0) return {};
    return entries_[count_ - 1].buffer;
}

uint64_t PreviewFrameRelay::lastPublishHostNs() const {
    std::lock_guard lock(mutex_);
    // Discarding entries does not reset this time.
    return lastPublishNs_;
}

}  // namespace qv
