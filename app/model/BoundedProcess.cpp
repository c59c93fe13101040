/*
 * Starts a program with posix_spawn and gathers its standard output through a pipe, under a
 * deadline and a size limit. One poll loop watches both the pipe and the process's exit, because
 * either may come first: a program can close its output and run on, or end while a helper still
 * holds the pipe. Each way out of that loop either finds the process already reaped or reaps it,
 * so no zombie is left behind.
 */
#include "app/model/BoundedProcess.h"

#include "engine/base/ProcessDescriptor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace qv {

namespace {

constexpr int64_t kExitCheckPeriodNs = 50 * kNsPerMs;

// Sole owner of a file descriptor, with -1 for none. Copying is deleted because two owners would
// close the same number twice, and the second close could hit a descriptor opened since.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Ties the spawn objects to a scope, so the early returns of runBoundedProcess() release them too.
class SpawnSetup {
public:
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawnattr_init(&attributes_);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // Standard output into `outputFd`, the other two on /dev/null; a process group of its own
    // (so a kill reaches its helpers), no blocked signals, and SIGPIPE back to its default in
    // case this process ignores it.
    int prepare(int outputFd) {
        int error = ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null",
                                                       O_RDONLY, 0);
        // The pipe is close-on-exec, but the duplicate made by dup2 is not, so the child keeps
        // just its standard output.
        if (!error) error = ::posix_spawn_file_actions_adddup2(&actions_, outputFd, STDOUT_FILENO);
        if (!error)
            error = ::posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null",
                                                       O_WRONLY, 0);
        sigset_t none;
        sigset_t defaults;
        ::sigemptyset(&none);
        ::sigemptyset(&defaults);
        ::sigaddset(&defaults, SIGPIPE);
        // The group, mask and default signals set below take effect only if their flags are set
        // here.
        if (!error)
            error = ::posix_spawnattr_setflags(
                &attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                  POSIX_SPAWN_SETSIGDEF);
        // Zero makes the child's own pid its group id, which killGroup() relies on.
        if (!error) error = ::posix_spawnattr_setpgroup(&attributes_, 0);
        if (!error) error = ::posix_spawnattr_setsigmask(&attributes_, &none);
        if (!error) error = ::posix_spawnattr_setsigdefault(&attributes_, &defaults);
        return error;
    }

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

// The result borrows the strings' buffers: `items` must outlive it and stay unchanged. The closing
// null marks the end of the array for exec.
std::vector<char*> pointers(std::vector<std::string>& items) {
    std::vector<char*> result;
    result.reserve(items.size() + 1);
    for (std::string& item : items) result.push_back(item.data());
    result.push_back(nullptr);
    return result;
}

// Reaps the process; its status, or nothing when someone else reaped it.
std::optional<int> reap(pid_t pid) {
    int status = 0;
    for (;;) {
        if (::waitpid(pid, &status, 0) == pid) return status;
        if (errno != EINTR) return std::nullopt;
    }
}

void killGroup(pid_t pid) {
    // The group's id is the process's pid, which cannot be reused before the process is reaped.
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
}

enum class ReadState { open, ended, overLimit };

// Appends what one read gives. A read error counts as the end of the data.
ReadState readOnce(int fd, std::string& output, size_t limit) {
    char buffer[65536];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count > 0) {
        output.append(buffer, static_cast<size_t>(count));
        // Exactly the limit is still accepted. With a limit of 1,048,576 and 1,048,000 bytes held,
        // a read of 1,000 makes 1,049,000, which is cut back to the limit and reported as over it.
        if (output.size() > limit) {
            output.resize(limit);
            return ReadState::overLimit;
        }
        return ReadState::open;
    }
    // Nothing was read, but the pipe has not ended. EAGAIN arises once drainAfterExit() has made
    // the pipe non-blocking.
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return ReadState::open;
    return ReadState::ended;
}

}  // namespace

ProcessOutcome runBoundedProcess(const ProcessCommand& command, const ProcessLimits& limits,
                                 const HostClock& clock) {
    ProcessOutcome outcome;
    // The empty test must come first, since front() on an empty string is undefined.
    if (command.program.empty() || command.program.front() != '/') {
        outcome.failure = "no program to start (\"" + command.program + "\")";
        return outcome;
    }
    int pipeFds[2];
    // O_CLOEXEC keeps both ends out of programs that other threads start meanwhile; an inherited
    // write end would hold back the end of the data.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        outcome.failure = std::string("pipe: ") + std::strerror(errno);
        return outcome;
    }
    Descriptor output(pipeFds[0]);
    Descriptor childEnd(pipeFds[1]);

    SpawnSetup setup;
    if (int error = setup.prepare(childEnd.get())) {
        outcome.failure = std::string("spawn set-up: ") + std::strerror(error);
        return outcome;
    }
    std::vector<std::string> argv{command.program};
    argv.insert(argv.end(), command.arguments.begin(), command.arguments.end());
    std::vector<std::string> envp = command.environment;
    std::vector<char*> argvPointers = pointers(argv);
    std::vector<char*> envpPointers = pointers(envp);

    // Taken before the spawn, so the time spent starting counts against the limit.
    const int64_t deadline = clock.nowNs() + limits.deadlineNs;
    pid_t pid = 0;
    if (int error = ::posix_spawn(&pid, command.program.c_str(), setup.actions(),
                                  setup.attributes(), argvPointers.data(), envpPointers.data())) {
        outcome.failure = command.program + ": " + std::strerror(error);
        return outcome;
    }
    // While this process held a write end, reading could never reach the end of the data.
    childEnd.reset();
    // Without pidfds (kernels before 5.3) the exit is checked every 50 ms.
    Descriptor exitFd(openProcessDescriptor(pid));

    // Kills before reaping: reap() blocks until the process has ended, and the pid stays reserved
    // until then.
    auto finishKilled = [&](ProcessOutcome::End end) {
        killGroup(pid);
        reap(pid);
        outcome.end = end;
        return outcome;
    };
    auto finishExited = [&](std::optional<int> status) {
        outcome.end = ProcessOutcome::End::exited;
        if (status && WIFEXITED(*status)) outcome.exitCode = WEXITSTATUS(*status);
        return outcome;
    };
    // What the process wrote before it ended is in the pipe; a helper that keeps the pipe open
    // is not waited for.
    auto drainAfterExit = [&]() -> bool {
        ::fcntl(output.get(), F_SETFL, ::fcntl(output.get(), F_GETFL) | O_NONBLOCK);
        for (;;) {
            const size_t before = outcome.output.size();
            const ReadState state = readOnce(output.get(), outcome.output, limits.outputLimitBytes);
            if (state == ReadState::overLimit) return false;
            // An open state without new bytes means that the pipe is empty for now, though a
            // helper may still hold it.
            if (state == ReadState::ended || outcome.output.size() == before) return true;
        }
    };

    bool outputEnded = false;
    for (;;) {
        const int64_t remaining = deadline - clock.nowNs();
        if (remaining <= 0) return finishKilled(ProcessOutcome::End::timedOut);
        int64_t waitNs = exitFd.get() >= 0 ? remaining : std::min(remaining, kExitCheckPeriodNs);
        pollfd fds[2];
        nfds_t count = 0;
        // Once the output has ended it is no longer polled, as its hang-up would wake every poll
        // at once. The exit descriptor then moves from index 1 to index 0.
        const int outputIndex = outputEnded ? -1 : static_cast<int>(count);
        if (!outputEnded) fds[count++] = pollfd{output.get(), POLLIN, 0};
        const int exitIndex = exitFd.get() >= 0 ? static_cast<int>(count) : -1;
        if (exitFd.get() >= 0) fds[count++] = pollfd{exitFd.get(), POLLIN, 0};
        // Rounded up, so 1,500,000 ns waits 2 ms. Rounding down would turn a remainder below 1 ms
        // into a zero timeout and a busy loop.
        const int timeoutMs = static_cast<int>((waitNs + kNsPerMs - 1) / kNsPerMs);
        const int ready = ::poll(fds, count, timeoutMs);
        if (ready < 0 && errno != EINTR) return finishKilled(ProcessOutcome::End::timedOut);

        // POLLHUP can come without POLLIN when the last writer closes; the read then returns 0 and
        // marks the end.
        if (outputIndex >= 0 && (fds[outputIndex].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ReadState state =
                readOnce(output.get(), outcome.output, limits.outputLimitBytes);
            if (state == ReadState::overLimit)
                return finishKilled(ProcessOutcome::End::outputTooLarge);
            outputEnded = state == ReadState::ended;
        }
        bool exited = false;
        if (exitIndex >= 0) {
            exited = fds[exitIndex].revents & POLLIN;
        } else {
            int status = 0;
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            // ECHILD means that the process was reaped elsewhere: its status is lost and exitCode
            // stays -1. In both cases the pid may already belong to another process, so nothing is
            // killed from here on.
            if (done == pid || (done < 0 && errno == ECHILD)) {
                if (!outputEnded && !drainAfterExit()) {
                    outcome.end = ProcessOutcome::End::outputTooLarge;
                    return outcome;
                }
                return finishExited(done == pid ? std::optional<int>(status) : std::nullopt);
            }
        }
        if (exited) {
            // The exit descriptor signals the end without reaping, so the pid is still reserved
            // and finishKilled() can reach helpers left in the group.
            if (!outputEnded && !drainAfterExit())
                return finishKilled(ProcessOutcome::End::outputTooLarge);
            return finishExited(reap(pid));
        }
    }
}

}  // namespace qv
