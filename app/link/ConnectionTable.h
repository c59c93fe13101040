#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// The server's record of its plug-in connections and the master rule: which connection's
// positions the application follows.
// Thread: any; the caller serialises every call (the server holds its fdLock).
class ConnectionTable {
public:
    // A master whose reports have not changed for longer than this may be taken over.
    static constexpr int64_t kMasterStaleNs = 1'500'000'000;

    struct Entry {
        std::optional<double> lastPosTime;
        std::optional<bool> lastPosPlaying;
        int64_t lastAdvanceNs = 0;
        int64_t connectedAtNs = 0;
        std::optional<std::string> track;
        pid_t peerPid = 0;
        // Host time of the last line received (the accept time before the first).
        int64_t lastLineNs = 0;
        // Chosen to make room for a new connection; its reader is ending it.
        bool givingWay = false;
    };

    // Records an accepted connection; the first one into an empty table becomes the master.
    void add(int fd, int64_t nowNs, pid_t peerPid);

    struct Removal {
        bool removed = false;
        pid_t peerPid = 0;
        size_t remaining = 0;
    };
    // Forgets a connection. When it was the master, the remaining connection whose reports
    // advanced last takes over (the lowest descriptor among equals).
    Removal remove(int fd);

    struct MasterAnswer {
        bool isMaster = false;
        // Set when this report took the master role over from that descriptor.
        std::optional<int> tookOverFrom;
    };
    // Records a position report (time absent when the report had none) and answers whether the
    // connection is the master, taking over from a master whose reports stood still too long.
    MasterAnswer noteAndKeepIfMaster(int fd, std::optional<double> time, bool playing,
                                     int64_t nowNs);

    // Records the track of a "hello" (absent clears it). Answers the connection's accept time, or
    // nothing when the connection is not recorded.
    std::optional<int64_t> setTrack(int fd, std::optional<std::string> track);
    std::optional<std::string> trackOf(int fd) const;
    // A line came in on the connection.
    void noteLine(int fd, int64_t nowNs);
    // The connection that has sent nothing for the longest time, at least `silentNs`, now marked
    // as giving way (it no longer counts toward the cap); nothing when every one spoke since.
    std::optional<int> takeLongestSilent(int64_t nowNs, int64_t silentNs);
    // Connections not giving way.
    size_t countingSize() const;
    std::optional<pid_t> peerPidOf(int fd) const;

    bool isMaster(int fd) const { return fd >= 0 && fd == masterFd_; }
    int masterFd() const { return masterFd_; }
    size_t size() const { return entries_.size(); }
    bool contains(int fd) const { return entries_.count(fd) != 0; }

    // Empties the table (the server stops) and answers the descriptors it held.
    std::vector<int> takeAll();

private:
    std::map<int, Entry> entries_;
    int masterFd_ = -1;
};

}  // namespace qv
