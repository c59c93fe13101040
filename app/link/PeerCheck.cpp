#include "app/link/PeerCheck.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/base/DiagnosticLogFile.h"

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

std::optional<PeerCredentials> peerCredentials(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials || credentials.pid <= 0) {
        return std::nullopt;
    }
    return PeerCredentials{credentials.pid, credentials.uid};
}

PeerVerdict judgePeer(const std::optional<PeerCredentials>& peer, uid_t ourUid,
                      const PeerPolicy& policy, const ProcessInspector& inspector) {
    if (!peer) {
        SyncDiagnosticLog::log("IPC refus : PID du pair illisible");
        return PeerVerdict::refusedUnreadable;
    }
    const std::string pid = std::to_string(peer->pid);
    if (peer->uid != ourUid) {
        SyncDiagnosticLog::log("IPC REFUS : le pair (pid " + pid + ", uid " +
                               std::to_string(peer->uid) + ") n'est pas l'utilisateur courant");
        return PeerVerdict::refusedOtherUser;
    }
    if (policy.allowUnverifiedPeers) {
        SyncDiagnosticLog::log("IPC : vérification du pair DÉSACTIVÉE (ipcAllowUnverifiedPeers)");
        return PeerVerdict::acceptedUnverified;
    }
    if (policy.allowedExecutables.empty()) return PeerVerdict::accepted;

    // The start time taken around the executable's look-up makes sure the pid named the same
    // process throughout: a recycled pid cannot borrow an allowed host's executable.
    const auto startedBefore = inspector.startTime(peer->pid);
    const auto executable = inspector.executable(peer->pid);
    const auto startedAfter = inspector.startTime(peer->pid);
    if (!startedBefore || !startedAfter || *startedBefore != *startedAfter || !executable) {
        SyncDiagnosticLog::log("IPC REFUS : le pair (pid " + pid +
                               ") a disparu ou changé pendant la vérification");
        return PeerVerdict::refusedProcessChanged;
    }
    if (!isAllowed(*executable, policy.allowedExecutables)) {
        SyncDiagnosticLog::log("IPC REFUS : le pair (pid " + pid + ") n'est pas un hôte autorisé (" +
                               *executable + ")");
        return PeerVerdict::refusedExecutable;
    }
    return PeerVerdict::accepted;
}

}  // namespace qv
