#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

#include "engine/base/MainExecutor.h"

namespace qv {

// Restarts the application: a detached shell script waits for this process to end and starts our
// executable again, then the application is asked to quit. The learning overlay calls it once
// Accessibility was granted ("accessibilité accordée"), the debug sheet after wiping the settings
// ("fresh start").
//
// The script is fixed text; the label, the process id, the executable and the log folder reach it
// as positional parameters, never inside its text, so no label can change what it runs. It runs
// in a session of its own with nothing but /dev/null on its standard descriptors, logs to
// "fresh_start.log" (cut to its last 64 KiB once past 128 KiB) whatever the logging setting, polls
// `kill -0` every 0.1 s (at most 200 times), waits 0.4 s more and starts the executable, once more
// after 1 s if it cannot.
//
// When the quit is refused or deferred, the process ends 2 s later anyway: the hooks stop the
// socket server (its file goes), write the settings and end a running scripting client first.
// Thread: main. The hooks outlive the relauncher (the delegate owns both).
class AppRelauncher {
public:
    struct Hooks {
        // Asks the application to quit the normal way (the termination path runs).
        std::function<void()> requestQuit;
        // What the normal termination would have done, run before the forced exit.
        std::function<void()> beforeForcedExit;
        // Ends the process at once; _exit(0) unless a test replaces it.
        std::function<void()> exitNow;
    };

    static constexpr int64_t kForcedExitDelayNs = 2'000'000'000;

    AppRelauncher(MainExecutor& main, Hooks hooks);
    ~AppRelauncher();
    AppRelauncher(const AppRelauncher&) = delete;
    AppRelauncher& operator=(const AppRelauncher&) = delete;

    void relaunch(const std::string& label);

    // The script given to "/bin/sh -c"; $1 label, $2 process id, $3 executable, $4 log folder
    // (empty: no log).
    static const char* script();
    // Starts the script for `pid` in a new session without inheriting any other descriptor of
    // ours. The error's text when it cannot be started.
    static std::optional<std::string> startScript(const std::string& label, pid_t pid,
                                                  const std::string& executable,
                                                  const std::string& logFolder);

private:
    MainExecutor& main_;
    Hooks hooks_;
    TaskHandle forcedExit_;
};

}  // namespace qv
