#include "app/link/PeerCheck.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/base/DiagnosticLogs.h"

// Linux 6.5 and later; the headers of older systems do not name it yet.
#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

namespace qv {

namespace {

class ProcInspector final : public ProcessInspector {
public:
    std::optional<uint64_t> startTime(pid_t pid) const override {
        std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
        std::string stat;
        if (!file || !std::getline(file, stat)) return std::nullopt;
        // The command name (field 2) is in parentheses and may hold blanks and parentheses:
        // the fields after it start behind the last ')'.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) return std::nullopt;
        std::istringstream rest(stat.substr(close + 1));
        std::string field;
        // Field 3 is the first after the name; the start time is field 22.
        for (int index = 3; index <= 22; ++index) {
            if (!(rest >> field)) return std::nullopt;
        }
        char* end = nullptr;
        const unsigned long long value = std::strtoull(field.c_str(), &end, 10);
        if (end == field.c_str() || *end != '\0') return std::nullopt;
        return value;
    }

    std::optional<std::string> executable(pid_t pid) const override {
        const std::string link = "/proc/" + std::to_string(pid) + "/exe";
        char buffer[PATH_MAX];
        const ssize_t length = readlink(link.c_str(), buffer, sizeof buffer);
        if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return std::nullopt;
        return std::string(buffer, static_cast<size_t>(length));
    }

    std::optional<std::string> executableOfPidfd(int pidfd) const override {
        // The pid the pidfd stands for, as the kernel reports it (-1 once the process ended).
        std::ifstream info("/proc/self/fdinfo/" + std::to_string(pidfd));
        std::string line;
        long pid = 0;
        while (std::getline(info, line)) {
            if (line.rfind("Pid:", 0) == 0) pid = std::strtol(line.c_str() + 4, nullptr, 10);
        }
        if (pid <= 0) return std::nullopt;
        const auto exe = executable(static_cast<pid_t>(pid));
        // Still running after the read: the pid cannot have passed to another process meanwhile.
        pollfd ended{pidfd, POLLIN, 0};
        if (poll(&ended, 1, 0) != 0) return std::nullopt;
        return exe;
    }
};

bool isAllowed(const std::string& executable, const std::vector<std::string>& allowList) {
    for (const std::string& entry : allowList) {
        if (entry == executable) return true;
        // An entry may name the executable through a symbolic link.
        if (char* resolved = realpath(entry.c_str(), nullptr)) {
            const bool same = executable == resolved;
            std::free(resolved);
            if (same) return true;
        }
    }
    return false;
}

}  // namespace

std::vector<std::string> PeerPolicy::parseAllowList(std::string_view text) {
    std::vector<std::string> entries;
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t end = text.find(':', begin);
        if (end == std::string_view::npos) end = text.size();
        if (end > begin) entries.emplace_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return entries;
}

const ProcessInspector& ProcessInspector::system() {
    static const ProcInspector inspector;
    return inspector;
}

Pidfd::~Pidfd() {
    if (fd_ >= 0) close(fd_);
}

Pidfd& Pidfd::operator=(Pidfd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

std::optional<PeerCredentials> peerCredentials(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials || credentials.pid <= 0) {
        return std::nullopt;
    }
    PeerCredentials peer{credentials.pid, credentials.uid, Pidfd()};
    int pidfd = -1;
    socklen_t pidfdLength = sizeof pidfd;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &pidfdLength) == 0 &&
        pidfdLength == sizeof pidfd && pidfd >= 0) {
        peer.pidfd = Pidfd(pidfd);
    }
    return peer;
}

PeerJudgement judgePeerQuietly(const std::optional<PeerCredentials>& peer, uid_t ourUid,
                               const PeerPolicy& policy, const ProcessInspector& inspector) {
    if (!peer) {
        return {PeerVerdict::refusedUnreadable, "IPC refus : PID du pair illisible"};
    }
    const std::string pid = std::to_string(peer->pid);
    if (peer->uid != ourUid) {
        return {PeerVerdict::refusedOtherUser, "IPC REFUS : le pair (pid " + pid + ", uid " +
                                                   std::to_string(peer->uid) +
                                                   ") n'est pas l'utilisateur courant"};
    }
    if (policy.allowUnverifiedPeers) {
        return {PeerVerdict::acceptedUnverified,
                "IPC : vérification du pair DÉSACTIVÉE (ipcAllowUnverifiedPeers)"};
    }
    if (policy.allowedExecutables.empty()) return {PeerVerdict::accepted, {}};

    // A recycled pid must not borrow an allowed host's executable. The pidfd pins the process
    // that connected; without one, the start time taken around the look-up makes sure the pid
    // named one process throughout (though not that it was the one that connected).
    std::optional<std::string> executable;
    bool sameProcess = false;
    if (peer->pidfd.get() >= 0) {
        executable = inspector.executableOfPidfd(peer->pidfd.get());
        sameProcess = executable.has_value();
    } else {
        const auto startedBefore = inspector.startTime(peer->pid);
        executable = inspector.executable(peer->pid);
        const auto startedAfter = inspector.startTime(peer->pid);
        sameProcess = startedBefore && startedAfter && *startedBefore == *startedAfter;
    }
    if (!sameProcess || !executable) {
        return {
            PeerVerdict::refusedProcessChanged,
            "IPC REFUS : le pair (pid " + pid + ") a disparu ou changé pendant la vérification"};
    }
    if (!isAllowed(*executable, policy.allowedExecutables)) {
        return {PeerVerdict::refusedExecutable, "IPC REFUS : le pair (pid " + pid +
                                                    ") n'est pas un hôte autorisé (" + *executable +
                                                    ")"};
    }
    return {PeerVerdict::accepted, {}};
}

PeerVerdict judgePeer(const std::optional<PeerCredentials>& peer, uid_t ourUid,
                      const PeerPolicy& policy, const ProcessInspector& inspector) {
    PeerJudgement judgement = judgePeerQuietly(peer, ourUid, policy, inspector);
    if (!judgement.logLine.empty()) SyncDiagnosticLog::log(judgement.logLine);
    return judgement.verdict;
}

}  // namespace qv
