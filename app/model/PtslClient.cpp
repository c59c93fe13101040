/*
 * Locates the scripting client, checks its file, picks an interpreter and fills in a QProcess, but
 * leaves starting the client to the caller. The one piece of mutable state is the search folder
 * override, which has its own mutex; the other functions work from their arguments, the file
 * system and the environment. choosePython3() relies on hasGrpcTools(), which does start a short
 * process and blocks the calling thread until it ends or runs out of time.
 */
#include "app/model/PtslClient.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "engine/base/NumberText.h"

#ifndef QV_INSTALL_PREFIX
#define QV_INSTALL_PREFIX "/usr/local"
#endif

namespace qv::ptsl {

namespace {

// An empty override means the default folders, so setSearchFolders(std::nullopt) puts them back in
// force.
std::mutex foldersMutex;
// guarded by foldersMutex
std::optional<SearchFolders> foldersOverride;

QStringList toQStringList(const std::vector<std::string>& items) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(items.size()));
    for (const std::string& item : items) list.append(QString::fromStdString(item));
    return list;
}

}  // namespace

std::optional<std::string> executableDir() {
    char buffer[PATH_MAX];
    // readlink() adds no terminating zero, so the string below is built from the returned length.
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return std::nullopt;
    std::filesystem::path exe(std::string(buffer, static_cast<size_t>(length)));
    if (!exe.is_absolute()) return std::nullopt;
    return exe.parent_path().string();
}

SearchFolders defaultSearchFolders() {
    return SearchFolders{executableDir().value_or(std::string()),
                         std::string(QV_INSTALL_PREFIX) + "/lib/quorvelle"};
}

SearchFolders searchFolders() {
    {
        // The override is copied out under the lock; the defaults are worked out after it is
        // released, since they touch no shared state.
        std::lock_guard lock(foldersMutex);
        if (foldersOverride) return *foldersOverride;
    }
    return defaultSearchFolders();
}

void setSearchFolders(std::optional<SearchFolders> folders) {
    std::lock_guard lock(foldersMutex);
    foldersOverride = std::move(folders);
}

Result<std::string> trustedClientPath(const std::string& path) {
    char resolved[PATH_MAX];
    // Links are resolved first and every later test is made on the resolved file. That resolved
    // path is also what the caller gets back, so the file to start is the one examined, even when
    // `path` is a link.
    if (!::realpath(path.c_str(), resolved))
        return Error{errno, path + ": " + std::strerror(errno)};
    struct stat info {};
    if (::stat(resolved, &info) != 0) return Error{errno, path + ": " + std::strerror(errno)};
    std::string target(resolved);
    std::string named = target == path ? path : path + " (" + target + ")";
    if (!S_ISREG(info.st_mode)) return Error{EINVAL, named + " is not a regular file"};
    if (info.st_uid != 0 && info.st_uid != ::geteuid())
        return Error{EPERM,
                     named + " belongs to another user (uid " + std::to_string(info.st_uid) + ")"};
    // Either write bit is enough to refuse: mode 0755 passes, while 0775 fails on the group bit.
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return Error{EPERM, named + " is writable by its group or by others"};
    return target;
}

const std::vector<std::string>& pythonCandidates() {
    static const std::vector<std::string> candidates{"/usr/local/bin/python3", "/usr/bin/python3"};
    return candidates;
}

bool hasGrpcTools(const std::string& interpreter, std::chrono::milliseconds limit) {
    QElapsedTimer elapsed;
    elapsed.start();
    QProcess probe;
    probe.setProgram(QString::fromStdString(interpreter));
    probe.setArguments({QStringLiteral("-c"), QStringLiteral("import grpc_tools")});
    // The null device on all three streams keeps the interpreter from waiting for input and its
    // error text out of this program's output.
    probe.setStandardInputFile(QProcess::nullDevice());
    probe.setStandardOutputFile(QProcess::nullDevice());
    probe.setStandardErrorFile(QProcess::nullDevice());
    probe.start();
    const auto limitMs = static_cast<int>(limit.count());
    // A false return has two meanings. NotRunning means the start failed; any other state means
    // the start is merely slow, and the wait below then ends it with no time left.
    if (!probe.waitForStarted(limitMs)) {
        if (probe.state() == QProcess::NotRunning) return false;
    }
    // Starting and finishing share one limit: with 5000 ms allowed and 1200 ms spent on the start,
    // 3800 ms remain. The floor of 0 matters because a negative timeout would make QProcess wait
    // without end.
    const auto left = std::max<qint64>(0, limitMs - elapsed.elapsed());
    if (!probe.waitForFinished(static_cast<int>(left))) {
        probe.kill();
        // Waits for the killed child to be gone, so that the QProcess is not destroyed while it is
        // still running.
        probe.waitForFinished(-1);
        return false;
    }
    return probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

// Candidates are probed one after the other, so the call can block for about the number of
// candidates times `probeLimit`: two candidates at 5 s each make 10 s.
std::optional<std::string> choosePython3(const std::vector<std::string>& candidates,
                                         std::chrono::milliseconds probeLimit) {
    std::optional<std::string> firstExisting;
    for (const std::string& candidate : candidates) {
        std::error_code error;
        // With the error_code overload, a path that cannot be examined counts as absent instead of
        // throwing.
        if (!std::filesystem::exists(candidate, error)) continue;
        if (hasGrpcTools(candidate, probeLimit)) return candidate;
        if (!firstExisting) firstExisting = candidate;
    }
    return firstExisting;
}

void configureProcess(QProcess& process, ClientForm form, const std::string& clientPath,
                      const std::vector<std::string>& extraArgs,
                      const std::optional<std::string>& interpreter) {
    QStringList arguments = toQStringList(extraArgs);
    if (form == ClientForm::compiled) {
        process.setProgram(QString::fromStdString(clientPath));
    } else {
        // The interpreter takes its first argument as the script, so the client's path must
        // precede the client's own options.
        arguments.prepend(QString::fromStdString(clientPath));
        process.setProgram(interpreter ? QString::fromStdString(*interpreter) : QString());
    }
    process.setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    // The client ends with this process: killed when it goes, however it goes (kill -9
    // included), so a bounce never runs on alone. Runs in the child between fork and exec, where
    // only async-signal-safe calls are allowed. When this process was already gone before the
    // request took effect, the child has a new parent and ends at once.
    const pid_t parent = ::getpid();
    // `parent` is read before the fork and captured by value; in the child, getpid() would give
    // the child's own id and the comparison would be meaningless.
    process.setChildProcessModifier([parent] {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
    });
}

// The track is joined to its option with "=", so a track named "-Vox" travels as
// "--bounce-track=-Vox" and is not taken for an option.
std::vector<std::string> trackBounceArguments(const std::string& wavPath, const std::string& track,
                                              double startSeconds, double endSeconds) {
    return {"--wav",
            wavPath,
            "--bounce-track=" + track,
            "--start-seconds",
            numberText(startSeconds),
            "--end-seconds",
            numberText(endSeconds)};
}

std::vector<std::string> mixExportArguments(const std::string& wavPath, double startSeconds,
                                            double endSeconds,
                                            const std::vector<std::string>& buses) {
    std::vector<std::string> arguments{"--wav",           wavPath,
                                       "--start-seconds", numberText(startSeconds),
                                       "--end-seconds",   numberText(endSeconds)};
    for (const std::string& bus : buses) arguments.push_back("--source=" + bus);
    return arguments;
}

}  // namespace qv::ptsl
