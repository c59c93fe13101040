#include "plugin/core/AppLauncher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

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
    if (status != 0) {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        return fail("cannot start", status);
    }

    // The application is started by a short-lived intermediate child that exits at once, so the
    // application is never the host's child: it is adopted by init and can never linger as the
    // host's zombie, whether or not the plug-in is still loaded when it quits. Between fork and
    // _exit the intermediate child only makes system calls (the host may have other threads).
    std::string name = path;
    char* argv[] = {name.data(), nullptr};
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        const int code = errno;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        return fail("cannot start", code);
    }
    struct Outcome {
        int status;
        pid_t pid;
    };
    const pid_t intermediate = ::fork();
    if (intermediate == 0) {
        Outcome outcome{0, -1};
        outcome.status =
            posix_spawn(&outcome.pid, path.c_str(), &actions, &attributes, argv, environ);
        [[maybe_unused]] const ssize_t written = ::write(report[1], &outcome, sizeof outcome);
        ::_exit(0);
    }
    const int forkError = errno;
    ::close(report[1]);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (intermediate < 0) {
        ::close(report[0]);
        return fail("cannot start", forkError);
    }
    Outcome outcome{ECHILD, -1};
    ssize_t got = -1;
    do {
        got = ::read(report[0], &outcome, sizeof outcome);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    int ignored = 0;
    while (::waitpid(intermediate, &ignored, 0) < 0 && errno == EINTR) {
    }
    if (got != static_cast<ssize_t>(sizeof outcome)) return fail("cannot start", ECHILD);
    if (outcome.status != 0) return fail("cannot start", outcome.status);
    return outcome.pid;
}

}  // namespace quorvelle::applauncher
