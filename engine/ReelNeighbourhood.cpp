/*
 * Picks reels and ids out of a reel list by index arithmetic, keeping no state and changing none
 * of its arguments. The list is taken to be in timeline order already; nothing here sorts or
 * checks it. Ids become indices through a linear search, on which both the neighbour lookup and
 * the choice of pipelines to close rest.
 */
#include "engine/ReelNeighbourhood.h"

#include <algorithm>
#include <limits>

namespace qv {
namespace {

constexpr double kDefaultFrameSeconds = 0.04;

std::optional<std::size_t> positionOf(const std::vector<Reel>& reels, const Uuid& id) {
    for (std::size_t i = 0; i < reels.size(); ++i) {
        if (reels[i].id == id) return i;
    }
    return std::nullopt;
}

}  // namespace

double reelFrameSeconds(const Reel& reel) {
    const double rate = reel.videoInfo.frameRate;
    // A zero, negative or NaN rate fails the test too, so the division never sees it.
    return rate > 1.0 ? 1.0 / rate : kDefaultFrameSeconds;
}

std::vector<Neighbor> neighborhood(const std::vector<Reel>& reels, const std::optional<Uuid>& id) {
    std::vector<Neighbor> result;
    if (!id) return result;
    const auto i = positionOf(reels, *id);
    if (!i) return result;
    if (*i >= 1) result.push_back({NeighborDirection::previous, reels[*i - 1]});
    if (*i + 1 < reels.size()) result.push_back({NeighborDirection::next, reels[*i + 1]});
    return result;
}

std::unordered_set<Uuid> neighborhoodIds(const std::vector<Reel>& reels,
                                         const std::optional<Uuid>& id) {
    std::unordered_set<Uuid> ids;
    for (const Neighbor& n : neighborhood(reels, id)) ids.insert(n.reel.id);
    // Added even when no reel has this id, so the set can hold an id absent from the list.
    if (id) ids.insert(*id);
    return ids;
}

std::optional<Reel> imminentReel(const std::vector<Reel>& reels, double pt) {
    for (const Reel& reel : reels) {
        // Written as a negation so that a NaN position or start is skipped as well. With a start
        // of 10 s at 25 fps, 9.97 passes both tests, while 10 itself does not.
        if (!(pt < reel.startSeconds)) continue;
        if (reel.startSeconds - reelFrameSeconds(reel) <= pt) return reel;
    }
    return std::nullopt;
}

std::vector<Uuid> parkedToClose(const std::vector<Uuid>& parked, const std::vector<Reel>& reels,
                                const std::optional<Uuid>& anchor, std::size_t cap) {
    // Also keeps the unsigned subtraction parked.size() - cap below from wrapping.
    if (parked.size() <= cap) return {};
    const std::size_t from = anchor ? positionOf(reels, *anchor).value_or(0) : 0;
    struct Ranked {
        Uuid id;
        std::size_t distance;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(parked.size());
    for (const Uuid& id : parked) {
        const auto at = positionOf(reels, id);
        // The indices are unsigned, so the smaller is taken from the larger. An id without a reel
        // gets the largest distance and sorts to the front.
        const std::size_t distance = !at           ? std::numeric_limits<std::size_t>::max()
                                     : *at >= from ? *at - from
                                                   : from - *at;
        ranked.push_back({id, distance});
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Ranked& a, const Ranked& b) { return a.distance > b.distance; });
    std::vector<Uuid> result;
    // With 18 parked and a cap of 16, the first two ranked are returned.
    for (std::size_t i = 0; i < parked.size() - cap; ++i) result.push_back(ranked[i].id);
    return result;
}

}  // namespace qv
