/*
 * Starts programs with posix_spawnp and follows them by pid until they are reaped. spawnChild
 * merges the environment, wires up the standard streams and hands back a ChildProcess, whose
 * alive() and stop() both reap with waitpid and set pid to -1 once the child is gone. The
 * remaining functions prepare what a spawned application needs: the variables from
 * appHomeEnvironment go in as extraEnvironment, and writeFirstLaunchDone puts settings under the
 * same base.
 */
#include "tests/support/AppProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace qv::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool ChildProcess::alive() {
    // A pid of -1 must not reach waitpid, which would take it to mean any child of this process.
    if (pid <= 0) return false;
    if (::waitpid(pid, &waitStatus, WNOHANG) == 0) return true;
    // Ended and reaped: its number may be given to another process.
    pid = -1;
    return false;
}

void ChildProcess::writeLine(const std::string& line) const {
    if (stdinFd < 0) return;
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t written = ::write(stdinFd, text.data(), text.size());
}

void ChildProcess::stop() {
    // Closing the pipe first lets a child that reads its input see end of file. With both fields
    // reset to -1, a second stop() does nothing.
    if (stdinFd >= 0) ::close(stdinFd);
    stdinFd = -1;
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    // 100 tries 100 ms apart make the 10 s grace; a child that ends sooner is reaped at the next
    // try.
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, &waitStatus, WNOHANG) != 0) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(100ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &waitStatus, 0);
    pid = -1;
}

std::optional<ChildProcess> spawnChild(const std::vector<std::string>& args,
                                       const SpawnOptions& options) {
    if (args.empty()) return std::nullopt;
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        // Splits at the first '=' only, so "A=b=c" becomes A with the value "b=c". The map holds
        // one value per name, which lets extraEnvironment replace an inherited one.
        const auto eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [key, value] : options.extraEnvironment) env[key] = value;
    std::vector<std::string> envText;
    for (const auto& [key, value] : env) envText.push_back(key + "=" + value);
    std::vector<char*> envp;
    // envp and argv point into the strings of envText and argsCopy, so both vectors must be
    // complete before the pointers are taken and must outlive the spawn.
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argsCopy = args;
    std::vector<char*> argv;
    for (std::string& a : argsCopy) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeFds[2] = {-1, -1};
    if (options.withStdin) {
        // Close-on-exec keeps both pipe ends out of the child, except for the copy made on
        // descriptor 0. A write end left open in the child would keep it from ever seeing end of
        // file.
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return std::nullopt;
        }
        posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
    }
    const char* output = options.outputFile.empty() ? "/dev/null" : options.outputFile.c_str();
    posix_spawn_file_actions_addopen(&actions, 1, output, O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Must follow the open of descriptor 1: errors then share that open file and append in order
    // with the output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    ChildProcess child;
    const int status =
        posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copy of the read end by now, so the parent keeps only the write end.
    if (options.withStdin) {
        ::close(pipeFds[0]);
        child.stdinFd = pipeFds[1];
    }
    if (status != 0) {
        if (child.stdinFd >= 0) ::close(child.stdinFd);
        return std::nullopt;
    }
    return child;
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty PATH entry leaves just the program name, which is looked up in the current
        // directory.
        if (::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

std::map<std::string, std::string> appHomeEnvironment(const std::string& base,
                                                      const std::string& cacheDir) {
    const std::string cache = cacheDir.empty() ? base + "/cache" : cacheDir;
    std::map<std::string, std::string> env = {
        {"HOME", base},
        {"XDG_DATA_HOME", base + "/data"},
        {"XDG_CONFIG_HOME", base + "/config"},
        {"XDG_STATE_HOME", base + "/state"},
        {"XDG_CACHE_HOME", cache},
        {"MESA_SHADER_CACHE_DIR", cache + "/mesa"},
        {"QT_QPA_PLATFORM", "xcb"},
    };
    for (const auto& [key, value] : env) {
        // HOME is not created by itself but appears as the parent of base + "/data";
        // QT_QPA_PLATFORM is no path.
        if (key.rfind("XDG_", 0) == 0 || key == "MESA_SHADER_CACHE_DIR") {
            fs::create_directories(value);
        }
    }
    return env;
}

void writeFirstLaunchDone(const std::string& base, bool diagnosticLogs) {
    // The stream does not create folders, so this one has to exist before the file is opened.
    fs::create_directories(base + "/config/Quorvelle");
    std::ofstream(base + "/config/Quorvelle/Quorvelle Pro.json")
        << (diagnosticLogs ? R"({"hasLaunchedBefore": true, "diagnosticLoggingEnabled": true})"
                           : R"({"hasLaunchedBefore": true})")
        << '\n';
}

}  // namespace qv::test
