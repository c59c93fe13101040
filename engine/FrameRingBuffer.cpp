/*
 * Keeps a bounded run of decoded frames for lookup by time, with one mutex around every access.
 * Frames are stored as they arrive and never sorted, while lookups and pruning rely on ascending
 * times, so the caller must append in presentation order and flush before going back.
 */
#include "engine/FrameRingBuffer.h"

#include <algorithm>
#include <utility>

namespace qv {

FrameRingBuffer::FrameRingBuffer(int capacity) : capacity_(std::max(capacity, 2)) {
    // One extra slot, because append() adds the new frame before it drops the oldest.
    frames_.reserve(static_cast<std::size_t>(capacity_) + 1);
}

void FrameRingBuffer::append(DecodedFrame frame) {
    std::lock_guard lock(mutex_);
    frames_.push_back(std::move(frame));
    const auto capacity = static_cast<std::size_t>(capacity_);
    if (frames_.size() > capacity) {
        frames_.erase(frames_.begin(), frames_.begin() + (frames_.size() - capacity));
    }
}

void FrameRingBuffer::flush() {
    std::lock_guard lock(mutex_);
    frames_.clear();
}

// The caller holds mutex_. Finds the last frame due at t, or the first frame when t is earlier.
// The tolerance lets a time that rounding left just short of a frame still match it. With frames
// at 0, 0.04 and 0.08 and t = 0.05, the search takes 0.04, then rejects 0.08.
std::optional<DecodedFrame> FrameRingBuffer::frameLocked(double t) const {
    if (frames_.empty()) return std::nullopt;
    if (t <= frames_.front().timeSeconds()) return frames_.front();
    const double due = t + kLookupToleranceSeconds;
    std::ptrdiff_t lo = 0;
    std::ptrdiff_t hi = static_cast<std::ptrdiff_t>(frames_.size()) - 1;
    std::ptrdiff_t best = 0;
    while (lo <= hi) {
        const std::ptrdiff_t mid = lo + (hi - lo) / 2;
        if (frames_[static_cast<std::size_t>(mid)].timeSeconds() <= due) {
            best = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return frames_[static_cast<std::size_t>(best)];
}

std::optional<DecodedFrame> FrameRingBuffer::frame(double mediaSeconds) const {
    std::lock_guard lock(mutex_);
    return frameLocked(mediaSeconds);
}

// One lock covers both answers, so no append or flush can fall between them.
FrameRingBuffer::FrameAndLatest FrameRingBuffer::frameAndLatest(double mediaSeconds) const {
    std::lock_guard lock(mutex_);
    FrameAndLatest result{frameLocked(mediaSeconds), std::nullopt};
    if (!frames_.empty()) result.latestSeconds = frames_.back().timeSeconds();
    return result;
}

void FrameRingBuffer::pruneBefore(double playheadSeconds, double keepMarginSeconds) {
    std::lock_guard lock(mutex_);
    if (frames_.size() < 2) return;
    const double cut = playheadSeconds - keepMarginSeconds;
    // The last frame at or before the cut stays, since it is still the one showing then. Times 1,
    // 2, 3, 4 with a cut of 2.5 stop at i = 2 and lose only the first.
    std::size_t i = 1;
    while (i < frames_.size() && frames_[i].timeSeconds() <= cut) ++i;
    frames_.erase(frames_.begin(), frames_.begin() + static_cast<std::ptrdiff_t>(i - 1));
}

std::optional<double> FrameRingBuffer::earliestSeconds() const {
    std::lock_guard lock(mutex_);
    if (frames_.empty()) return std::nullopt;
    return frames_.front().timeSeconds();
}

std::optional<double> FrameRingBuffer::latestSeconds() const {
    std::lock_guard lock(mutex_);
    if (frames_.empty()) return std::nullopt;
    return frames_.back().timeSeconds();
}

int FrameRingBuffer::count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(frames_.size());
}

}  // namespace qv
