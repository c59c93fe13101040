#include "app/shell/AppRelauncher.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "app/shell/OwnExecutable.h"
#include "engine/ScrubDiagLog.h"
#include "engine/base/Paths.h"

extern char** environ;

namespace qv {
namespace {

// One line for /bin/sh. Values arrive as "$1".."$4" and are only ever expanded inside double
// quotes, so their text is never parsed as shell code; the header goes through printf '%s', as
// the shell's echo would read backslash sequences in the label.
constexpr char kScript[] =
    "umask 077; "
    "LOG=\"$4\"; "
    "F=\"$LOG/fresh_start.log\"; "
    "if [ -n \"$LOG\" ]; then "
    "if [ -n \"$(find \"$F\" -size +128k 2>/dev/null)\" ]; then "
    "tail -c 65536 \"$F\" >\"$F.new\" 2>/dev/null && mv \"$F.new\" \"$F\"; fi; "
    "exec >>\"$F\" 2>&1; fi; "
    "printf '%s\\n' \"── $(date) — $1 — attente de la mort du pid $2\"; "
    "set -x; "
    "i=0; "
    "while kill -0 \"$2\" 2>/dev/null && [ $i -lt 200 ]; do sleep 0.1; i=$((i+1)); done; "
    "sleep 0.4; "
    "if [ -x \"$3\" ] || { sleep 1; [ -x \"$3\" ]; }; then "
    "\"$3\" </dev/null >/dev/null 2>&1 & fi";

class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // 0 or an errno value.
    int prepare() {
        int error = 0;
        // Standard descriptors on /dev/null, every other one closed: neither the script nor the
        // new instance may keep the lock, a socket or a log of this process open.
        error = error ? error
                      : posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
        error = error ? error
                      : posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
        error = error ? error : posix_spawn_file_actions_adddup2(&actions_, 1, 2);
        error = error ? error : posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
        // A session of its own (it outlives us and no terminal hang-up reaches it), with the
        // signal dispositions and mask a fresh program expects (we ignore SIGPIPE).
        sigset_t none;
        sigset_t defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        error = error ? error : posix_spawnattr_setsigmask(&attributes_, &none);
        error = error ? error : posix_spawnattr_setsigdefault(&attributes_, &defaults);
        error = error ? error
                      : posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSID |
                                                                   POSIX_SPAWN_SETSIGMASK |
                                                                   POSIX_SPAWN_SETSIGDEF);
        return error;
    }

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

}  // namespace

AppRelauncher::AppRelauncher(MainExecutor& main, Hooks hooks)
    : main_(main), hooks_(std::move(hooks)) {
    if (!hooks_.exitNow) hooks_.exitNow = [] { ::_exit(0); };
}

AppRelauncher::~AppRelauncher() { forcedExit_.cancel(); }

const char* AppRelauncher::script() { return kScript; }

std::optional<std::string> AppRelauncher::startScript(const std::string& label, pid_t pid,
                                                      const std::string& executable,
                                                      const std::string& logFolder) {
    SpawnSetup setup;
    if (const int error = setup.prepare()) return std::string(std::strerror(error));
    const std::string pidText = std::to_string(pid);
    const char* argv[] = {"/bin/sh",      "-c",          kScript,           "quorvelle-relaunch",
                          label.c_str(),  pidText.c_str(), executable.c_str(), logFolder.c_str(),
                          nullptr};
    pid_t child = 0;
    const int error = posix_spawn(&child, "/bin/sh", setup.actions(), setup.attributes(),
                                  const_cast<char* const*>(argv), environ);
    if (error != 0) return std::string(std::strerror(error));
    // Not waited for: the script outlives us. Once we are gone the init process reaps it.
    return std::nullopt;
}

void AppRelauncher::relaunch(const std::string& label) {
    // The script creates only the log file; its folder is made (private, ours) here.
    std::string logFolder;
    if (auto folder = paths::logsDir(); folder && paths::ensurePrivateDir(*folder))
        logFolder = *folder;
    if (auto error = startScript(label, ::getpid(), ownExecutable(), logFolder))
        ScrubDiagLog::log("RELANCE (" + label + ") impossible : " + *error);

    // The application quits even when no relaunch will follow.
    if (hooks_.requestQuit) hooks_.requestQuit();
    forcedExit_.cancel();
    forcedExit_ = main_.postAfter(kForcedExitDelayNs, [this, label] {
        ScrubDiagLog::log("RELANCE (" + label + ") : terminate avalé, sortie franche");
        if (hooks_.beforeForcedExit) hooks_.beforeForcedExit();
        hooks_.exitNow();
    });
}

}  // namespace qv
