#pragma once

// Starts the application from the plug-in: its installed program, fixed at build time, started
// directly (no shell, no search of PATH) in a session of its own, with the standard streams on
// /dev/null and no other descriptor of the host, so it neither dies with the host nor holds the
// host's files. It is started through a child that exits at once, so it is never the host's child
// and never stays the host's zombie.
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

// Starts `path` with no argument but its name; the application's pid, or nothing when it could not be
// started (the reason in `error` when given).
std::optional<pid_t> spawnDetached(const std::string& path, std::string* error = nullptr);

}  // namespace quorvelle::applauncher
