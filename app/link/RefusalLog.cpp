/*
 * Limits how often one peer's refusals reach the log. refusal() keeps, per peer, the time of its
 * last written line and a count held back since, and returns text or nothing.
 */
#include "app/link/RefusalLog.h"

namespace qv {

std::optional<std::string> RefusalLog::refusal(int64_t peer, int64_t nowNs,
                                               const std::string& line) {
    std::lock_guard lock(mutex_);
    auto found = peers_.find(peer);
    if (found == peers_.end()) {
        if (peers_.size() >= kMaxPeers) forgetQuietPeers(nowNs);
        // Still full of peers refused within the minute: this one is written every time.
        if (peers_.size() >= kMaxPeers) return line;
        peers_.emplace(peer, Peer{nowNs, 0});
        return line;
    }
    Peer& known = found->second;
    // With a line written at 0 s, refusals at 20 s and 40 s return nothing, and one at 60 s
    // carries a count of 2.
    if (nowNs - known.lastLineNs < kIntervalNs) {
        ++known.unwritten;
        return std::nullopt;
    }
    const uint64_t unwritten = known.unwritten;
    known = Peer{nowNs, 0};
    if (unwritten == 0) return line;
    return line + " (et " + std::to_string(unwritten) +
           " autres refus de ce pair depuis la ligne précédente)";
}

// Takes no lock itself: the caller must already hold mutex_.
void RefusalLog::forgetQuietPeers(int64_t nowNs) {
    std::erase_if(peers_, [nowNs](const auto& entry) {
        return nowNs - entry.second.lastLineNs >= kIntervalNs;
    });
}

}  // namespace qv
