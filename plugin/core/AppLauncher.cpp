#include "plugin/core/AppLauncher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

extern char** environ;

namespace quorvelle::applauncher {

namespace {

std::mutex& launchMutex() {
    static std::mutex mutex;
    return mutex;
}

// guarded by launchMutex()
std::function<std::string()>& pathProvider() {
    static std::function<std::string()> provider;
    return provider;
}

// guarded by launchMutex()
std::vector<pid_t>& children() {
    static std::vector<pid_t> pids;
    return pids;
}

}  // namespace

std::string applicationPath() {
    std::function<std::string()> provider;
    {
        std::lock_guard lock(launchMutex());
        provider = pathProvider();
    }
    if (provider) return provider();
    return QV_APP_INSTALLED_PATH;
}

void overridePathForTests(std::function<std::string()> provider) {
    std::lock_guard lock(launchMutex());
    pathProvider() = std::move(provider);
}

std::optional<pid_t> spawnDetached(const std::string& path, std::string* error) {
    auto fail = [&](const char* what, int code) -> std::optional<pid_t> {
        if (error) *error = std::string(what) + " " + path + ": " + std::strerror(code);
        return std::nullopt;
    };
    // Only an absolute path: nothing is looked up.
    if (path.empty() || path.front() != '/') return fail("not an absolute path:", EINVAL);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) return fail("cannot start", ENOMEM);
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return fail("cannot start", ENOMEM);
    }
    int status = 0;
    for (const int fd : {0, 1, 2}) {
        if (status == 0) {
            status = posix_spawn_file_actions_addopen(&actions, fd, "/dev/null",
                                                      fd == 0 ? O_RDONLY : O_WRONLY, 0);
        }
    }
    if (status == 0) status = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // A session of its own: no controlling terminal, no signal of the host's process group.
    // Default signal dispositions and an empty mask: the host may block or ignore signals.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    if (status == 0) status = posix_spawnattr_setsigmask(&attributes, &none);
    if (status == 0) status = posix_spawnattr_setsigdefault(&attributes, &all);
    if (status == 0) {
        status = posix_spawnattr_setflags(
            &attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    pid_t pid = -1;
    if (status == 0) {
        std::string name = path;
        char* argv[] = {name.data(), nullptr};
        status = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0) return fail("cannot start", status);

    std::lock_guard lock(launchMutex());
    children().push_back(pid);
    return pid;
}

size_t reapLaunchedApplications() {
    std::lock_guard lock(launchMutex());
    auto& pids = children();
    pids.erase(std::remove_if(pids.begin(), pids.end(),
                              [](pid_t pid) {
                                  int status = 0;
                                  const pid_t done = ::waitpid(pid, &status, WNOHANG);
                                  // Exited, or not ours to wait for any more (ECHILD).
                                  return done == pid || (done < 0 && errno != EINTR);
                              }),
               pids.end());
    return pids.size();
}

}  // namespace quorvelle::applauncher
