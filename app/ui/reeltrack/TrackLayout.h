#pragma once

// The reel track's geometry, with no drawing and no Qt in it: the track items built from the
// loaded and the offline reels, the strip's pixel layout (a block proportional to its reel's
// duration but never narrower than 70 points; the time between reels squeezed into gap segments
// of at most `gapWidth`), the two mappings between session seconds and strip x, and the zoom
// search that fits the whole strip into a width.
//
// Strip x is in points from the left edge of the scrolling content; times are session seconds.
// Thread: any (values and pure functions); the track uses them on the main thread.

#include <optional>
#include <string>
#include <vector>

#include "app/link/SessionRecords.h"
#include "engine/Reel.h"

namespace qv::ui {

// One block of the track: a loaded reel, or an offline one (a session reel whose movie could not
// be opened, known by its path).
struct TrackItem {
    // Loaded: the reel's id as upper-case UUID text; offline: the movie's path.
    std::string id;
    // Loaded: the reel's name; offline: the last component of the path.
    std::string name;
    double startSeconds = 0;
    double durationSeconds = 0;
    // Absent for an offline reel.
    std::optional<Reel> reel;

    bool isOffline() const { return !reel.has_value(); }
};

// The loaded reels in the given order, then the offline ones in theirs, sorted stably by start:
// a loaded reel comes before an offline one with the same start.
std::vector<TrackItem> trackItems(const std::vector<Reel>& reels,
                                  const std::vector<SavedReelEntry>& offlineReels);

struct TrackLayout {
    static constexpr double kGapWidth = 28;
    static constexpr double kLeadingPadding = 8;
    static constexpr double kMinimumBlockWidth = 70;
    // A gap this short or shorter gets no segment.
    static constexpr double kGapThresholdSeconds = 0.001;
    static constexpr double kMinimumZoom = 0.05;
    static constexpr double kMaximumZoom = 60;
    static constexpr int kZoomHalvings = 24;

    // One laid-out span of the strip; segments are contiguous in x, left to right.
    struct Segment {
        double timelineStart = 0;
        double timelineEnd = 0;
        double pixelStart = 0;
        double pixelEnd = 0;
        std::optional<TrackItem> item;  // absent for a gap
    };

    struct Block {
        TrackItem item;
        double x = 0;
        double width = 0;
    };

    std::vector<TrackItem> items;
    double pixelsPerSecond = 0;
    double gapWidth = kGapWidth;
    double leadingPadding = kLeadingPadding;
    std::vector<Segment> segments;

    // Lays `items` (in track order) out at a zoom. Overlapping items are laid side by side.
    static TrackLayout make(std::vector<TrackItem> items, double pixelsPerSecond,
                            double gapWidth = kGapWidth, double leadingPadding = kLeadingPadding);

    // Strip x of a session time (the playhead): linear inside a segment, held at the strip's
    // ends outside them.
    double x(double forTimeline) const;
    // Session time under a strip x (the scrub): a boundary x belongs to the left segment; left
    // and right of the segments the time runs on at the zoom scale, never below 0.
    double timeline(double forX) const;
    // The segments that carry a reel, left to right.
    std::vector<Block> reelBlocks() const;
    // The padded strip: the last segment's end (or the padding) plus the padding.
    double contentWidth() const;
};

// The largest zoom in [0.05, 60] (to within the search's 24 halvings) at which the padded strip
// of `items` is no wider than `width`: the lower bound of the search. Nothing when there are no
// items or the width leaves no room inside the padding.
std::optional<double> fitZoom(const std::vector<TrackItem>& items, double width,
                              double gapWidth = TrackLayout::kGapWidth,
                              double leadingPadding = TrackLayout::kLeadingPadding);

}  // namespace qv::ui
