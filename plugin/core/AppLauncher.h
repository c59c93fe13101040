#pragma once

// Starts the application from the plug-in: its program, found where the application last ran
// from, where the build installs it, or on PATH (applicationPath()), started directly (no shell)
// in a session of its own, with the standard streams on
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
#include <optional>
#include <string>

namespace quorvelle::applauncher {

// The program that starts the application in a session of its own and exits at once.
inline constexpr const char* kSessionStarter = "/usr/bin/setsid";
// How long the starter may take before the attempt counts as failed.
inline constexpr int kStarterWaitMs = 2000;

// The program's file name, as installed and as looked for on PATH.
inline constexpr const char* kProgramName = "quorvelle-pro";

// Where the application is looked for.
struct SearchPlaces {
    // The link's socket folder, where the running application notes its executable's path.
    std::optional<std::string> socketFolder;
    // The build's install prefix + "bin/quorvelle-pro".
    std::string installedPath;
    // The value of PATH; nothing when it is unset.
    std::optional<std::string> path;
};

// The first of, in order: the path noted in the socket folder, the installed path, and
// "quorvelle-pro" in each absolute folder of PATH, that is an executable regular file. The note
// counts only from a folder and a file of this user that no one else can write, not through a
// symbolic link, and only when it holds one absolute path. Relative folders of PATH (which would
// depend on the host's working folder) are skipped. Nothing when none of them is there.
std::optional<std::string> findApplication(const SearchPlaces& places);

// findApplication() over this process's socket folder, the build's install prefix and PATH; the
// installed path when nothing is found (its failure then names it). A test build's override
// comes first.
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

// startInBackground of applicationPath(), looked for on that thread too (the search reads the
// file system, which the host's threads must not wait for).
void startApplicationInBackground(std::function<void(const std::string&)> onFailure = {});

}  // namespace quorvelle::applauncher
