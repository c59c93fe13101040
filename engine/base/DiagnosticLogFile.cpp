#include "engine/base/DiagnosticLogFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <vector>

#include "engine/base/EngineSettings.h"
#include "engine/base/Paths.h"

namespace qv {
namespace {

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

}  // namespace

std::string DiagnosticLogFile::timeOfDay() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    tm local{};
    localtime_r(&tv.tv_sec, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, int(tv.tv_usec / 1000));
    return text;
}

template <const char* FileName>
DiagnosticLogFile& NamedDiagnosticLog<FileName>::file() {
    static DiagnosticLogFile log(FileName, [] { return paths::logsDir(); });
    return log;
}

template struct NamedDiagnosticLog<kScrubDiagLogName>;
template struct NamedDiagnosticLog<kSyncDiagnosticLogName>;
template struct NamedDiagnosticLog<kDiagnosticLogName>;

DiagnosticLogFile::DiagnosticLogFile(std::string fileName, FolderProvider folder)
    : fileName_(std::move(fileName)), folderProvider_(std::move(folder)) {}

bool DiagnosticLogFile::isEnabled() {
    return EngineSettings::current().diagnosticLoggingEnabled();
}

std::string DiagnosticLogFile::markerLine() {
    return "[journal réduit de moitié : plafond de " + std::to_string(kCapBytes >> 20) +
           " Mo atteint]\n";
}

const std::string& DiagnosticLogFile::pathLocked() {
    static const std::string kNone;
    if (!path_) {
        auto folder = folderProvider_();
        if (!folder || !paths::ensurePrivateDir(*folder)) return kNone;  // asked again next time
        path_ = *folder + "/" + fileName_;
    }
    return *path_;
}

std::string DiagnosticLogFile::path() {
    std::lock_guard lock(mutex_);
    return pathLocked();
}

void DiagnosticLogFile::log(std::string_view text) {
    if (isEnabled()) write(text);
}

void DiagnosticLogFile::write(std::string_view text) {
    appendAlways([&] {
        std::string line = timeOfDay();
        line += ' ';
        line += text;
        line += '\n';
        return line;
    });
}

void DiagnosticLogFile::append(const std::function<std::string()>& build) {
    if (isEnabled()) appendAlways(build);
}

void DiagnosticLogFile::appendAlways(const std::function<std::string()>& build) {
    std::lock_guard lock(mutex_);
    const std::string& path = pathLocked();
    if (path.empty()) return;

    const int fd = openLockedFile(path);
    if (fd < 0) return;
    struct stat st {};
    int out = fd;
    if (fstat(fd, &st) == 0 && size_t(st.st_size) > kCapBytes &&
        !cutLocked(out, path, size_t(st.st_size))) {
        ::close(fd);
        return;
    }
    const std::string line = build();
    writeAll(out, line.data(), line.size());
    if (out != fd) ::close(out);
    ::close(fd);  // releases the file lock
}

void DiagnosticLogFile::replace(const std::function<std::string()>& build) {
    if (!isEnabled()) return;
    std::lock_guard lock(mutex_);
    const std::string& path = pathLocked();
    if (path.empty()) return;

    // The old file stays locked until the new one has its name, so no writer's line goes into
    // the old file after the text below was built.
    const int old = openLockedFile(path);
    if (old < 0) return;
    const std::string content = build();
    std::string temp = path + ".XXXXXX";
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out >= 0) {
        if (fchmod(out, 0600) != 0 || flock(out, LOCK_EX) != 0 ||
            !writeAll(out, content.data(), content.size()) ||
            ::rename(temp.c_str(), path.c_str()) != 0) {
            ::unlink(temp.c_str());
        }
        ::close(out);
    }
    ::close(old);
}

int DiagnosticLogFile::openLockedFile(const std::string& path) {
    // Other writers (another log object on the same file, another process) cut or rewrite the
    // file by renaming a new one over it, under the file's advisory lock. A descriptor taken
    // before such a rename names the old, unlinked file: its lines would be lost. So the lock is
    // taken and then the path checked to still name the locked file; else the new one is opened.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd =
            ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return -1;
        struct stat opened {};
        if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != geteuid()) {
            ::close(fd);
            return -1;
        }
        int locked;
        while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        struct stat named {};
        if (locked == 0 && lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino)
            return fd;
        ::close(fd);
        if (locked != 0) return -1;
    }
    return -1;
}

std::string_view DiagnosticLogFile::keptTail(std::string_view tail) {
    const size_t lineFeed = tail.find('\n');
    if (lineFeed != std::string_view::npos) return tail.substr(lineFeed + 1);
    size_t first = 0;
    while (first < tail.size() && (static_cast<unsigned char>(tail[first]) & 0xC0) == 0x80) ++first;
    return tail.substr(first);
}

bool DiagnosticLogFile::cutLocked(int& fd, const std::string& path, size_t size) {
    std::vector<char> tail(kKeepBytes);
    size_t got = 0;
    const off_t from = off_t(size - kKeepBytes);
    while (got < tail.size()) {
        ssize_t n = ::pread(fd, tail.data() + got, tail.size() - got, from + off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    if (got != tail.size()) return false;
    const std::string_view kept = keptTail(std::string_view(tail.data(), tail.size()));

    std::string temp = path + ".XXXXXX";
    int out = ::mkostemp(temp.data(), O_CLOEXEC | O_APPEND);
    if (out < 0) return false;
    const std::string marker = markerLine();
    // The new file is locked before it takes the old one's name, so a writer that opens it
    // meanwhile waits until this line is written too.
    if (fchmod(out, 0600) != 0 || flock(out, LOCK_EX) != 0 ||
        !writeAll(out, marker.data(), marker.size()) ||
        !writeAll(out, kept.data(), kept.size()) || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::close(out);
        ::unlink(temp.c_str());
        return false;
    }
    fd = out;
    return true;
}

void DiagnosticLogFile::clear() {
    std::lock_guard lock(mutex_);
    const std::string& path = pathLocked();
    if (path.empty()) return;
    // Under the file's lock, so that no other writer's cut is half done.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ::unlink(path.c_str());
    if (fd >= 0) ::close(fd);
}

}  // namespace qv
