#pragma once

// Starts the application from the plug-in: its installed program, fixed at build time, started
// directly (no shell, no search of PATH) in a session of its own, with the standard streams on
// /dev/null and no other descriptor of the host, so it neither dies with the host nor holds the
// host's files. Exited children are reaped by reapLaunchedApplications(), which the processor's
// timer calls, so none stays a zombie of the host.
// Thread: any (locks inside).

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace quorvelle::applauncher {

// The application's program as installed (install prefix + "bin/quorvelle-pro"), or what a
// test build's override gives.
std::string applicationPath();

// Test builds only: the path to start instead of the installed one. The plug-in bundles never
// call it, so nothing from outside can redirect a shipped plug-in.
void overridePathForTests(std::function<std::string()> provider);

// Starts `path` with no argument but its name; the child's pid, or nothing when it could not be
// started (the reason in `error` when given).
std::optional<pid_t> spawnDetached(const std::string& path, std::string* error = nullptr);

// Collects every started child that has exited; answers how many are still running.
size_t reapLaunchedApplications();

}  // namespace quorvelle::applauncher
