#include "app/shell/CrashReportScan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace qv {
namespace {

constexpr char kPrefix[] = "QuorvellePro-";
constexpr char kSuffix[] = ".ips";

bool isNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

int64_t modifiedMs(const struct stat& st) {
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
}

// Length of the valid UTF-8 text at the start of `text`, or nothing when an invalid sequence
// occurs before `end` (a sequence cut by `end` itself is left out, not an error).
std::optional<size_t> validUtf8Prefix(const std::string& text, size_t end) {
    size_t i = 0;
    while (i < end) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        uint32_t min = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2, min = 0x80, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, min = 0x800, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, min = 0x10000, code = c & 0x07;
        } else {
            return std::nullopt;
        }
        if (i + length > end) {
            // Cut by the limit: valid only when what there is of it is a valid beginning.
            if (end == text.size()) return std::nullopt;
            for (size_t k = i + 1; k < end; ++k)
                if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) return std::nullopt;
            return i;
        }
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return std::nullopt;
        i += length;
    }
    return i;
}

// The report's text, cut at kMaxReportBytes behind the marker; nothing when it cannot be read or
// is not UTF-8.
std::optional<std::string> readReport(int folderFd, const std::string& name) {
    const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::string text;
    const size_t limit = CrashReportScan::kMaxReportBytes + 1;  // one more tells it is longer
    text.resize(limit);
    size_t size = 0;
    while (size < limit) {
        const ssize_t n = ::read(fd, text.data() + size, limit - size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        size += static_cast<size_t>(n);
    }
    ::close(fd);
    text.resize(size);
    const bool longer = size > CrashReportScan::kMaxReportBytes;
    const size_t end = longer ? CrashReportScan::kMaxReportBytes : size;
    const auto valid = validUtf8Prefix(text, end);
    if (!valid) return std::nullopt;
    text.resize(*valid);
    if (longer) text += CrashReportScan::kCutMarker;
    return text;
}

}  // namespace

bool CrashReportScan::isReportName(const std::string& name) {
    const size_t prefix = sizeof kPrefix - 1;
    const size_t suffix = sizeof kSuffix - 1;
    if (name.size() <= prefix + suffix) return false;
    if (name.compare(0, prefix, kPrefix) != 0) return false;
    if (name.compare(name.size() - suffix, suffix, kSuffix) != 0) return false;
    for (size_t i = prefix; i < name.size() - suffix; ++i)
        if (!isNameCharacter(name[i])) return false;
    return true;
}

CrashReportScan::Outcome CrashReportScan::run(const std::string& folder,
                                              std::optional<int64_t> lastCheckMs, int64_t nowMs) {
    Outcome outcome;
    // The very first scan on a machine offers nothing: it only marks the moment.
    if (!lastCheckMs) {
        outcome.storeDateMs = nowMs;
        return outcome;
    }
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(folderFd >= 0 ? ::fdopendir(folderFd) : nullptr,
                                            &::closedir);
    if (!dir) {
        if (folderFd >= 0) ::close(folderFd);
        outcome.logLine = "CrashReporter : " + folder + " illisible";
        return outcome;
    }
    std::optional<std::string> newest;
    int64_t newestMs = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (!isReportName(name)) continue;
        struct stat st {};
        if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode)) continue;
        const int64_t ms = modifiedMs(st);
        if (ms <= *lastCheckMs) continue;
        // Of equal dates the first listed wins.
        if (!newest || ms > newestMs) {
            newest = name;
            newestMs = ms;
        }
    }
    if (!newest) return outcome;
    auto content = readReport(folderFd, *newest);
    // Unreadable or not text: nothing now; the next scan tries again.
    if (!content) return outcome;
    // Stored before the user is asked: a report is never offered twice, whatever the answer.
    outcome.storeDateMs = newestMs;
    outcome.logLine =
        "CrashReporter : rapport de crash détecté (" + *newest + "), proposition d'envoi";
    outcome.report = Report{std::move(*content), *newest};
    return outcome;
}

}  // namespace qv
