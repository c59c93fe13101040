#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Who may connect to the plug-in socket. A peer must always run as our user; on top of that, when
// the allow-list names host executables, the peer's executable must be one of them.
// `allowUnverifiedPeers` lifts only the allow-list, never the user check.
struct PeerPolicy {
    bool allowUnverifiedPeers = false;
    std::vector<std::string> allowedExecutables;

    // Setting keys: a boolean, and a list of executable paths separated by ':' (empty: any host).
    static constexpr std::string_view kAllowUnverifiedKey = "ipcAllowUnverifiedPeers";
    static constexpr std::string_view kAllowedExecutablesKey = "ipcAllowedHostExecutables";

    static std::vector<std::string> parseAllowList(std::string_view text);
};

// An owned pidfd; -1 holds none.
class Pidfd {
public:
    Pidfd() = default;
    explicit Pidfd(int fd) : fd_(fd) {}
    ~Pidfd();
    Pidfd(Pidfd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Pidfd& operator=(Pidfd&& other) noexcept;
    Pidfd(const Pidfd&) = delete;
    Pidfd& operator=(const Pidfd&) = delete;
    int get() const { return fd_; }

private:
    int fd_ = -1;
};

struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    // The peer as the kernel pinned it when it connected (SO_PEERPIDFD), so that its pid reused
    // by another process cannot answer for it; none on kernels without it.
    Pidfd pidfd;
};

// What the check reads of a process; tests substitute it.
// Thread: the accept loop.
class ProcessInspector {
public:
    virtual ~ProcessInspector() = default;
    // Start time of the process (field 22 of /proc/PID/stat), or nothing when it is gone.
    virtual std::optional<uint64_t> startTime(pid_t pid) const = 0;
    // The resolved path of the process's executable (/proc/PID/exe), or nothing.
    virtual std::optional<std::string> executable(pid_t pid) const = 0;
    // The executable of the process a pidfd pins, read while that process still runs (so its
    // pid named it throughout), or nothing when it has ended or cannot be read.
    virtual std::optional<std::string> executableOfPidfd(int pidfd) const = 0;

    // /proc of this machine.
    static const ProcessInspector& system();
};

enum class PeerVerdict {
    accepted,
    acceptedUnverified,
    refusedUnreadable,
    refusedOtherUser,
    refusedProcessChanged,
    refusedExecutable,
};

inline bool isAccepted(PeerVerdict verdict) {
    return verdict == PeerVerdict::accepted || verdict == PeerVerdict::acceptedUnverified;
}

// Credentials of the process at the other end of a Unix socket (SO_PEERCRED) with its pidfd when
// the kernel gives one (SO_PEERPIDFD), or nothing when they cannot be read or name no process.
std::optional<PeerCredentials> peerCredentials(int fd);

struct PeerJudgement {
    PeerVerdict verdict;
    // The synchronisation log's line for a refusal or a relaxed accept; empty otherwise.
    std::string logLine;
};

// Judges a peer. The allow-list is checked on the executable read through the peer's pidfd;
// without one, on the executable read between two equal start times of its pid.
PeerJudgement judgePeerQuietly(const std::optional<PeerCredentials>& peer, uid_t ourUid,
                               const PeerPolicy& policy, const ProcessInspector& inspector);

// The same, writing its line to the synchronisation log.
PeerVerdict judgePeer(const std::optional<PeerCredentials>& peer, uid_t ourUid,
                      const PeerPolicy& policy, const ProcessInspector& inspector);

}  // namespace qv
