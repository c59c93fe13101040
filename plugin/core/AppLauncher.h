#pragma once

// Starts the application from the plug-in: its installed program, fixed at build time, started
// directly (no shell, no search of PATH) in a session of its own, with the standard streams on
// /dev/null and no other descriptor of the host, so it neither dies with the host nor holds the
// host's files.
//
// The host is a large multithreaded process: the plug-in never forks it. The start is one
// posix_spawn of the system's session starter ("setsid --fork"), which starts the application
// and exits at once, the way a desktop's "open" command does; so the application is never the
// host's child and can never stay the host's zombie. Waiting for the starter (at most 2 s) runs
// on a thread of its own, never the host's message thread.
// Thread: any (locks inside).

#include <functional>
#include <string>

namespace quorvelle::applauncher {

// The program that starts the application in a session of its own and exits at once.
inline constexpr const char* kSessionStarter = "/usr/bin/setsid";
// How long the starter may take before the attempt counts as failed.
inline constexpr int kStarterWaitMs = 2000;

// The application's program as installed (install prefix + "bin/quorvelle-pro"), or what a
// test build's override gives.
std::string applicationPath();

// Test builds only: the path to start instead of the installed one. The plug-in bundles never
// call it, so nothing from outside can redirect a shipped plug-in.
void overridePathForTests(std::function<std::string()> provider);

// Starts `path` with no argument but its name and waits for the starter; true when it reported
// success, else false with the reason in `error` when given. Blocks up to kStarterWaitMs.
bool spawnDetached(const std::string& path, std::string* error = nullptr);

// spawnDetached on a thread of its own; returns at once. `onFailure` (which must not refer to a
// window or a processor: they may be gone) gets the reason on that thread. The threads still
// running when the plug-in's code is unloaded are joined first.
void startInBackground(std::string path, std::function<void(const std::string&)> onFailure = {});

}  // namespace quorvelle::applauncher
