#pragma once

// Keeps the refusals of one peer to a line a minute in the synchronisation log. A plug-in that is
// refused (not an allowed host, a full table) comes back again and again; the first refusal of a
// peer is written at once, the ones that follow within a minute of that line are only counted,
// and the first one after the minute is written with the count of those not written since.
// Peers are told apart by their process id (-1 when it could not be read).
// Thread: any (locks inside).

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace qv {

class RefusalLog {
public:
    static constexpr int64_t kIntervalNs = 60'000'000'000;
    // Peers remembered at most; past it, peers whose minute is over are forgotten first.
    static constexpr size_t kMaxPeers = 1024;

    // The text to write for this refusal of `peer` at `nowNs`, or nothing to write now.
    std::optional<std::string> refusal(int64_t peer, int64_t nowNs, const std::string& line);

private:
    struct Peer {
        int64_t lastLineNs = 0;
        uint64_t unwritten = 0;
    };
    void forgetQuietPeers(int64_t nowNs);

    std::mutex mutex_;
    std::unordered_map<int64_t, Peer> peers_;  // guarded by mutex_
};

}  // namespace qv
