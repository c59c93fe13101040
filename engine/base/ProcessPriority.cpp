#include "engine/base/ProcessPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace qv::processPriority {

namespace {

// A thread's nice value; getpriority's -1 is a value as well as its error.
std::optional<int> niceOf(pid_t tid) {
    errno = 0;
    const int value = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (value == -1 && errno != 0) return std::nullopt;
    return value;
}

// The lowest nice value RLIMIT_NICE lets an unprivileged thread take (its soft limit is
// 20 - nice: 0 allows no lowering at all, 40 allows -20).
int lowestAllowedByLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NICE, &limit) != 0) return 20;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= 40) return -20;
    return 20 - static_cast<int>(limit.rlim_cur);
}

// Moves one thread to `target` if it runs above it; false when the system refused.
bool lower(pid_t tid, int target, int& raised) {
    const std::optional<int> now = niceOf(tid);
    if (!now || *now <= target) return true;
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), target) != 0) return false;
    ++raised;
    return true;
}

}  // namespace

Outcome raiseAllThreads(int nice) {
    Outcome outcome;
    const auto self = static_cast<pid_t>(syscall(SYS_gettid));
    outcome.before = niceOf(self).value_or(0);
    outcome.lowestAllowed = lowestAllowedByLimit();
    // The calling thread first: what the system grants it decides the value for the others.
    std::vector<pid_t> threads{self};
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        const std::string name = entry.path().filename().string();
        pid_t tid = 0;
        const auto [end, failure] = std::from_chars(name.data(), name.data() + name.size(), tid);
        if (failure == std::errc() && end == name.data() + name.size() && tid != self)
            threads.push_back(tid);
    }
    int target = nice;
    for (const pid_t tid : threads) {
        if (lower(tid, target, outcome.threadsRaised)) continue;
        // Without the right to choose any value (root, CAP_SYS_NICE), the limit's lowest.
        const int allowed = std::max(nice, outcome.lowestAllowed);
        if (allowed > target && lower(tid, allowed, outcome.threadsRaised)) {
            target = allowed;
            continue;
        }
        ++outcome.refused;
    }
    outcome.after = niceOf(self).value_or(outcome.before);
    return outcome;
}

std::string describe(const Outcome& outcome, int asked) {
    std::string line = "scheduling: nice " + std::to_string(outcome.before) + " -> " +
                       std::to_string(outcome.after) + " (asked " + std::to_string(asked) + ", " +
                       std::to_string(outcome.threadsRaised) + " thread(s) moved";
    if (outcome.refused > 0) line += ", " + std::to_string(outcome.refused) + " refused";
    line += ")";
    if (outcome.after > asked) {
        line += outcome.lowestAllowed < outcome.before
                    ? "; the system allows nothing below " + std::to_string(outcome.lowestAllowed)
                    : std::string("; the system allows no lower value");
        line += " (RLIMIT_NICE): a limits.d entry such as \"@audio - nice " +
                std::to_string(asked) + "\" lets the picture keep its pace on a busy machine";
    }
    return line;
}

}  // namespace qv::processPriority
