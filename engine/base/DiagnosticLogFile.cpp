#include "engine/base/DiagnosticLogFile.h"

#include <fcntl.h>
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

// Local time of day with milliseconds: 14:03:07.250
std::string timeStamp() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    tm local{};
    localtime_r(&tv.tv_sec, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, int(tv.tv_usec / 1000));
    return text;
}

}  // namespace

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
    if (!isEnabled()) return;
    std::lock_guard lock(mutex_);
    const std::string& path = pathLocked();
    if (path.empty()) return;

    std::string line = timeStamp();
    line += ' ';
    line += text;
    line += '\n';

    int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        ::close(fd);
        return;
    }
    if (size_t(st.st_size) > kCapBytes && !cutLocked(fd, path, size_t(st.st_size))) {
        ::close(fd);
        return;
    }
    writeAll(fd, line.data(), line.size());
    ::close(fd);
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

    std::string temp = path + ".XXXXXX";
    int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) return false;
    const std::string marker = markerLine();
    if (fchmod(out, 0600) != 0 || !writeAll(out, marker.data(), marker.size()) ||
        !writeAll(out, tail.data(), tail.size()) || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::close(out);
        ::unlink(temp.c_str());
        return false;
    }
    ::close(fd);
    fd = out;
    return true;
}

void DiagnosticLogFile::clear() {
    std::lock_guard lock(mutex_);
    const std::string& path = pathLocked();
    if (!path.empty()) ::unlink(path.c_str());
}

}  // namespace qv
