#pragma once

// Starting the application (and other programs) from a test or a benchmark as a user would: a
// child process in an environment of its own, and the application's home as after a first
// launch.

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

// A started program. Not stopped by its destructor: stop() it.
struct ChildProcess {
    pid_t pid = -1;
    int stdinFd = -1;  // a pipe to the child's standard input, when asked for
    int waitStatus = 0;  // how it ended (waitpid's status), once reaped

    // Whether it still runs; one that ended is reaped (pid becomes -1).
    bool alive();
    // One line on the child's standard input (nothing without a pipe).
    void writeLine(const std::string& line) const;
    // SIGTERM, then SIGKILL after a grace of 10 s; reaps the child.
    void stop();
};

struct SpawnOptions {
    // Set on top of this process's environment.
    std::map<std::string, std::string> extraEnvironment;
    bool withStdin = false;
    // The child's standard output and error go to this file (appended), or nowhere when empty.
    std::string outputFile;
};

// Starts args[0] (looked up on PATH) with the rest as its arguments.
std::optional<ChildProcess> spawnChild(const std::vector<std::string>& args,
                                       const SpawnOptions& options);

// Whether a program of that name is on PATH (and executable).
bool onPath(const std::string& program);

// The environment of the application in a home of its own under `base`: HOME and the XDG
// folders (created), the xcb platform. Caches go to `cacheDir` when given (the shaders that Qt and
// Mesa's software renderer compile are then not compiled again in every run), else under `base`.
// A program that connects to the application (the plug-in's link) finds its socket from the
// same variables.
std::map<std::string, std::string> appHomeEnvironment(const std::string& base,
                                                      const std::string& cacheDir = {});

// The settings of a user who has launched before (no Getting Started window over the preview),
// written into the home that appHomeEnvironment(base) describes; with `diagnosticLogs` the
// application also writes its diagnostic logs under state/.
void writeFirstLaunchDone(const std::string& base, bool diagnosticLogs);

}  // namespace qv::test
