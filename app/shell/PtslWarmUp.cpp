/*
 * Runs the compiled scripting client once in a child process and reaps it on a detached thread, so
 * the caller never waits for it.
 */
#include "app/shell/PtslWarmUp.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <thread>

extern char** environ;

namespace qv {
namespace {

// Runs `path --help` with its streams on /dev/null and waits for it; every failure is dropped.
void runAndWait(const std::string& path) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return;
    // These opens take place in the child, so this process keeps its own streams.
    for (int fd : {0, 1, 2})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    std::string program = path;
    std::string help = "--help";
    char* argv[] = {program.data(), help.data(), nullptr};
    pid_t pid = 0;
    const int started = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return;
    int status = 0;
    // Reaps the child so that no zombie stays behind; a wait cut short by a signal starts again,
    // any other error ends it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

bool prewarmPtslExecutable(const std::optional<WaveformViewModel::PtslExecutable>& client) {
    if (!client || client->kind != WaveformViewModel::PtslExecutable::Kind::compiled) return false;
    // The path is copied into the thread, which can outlive the caller's `client`.
    std::thread([path = client->path] { runAndWait(path); }).detach();
    return true;
}

}  // namespace qv
