/*
 * Turns reels into a strip of pixel segments and converts between session seconds and strip x by
 * searching those segments. Items are sorted by start first, because the layout walk moves through
 * time from left to right. Building a layout and searching for a zoom share that one walk, so the
 * search measures the same widths that a layout gets. The conversions read the stored segments, so
 * a changed zoom or item list needs a new layout.
 */
#include "app/ui/reeltrack/TrackLayout.h"

#include <algorithm>
#include <filesystem>

namespace qv::ui {

namespace {

// Walks the layout rule over `items`, handing each segment to `onSegment`; answers the x where the
// last segment ends (the padding when there is none).
template <typename Emit>
double layOut(const std::vector<TrackItem>& items, double pps, double gapWidth,
              double leadingPadding, Emit&& onSegment) {
    // Time starts at 0, so a first reel that starts later gets a leading gap. With pps 10,
    // gapWidth 28 and padding 8, a reel at 5 s lasting 10 s gives a gap from x 8 to 36 (28, not
    // 50) and a block from 36 to 136.
    double t = 0;
    double x = leadingPadding;
    for (const TrackItem& item : items) {
        // Negative when the item starts before the previous one ends: no gap is emitted, and the
        // block still begins at the current x.
        const double gap = item.startSeconds - t;
        if (gap > TrackLayout::kGapThresholdSeconds) {
            const double g = std::min(pps * gap, gapWidth);
            onSegment(t, item.startSeconds, x, x + g, nullptr);
            x += g;
        }
        const double w = std::max(pps * item.durationSeconds, TrackLayout::kMinimumBlockWidth);
        onSegment(item.startSeconds, item.startSeconds + item.durationSeconds, x, x + w, &item);
        x += w;
        // The end of this item, not the greatest end so far.
        t = item.startSeconds + item.durationSeconds;
    }
    return x;
}

}  // namespace

std::vector<TrackItem> trackItems(const std::vector<Reel>& reels,
                                  const std::vector<SavedReelEntry>& offlineReels) {
    std::vector<TrackItem> items;
    items.reserve(reels.size() + offlineReels.size());
    for (const Reel& reel : reels)
        items.push_back({reel.id.text(), reel.name, reel.startSeconds, reel.durationSeconds(), reel});
    for (const SavedReelEntry& entry : offlineReels) {
        items.push_back({entry.path, std::filesystem::path(entry.path).filename().string(),
                         entry.startSeconds, entry.durationSeconds, std::nullopt});
    }
    std::stable_sort(items.begin(), items.end(), [](const TrackItem& a, const TrackItem& b) {
        return a.startSeconds < b.startSeconds;
    });
    return items;
}

TrackLayout TrackLayout::make(std::vector<TrackItem> items, double pixelsPerSecond,
                              double gapWidth, double leadingPadding) {
    TrackLayout layout;
    layout.pixelsPerSecond = pixelsPerSecond;
    layout.gapWidth = gapWidth;
    layout.leadingPadding = leadingPadding;
    layOut(items, pixelsPerSecond, gapWidth, leadingPadding,
           [&](double t0, double t1, double x0, double x1, const TrackItem* item) {
               layout.segments.push_back(
                   {t0, t1, x0, x1, item ? std::optional<TrackItem>(*item) : std::nullopt});
           });
    // Moved only after the walk, which reads `items`; each block segment holds its own copy of its
    // item.
    layout.items = std::move(items);
    return layout;
}

double TrackLayout::x(double t) const {
    for (const Segment& s : segments) {
        // Both ends are inclusive and the first match wins. Where items overlap, the earlier one
        // takes the shared time: with reels at 0–10 s and 5–15 s, 7 s maps into the first block
        // and 12 s into the second.
        if (s.timelineStart <= t && t <= s.timelineEnd) {
            // An item of zero duration still has a block of minimum width; this test avoids
            // dividing by zero and answers the block's left edge.
            if (s.timelineEnd > s.timelineStart) {
                return s.pixelStart + (t - s.timelineStart) / (s.timelineEnd - s.timelineStart) *
                                          (s.pixelEnd - s.pixelStart);
            }
            return s.pixelStart;
        }
    }
    if (segments.empty()) return leadingPadding;
    if (t < segments.front().timelineStart) return segments.front().pixelStart;
    if (t > segments.back().timelineEnd) return segments.back().pixelEnd;
    // Inside an uncovered gap of at most the threshold (two reels back to back): the end of the
    // segment before it, so the playhead does not flash to the strip's left end.
    const Segment* before = nullptr;
    for (const Segment& s : segments)
        if (s.timelineEnd < t) before = &s;
    return before ? before->pixelEnd : leadingPadding;
}

// Interpolates in the segment's own scale, because the minimum width and the squeezed gaps break
// the plain zoom ratio. A 3 s reel at 10 pixels per second is 70 wide, so 35 into it is 1.5 s, not
// 3.5 s.
double TrackLayout::timeline(double x) const {
    if (segments.empty()) return 0;
    for (const Segment& s : segments) {
        if (s.pixelStart <= x && x <= s.pixelEnd) {
            if (s.pixelEnd > s.pixelStart) {
                return s.timelineStart + (x - s.pixelStart) / (s.pixelEnd - s.pixelStart) *
                                             (s.timelineEnd - s.timelineStart);
            }
            return s.timelineStart;
        }
    }
    const Segment& first = segments.front();
    const Segment& last = segments.back();
    // Outside the segments there is no local scale, so the zoom is used; the division needs
    // pixelsPerSecond above 0.
    if (x < first.pixelStart)
        return std::max(0.0, first.timelineStart - (first.pixelStart - x) / pixelsPerSecond);
    return last.timelineEnd + (x - last.pixelEnd) / pixelsPerSecond;
}

std::vector<TrackLayout::Block> TrackLayout::reelBlocks() const {
    std::vector<Block> blocks;
    for (const Segment& s : segments)
        if (s.item) blocks.push_back({*s.item, s.pixelStart, s.pixelEnd - s.pixelStart});
    return blocks;
}

double TrackLayout::contentWidth() const {
    return (segments.empty() ? leadingPadding : segments.back().pixelEnd) + leadingPadding;
}

std::optional<double> fitZoom(const std::vector<TrackItem>& items, double width, double gapWidth,
                              double leadingPadding) {
    if (items.empty() || width <= 2 * leadingPadding) return std::nullopt;
    double lo = TrackLayout::kMinimumZoom;
    double hi = TrackLayout::kMaximumZoom;
    // Halving works because the strip never gets narrower as the zoom grows: each gap and each
    // block is a capped or floored multiple of it. After 24 rounds the remaining interval is about
    // 0.0000036 wide.
    for (int i = 0; i < TrackLayout::kZoomHalvings; ++i) {
        const double mid = (lo + hi) / 2;
        const double content =
            layOut(items, mid, gapWidth, leadingPadding, [](auto&&...) {}) + leadingPadding;
        if (content <= width)
            lo = mid;
        else
            hi = mid;
    }
    // Once raised, `lo` is a zoom that was measured to fit. If none of the tried zooms fits, as
    // with ten reels of at least 70 each in a width of 300, it is still the minimum zoom.
    return lo;
}

}  // namespace qv::ui
