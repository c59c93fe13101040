#pragma once

// Running a short outside program for its answer on standard output, with every wait bounded:
// the session query of the scripting client runs through it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/HostClock.h"

namespace qv {

// A program to start: its absolute path, its arguments (without the program's name) and its
// whole environment as "NAME=value" entries. Never looked up in PATH.
struct ProcessCommand {
    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
};

struct ProcessLimits {
    // From the start to the end of the process, reads included.
    int64_t deadlineNs = 12 * kNsPerSecond;
    // More standard output than this ends the process.
    size_t outputLimitBytes = size_t{1} << 20;
};

struct ProcessOutcome {
    enum class End {
        exited,          // the process ended by itself (exitCode, or a signal)
        failedToStart,   // `failure` says why
        timedOut,        // still running at the deadline: killed with its process group
        outputTooLarge,  // wrote more than the limit: killed with its process group
    };
    End end = End::failedToStart;
    // The exit status when it exited normally, else -1.
    int exitCode = -1;
    // Standard output read until the end (never more than the limit).
    std::string output;
    std::string failure;
};

// Starts `command` in a process group of its own, standard input from /dev/null and standard
// error discarded, and reads its standard output while it runs. Answers once the process has
// ended and what it wrote until then is read, without waiting for others that still hold the pipe
// (a helper it started); or at the deadline or past the output limit, after killing the whole
// group and reaping the process.
// Thread: any; blocks the caller.
ProcessOutcome runBoundedProcess(const ProcessCommand& command, const ProcessLimits& limits,
                                 const HostClock& clock = HostClock::system());

}  // namespace qv
