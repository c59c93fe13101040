#pragma once

#include <cstddef>
#include <optional>
#include <unordered_set>
#include <vector>

#include "engine/Reel.h"
#include "engine/Uuid.h"

namespace qv {

// Which reels the router keeps decoding around the active one, which one it primes before it
// starts, and which parked pipelines it closes: rules over the reels in timeline order.
// Thread: any (functions of their arguments).

// The side of the active reel on which a neighbour lies.
enum class NeighborDirection { previous, next };

struct Neighbor {
    NeighborDirection direction = NeighborDirection::next;
    Reel reel;
};

// At most this many pipelines stay parked after a parking pass.
inline constexpr std::size_t kMaxParkedPipelines = 16;

// One frame of a reel: 1 / its frame rate when that is above 1, else 0.04 s.
double reelFrameSeconds(const Reel& reel);

// The reels just before and just after the reel with this id, previous first; empty when no id
// is given or no reel has it.
std::vector<Neighbor> neighborhood(const std::vector<Reel>& reels, const std::optional<Uuid>& id);

// The ids of the neighbourhood plus the given id itself: the window that keeps decoding.
std::unordered_set<Uuid> neighborhoodIds(const std::vector<Reel>& reels,
                                         const std::optional<Uuid>& id);

// The first reel, in timeline order, that starts after pt but within one of its own frames of
// it; nothing when none does.
std::optional<Reel> imminentReel(const std::vector<Reel>& reels, double pt);

// The parked pipelines to close so that at most `cap` stay: those farthest (in timeline order)
// from the anchor reel (the active one), a reel no longer on the timeline first. `parked` is in
// the table's order, which breaks ties; without an anchor, or one not on the timeline, distances
// count from the first reel.
std::vector<Uuid> parkedToClose(const std::vector<Uuid>& parked, const std::vector<Reel>& reels,
                                const std::optional<Uuid>& anchor,
                                std::size_t cap = kMaxParkedPipelines);

}  // namespace qv
