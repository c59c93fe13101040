/*
 * Keeps one entry per connected descriptor and elects the master, the single connection whose
 * positions count. The role passes on in two ways: remove() hands it to the most recently
 * advancing connection when the master leaves, and noteAndKeepIfMaster() gives it to a moving
 * connection when the master has stood still too long. masterFd_ is either -1 or a key of
 * entries_, so each method that drops entries also settles the role. Times come from the caller,
 * and all of them must be from the same clock.
 */
#include "app/link/ConnectionTable.h"

namespace qv {

void ConnectionTable::add(int fd, int64_t nowNs, pid_t peerPid) {
    Entry entry;
    // Counting the accept as an advance gives a new master the full kMasterStaleNs before another
    // connection may take over.
    entry.lastAdvanceNs = nowNs;
    entry.connectedAtNs = nowNs;
    entry.peerPid = peerPid;
    entry.lastLineNs = nowNs;
    entries_[fd] = std::move(entry);
    if (masterFd_ < 0) masterFd_ = fd;
}

ConnectionTable::Removal ConnectionTable::remove(int fd) {
    Removal removal;
    const auto it = entries_.find(fd);
    if (it != entries_.end()) {
        removal.removed = true;
        removal.peerPid = it->second.peerPid;
        entries_.erase(it);
    }
    if (masterFd_ == fd) {
        masterFd_ = -1;
        int64_t latest = 0;
        for (const auto& [candidate, entry] : entries_) {
            // The first candidate is taken whatever its time; after that only a strictly later
            // advance wins, and the map's ascending order leaves the lowest descriptor among
            // equals.
            if (masterFd_ < 0 || entry.lastAdvanceNs > latest) {
                masterFd_ = candidate;
                latest = entry.lastAdvanceNs;
            }
        }
    }
    removal.remaining = entries_.size();
    return removal;
}

ConnectionTable::MasterAnswer ConnectionTable::noteAndKeepIfMaster(int fd,
                                                                   std::optional<double> time,
                                                                   bool playing, int64_t nowNs) {
    MasterAnswer answer;
    const auto it = entries_.find(fd);
    if (it == entries_.end()) return answer;
    Entry& entry = it->second;
    // The first report counts as an advance, because lastPosPlaying is still absent. Two reports
    // without a time and with the same play state count as standing.
    const bool standing = time == entry.lastPosTime && entry.lastPosPlaying.has_value() &&
                          *entry.lastPosPlaying == playing;
    const bool advanced = !standing;
    entry.lastPosTime = time;
    entry.lastPosPlaying = playing;
    if (advanced) entry.lastAdvanceNs = nowNs;

    if (fd == masterFd_) {
        answer.isMaster = true;
        return answer;
    }
    // Only a report that itself changed something may claim the role, so two idle connections do
    // not pass it back and forth.
    if (advanced) {
        const auto master = entries_.find(masterFd_);
        // The comparison is strict: a master still for exactly 1.5 s keeps the role, one still for
        // 1.6 s loses it.
        if (master != entries_.end() && nowNs - master->second.lastAdvanceNs > kMasterStaleNs) {
            answer.tookOverFrom = masterFd_;
            masterFd_ = fd;
            answer.isMaster = true;
        }
    }
    return answer;
}

std::optional<int64_t> ConnectionTable::setTrack(int fd, std::optional<std::string> track) {
    const auto it = entries_.find(fd);
    if (it == entries_.end()) return std::nullopt;
    it->second.track = std::move(track);
    return it->second.connectedAtNs;
}

std::optional<std::string> ConnectionTable::trackOf(int fd) const {
    const auto it = entries_.find(fd);
    if (it == entries_.end()) return std::nullopt;
    return it->second.track;
}

void ConnectionTable::noteLine(int fd, int64_t nowNs) {
    const auto it = entries_.find(fd);
    if (it != entries_.end()) it->second.lastLineNs = nowNs;
}

std::optional<int> ConnectionTable::takeLongestSilent(int64_t nowNs, int64_t silentNs) {
    Entry* chosen = nullptr;
    int chosenFd = -1;
    for (auto& [fd, entry] : entries_) {
        // Skipping entries already giving way makes each call pick a different connection, so one
        // slow to end is not chosen twice.
        if (entry.givingWay || nowNs - entry.lastLineNs < silentNs) continue;
        if (chosen == nullptr || entry.lastLineNs < chosen->lastLineNs) {
            chosen = &entry;
            chosenFd = fd;
        }
    }
    if (chosen == nullptr) return std::nullopt;
    chosen->givingWay = true;
    return chosenFd;
}

size_t ConnectionTable::countingSize() const {
    size_t count = 0;
    for (const auto& [fd, entry] : entries_) count += entry.givingWay ? 0 : 1;
    return count;
}

std::optional<pid_t> ConnectionTable::peerPidOf(int fd) const {
    const auto it = entries_.find(fd);
    if (it == entries_.end()) return std::nullopt;
    return it->second.peerPid;
}

// Once the entries are gone, remove() answers removed = false for these descriptors, which tells a
// reader that the caller of takeAll() now closes them.
std::vector<int> ConnectionTable::takeAll() {
    std::vector<int> fds;
    fds.reserve(entries_.size());
    for (const auto& [fd, entry] : entries_) fds.push_back(fd);
    entries_.clear();
    masterFd_ = -1;
    return fds;
}

}  // namespace qv
