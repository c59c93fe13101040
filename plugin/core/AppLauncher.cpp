/*
 * Finds the application's program file and starts it detached from the host, without making the
 * caller wait for the launch. The background entry points run on threads that LaunchThreads keeps
 * and joins. Such a thread looks up the path if none was given; spawnDetached then checks it,
 * spawns the starter with what SpawnSetup prepared, and waits for that starter, not for the
 * application. A failure comes back as text and reaches the callback on the background thread.
 * launchMutex guards only the path override; the thread list has its own mutex.
 */
#include "plugin/core/AppLauncher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/base/SocketFolder.h"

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

// The background starts. Joined when the plug-in's code is unloaded (static destruction runs
// before the code goes away), so no thread is left running code that is gone.
class LaunchThreads {
public:
    // A launch still under way holds up unloading until its work is over, which includes the wait
    // for the starter.
    ~LaunchThreads() {
        std::vector<Entry> left;
        {
            std::lock_guard lock(mutex_);
            left.swap(entries_);
        }
        for (Entry& entry : left) entry.thread.join();
    }

    void start(std::function<void()> work) {
        // Shared by the thread and its entry, because the entry moves about in the vector while
        // the thread runs.
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread thread([work = std::move(work), done] {
            work();
            done->store(true);
        });
        std::vector<Entry> finished;
        {
            std::lock_guard lock(mutex_);
            // Unfinished entries go to the front, so the tail from split on can be moved out and
            // erased as one range: done flags false, true, false keep two entries and hand over
            // one.
            const auto split = std::partition(entries_.begin(), entries_.end(),
                                              [](const Entry& e) { return !e.done->load(); });
            std::move(split, entries_.end(), std::back_inserter(finished));
            entries_.erase(split, entries_.end());
            entries_.push_back(Entry{std::move(thread), std::move(done)});
        }
        // Their flags are already set, so each join waits only for a thread's last instructions,
        // and the lock is no longer held.
        for (Entry& entry : finished) entry.thread.join();
    }

private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;  // guarded by mutex_
};

LaunchThreads& launchThreads() {
    static LaunchThreads threads;
    return threads;
}

// posix_spawn's set-up: the standard streams on /dev/null, every other descriptor closed, a
// session of its own (no controlling terminal, no signal of the host's process group), default
// signal dispositions and an empty mask (the host may block or ignore signals).
class SpawnSetup {
public:
    // status_ keeps the first error, and the steps after it are skipped. The two ready flags let
    // the destructor destroy only what was initialised.
    SpawnSetup() {
        status_ = posix_spawn_file_actions_init(&actions_);
        if (status_ != 0) return;
        actionsReady_ = true;
        status_ = posix_spawnattr_init(&attributes_);
        if (status_ != 0) return;
        attributesReady_ = true;
        // File actions run in the order added: 0, 1 and 2 are opened first, then everything from 3
        // up is closed, so the host's files and sockets do not pass to the application.
        for (const int fd : {0, 1, 2}) {
            if (status_ == 0) {
                status_ = posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null",
                                                           fd == 0 ? O_RDONLY : O_WRONLY, 0);
            }
        }
        if (status_ == 0) status_ = posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        if (status_ == 0) status_ = posix_spawnattr_setsigmask(&attributes_, &none);
        if (status_ == 0) status_ = posix_spawnattr_setsigdefault(&attributes_, &all);
        if (status_ == 0) {
            status_ = posix_spawnattr_setflags(
                &attributes_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        }
    }
    ~SpawnSetup() {
        if (attributesReady_) posix_spawnattr_destroy(&attributes_);
        if (actionsReady_) posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    int status() const { return status_; }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
    bool actionsReady_ = false;
    bool attributesReady_ = false;
    int status_ = 0;
};

enum class StarterEnd { succeeded, failed, timedOut };

// Waits for the starter at most kStarterWaitMs and always reaps it (killed when it is late).
StarterEnd awaitStarter(pid_t pid) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStarterWaitMs);
    for (;;) {
        int status = 0;
        // Polling with WNOHANG every 5 ms keeps the deadline in force, which a blocking waitpid
        // could not.
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid) {
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? StarterEnd::succeeded
                                                                  : StarterEnd::failed;
        }
        // A host that ignores SIGCHLD has its children reaped for it: the exit code is gone.
        if (got < 0 && errno == ECHILD) return StarterEnd::succeeded;
        // EINTR goes on to the deadline test and another poll.
        if (got < 0 && errno != EINTR) return StarterEnd::failed;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            // A killed child stays a zombie until it is reaped, so this second wait blocks until
            // it is collected.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return StarterEnd::timedOut;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// This user's, and writable by no one else.
bool privateTo(const struct stat& st) {
    // Mode 0755 passes; 0775 and 0757 do not.
    return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool isExecutableFile(const std::string& path) {
    // Directories can carry the execute bit too, hence the regular-file test. stat follows
    // symbolic links, so a linked program is accepted.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// The path the running application noted beside its socket, when the note can be trusted.
std::optional<std::string> notedPath(const std::string& folder) {
    struct stat st {};
    // lstat looks at the folder itself, so a symbolic link in its place is refused.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !privateTo(st)) return {};
    const std::string file = folder + "/" + qv::socketfolder::kApplicationPathFile;
    // O_NOFOLLOW refuses a link as the last component, and O_NONBLOCK keeps the open from hanging
    // on a FIFO. The checks below use the descriptor, so they apply to the very file that is read.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return {};
    std::string text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && privateTo(st) &&
        st.st_size <= PATH_MAX) {
        char buffer[PATH_MAX + 1];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
            if (n < 0 && errno == EINTR) continue;
            // The file may grow after fstat, so the length is checked again as the text builds up.
            // Too much text or a failed read gives nothing rather than a cut path.
            if (n < 0 || text.size() + size_t(n) > PATH_MAX) {
                text.clear();
                break;
            }
            text.append(buffer, size_t(n));
        }
    }
    ::close(fd);
    // One trailing newline is allowed; a second one stays in the text and fails the test below.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // One absolute path: no second line, no NUL.
    if (text.empty() || text.front() != '/' || text.find_first_of(std::string("\n\0", 2)) !=
                                                   std::string::npos) {
        return {};
    }
    return text;
}

}  // namespace

// The order decides: the path noted by the application wins, then the installed path, then PATH. A
// candidate that is not an executable file gives way to the next.
std::optional<std::string> findApplication(const SearchPlaces& places) {
    if (places.socketFolder) {
        if (auto noted = notedPath(*places.socketFolder); noted && isExecutableFile(*noted))
            return noted;
    }
    if (!places.installedPath.empty() && places.installedPath.front() == '/' &&
        isExecutableFile(places.installedPath)) {
        return places.installedPath;
    }
    if (places.path) {
        size_t start = 0;
        for (;;) {
            const size_t end = places.path->find(':', start);
            // For the last entry end is npos, and substr clamps the count to the rest. With
            // /usr/bin::bin:/opt/ the folders tried are /usr/bin and /opt/; the empty and the
            // relative entry are skipped, as both depend on the host's working directory.
            const std::string folder = places.path->substr(start, end - start);
            if (!folder.empty() && folder.front() == '/') {
                std::string candidate = folder;
                if (candidate.back() != '/') candidate += '/';
                candidate += kProgramName;
                if (isExecutableFile(candidate)) return candidate;
            }
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    return std::nullopt;
}

std::string applicationPath() {
    std::function<std::string()> provider;
    {
        // Copied under the lock but called outside it, so the provider may itself call
        // overridePathForTests without a deadlock.
        std::lock_guard lock(launchMutex());
        provider = pathProvider();
    }
    if (provider) return provider();
    SearchPlaces places{qv::socketfolder::folder(), QV_APP_INSTALLED_PATH, std::nullopt};
    if (const char* path = std::getenv("PATH")) places.path = std::string(path);
    // Falls back to the installed path even when nothing was found there, so the failure text from
    // spawnDetached names a concrete file.
    return findApplication(places).value_or(QV_APP_INSTALLED_PATH);
}

void overridePathForTests(std::function<std::string()> provider) {
    std::lock_guard lock(launchMutex());
    pathProvider() = std::move(provider);
}

bool spawnDetached(const std::string& path, std::string* error) {
    // error may be null; then only the return value tells of the failure.
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    // Only an absolute path: nothing is looked up.
    if (path.empty() || path.front() != '/') {
        return fail("not an absolute path: " + path + ": " + std::strerror(EINVAL));
    }
    // The starter reports no failure of its own child: what it would run is checked first.
    if (::access(path.c_str(), X_OK) != 0) {
        return fail("cannot start " + path + ": " + std::strerror(errno));
    }

    const SpawnSetup setup;
    if (setup.status() != 0) {
        return fail("cannot start " + path + ": " + std::strerror(setup.status()));
    }
    // argv takes writable char pointers, so the strings are locals that outlast the call.
    std::string starter = kSessionStarter;
    std::string forkFlag = "--fork";
    std::string program = path;
    char* argv[] = {starter.data(), forkFlag.data(), program.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn returns the error number itself, hence strerror(status) and not errno.
    if (const int status = ::posix_spawn(&pid, starter.c_str(), setup.actions(),
                                         setup.attributes(), argv, environ)) {
        return fail("cannot start " + path + " through " + starter + ": " +
                    std::strerror(status));
    }
    switch (awaitStarter(pid)) {
        case StarterEnd::succeeded:
            // Says only that the starter ended well or its exit code was lost, not that the
            // application came up.
            return true;
        case StarterEnd::timedOut:
            return fail("cannot start " + path + ": " + starter + " did not finish within " +
                        std::to_string(kStarterWaitMs) + " ms");
        case StarterEnd::failed:
            break;
    }
    return fail("cannot start " + path + ": " + starter + " failed");
}

void startInBackground(std::string path, std::function<void(const std::string&)> onFailure) {
    // Path and callback are moved into the thread's own closure, so nothing refers back to the
    // caller's arguments. onFailure must be fit to run on that thread.
    launchThreads().start([path = std::move(path), onFailure = std::move(onFailure)] {
        std::string error;
        if (!spawnDetached(path, &error) && onFailure) onFailure(error);
    });
}

void startApplicationInBackground(std::function<void(const std::string&)> onFailure) {
    // applicationPath is called inside the thread as well, so its file checks do not hold up the
    // caller.
    launchThreads().start([onFailure = std::move(onFailure)] {
        std::string error;
        if (!spawnDetached(applicationPath(), &error) && onFailure) onFailure(error);
    });
}

}  // namespace quorvelle::applauncher
