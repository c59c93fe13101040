// The leftover sweep: scripting clients that a crashed run left writing into its work folder,
// ended; work folders of earlier learns, removed without following any link.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

#include "app/learn/BounceWorkFolder.h"
#include "app/learn/BouncedWaveformAnalyzer.h"
#include "engine/base/EngineSettings.h"

namespace qv {
namespace {

// Deeper trees than this are left in place rather than holding a descriptor per level.
constexpr int kMaxDepth = 64;

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The names in the folder open at `fd`, "." and ".." left out.
std::vector<std::string> namesIn(int fd) {
    std::vector<std::string> names;
    const int copy = ::dup(fd);
    if (copy < 0) return names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(copy), &::closedir);
    if (!dir) {
        ::close(copy);
        return names;
    }
    while (const dirent* item = ::readdir(dir.get())) {
        const std::string name = item->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    return names;
}

// Removes the folder `name` in the folder open at `parent` with everything in it. Links inside
// are removed as links; nothing is ever followed.
bool removeFolderAt(int parent, const std::string& name, int depth) {
    if (depth > kMaxDepth) return false;
    const Fd folder(
        ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) return false;
    for (const std::string& child : namesIn(folder.get())) {
        struct stat st {};
        if (::fstatat(folder.get(), child.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            removeFolderAt(folder.get(), child, depth + 1);
        } else {
            ::unlinkat(folder.get(), child.c_str(), 0);
        }
    }
    return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

double secondsOf(const timespec& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

int sweepFolder(const std::string& path, double cutoff) {
    const Fd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return 0;
    int deleted = 0;
    for (const std::string& name : namesIn(folder.get())) {
        if (name.starts_with('.') || !name.starts_with(kLearnWorkFolderPrefix)) continue;
        struct stat st {};
        if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // Only what this user made: never a link, a device or another user's folder.
        if (st.st_uid != ::geteuid()) continue;
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
        if (secondsOf(st.st_mtim) >= cutoff) continue;
        const bool removed = S_ISDIR(st.st_mode) ? removeFolderAt(folder.get(), name, 0)
                                                 : ::unlinkat(folder.get(), name.c_str(), 0) == 0;
        if (removed) ++deleted;
    }
    return deleted;
}

std::string standardised(const std::string& path) {
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

// The bounce fallback folder and the chosen bounce folder (once when both are the same).
std::vector<std::string> sweptFolders() {
    std::vector<std::string> folders;
    if (auto fallback = bounceFallbackDirectory()) folders.push_back(*fallback);
    const std::string chosen =
        EngineSettings::current().stringValue(kBounceWorkDirectoryKey, std::string_view{});
    if (!chosen.empty() &&
        (folders.empty() || standardised(chosen) != standardised(folders.front()))) {
        folders.push_back(chosen);
    }
    return folders;
}

// The whole of a small /proc file ("" when it cannot be read).
std::string procText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The parent of process `pid` from its /proc stat line, or 0.
pid_t parentOf(const std::string& pid) {
    const std::string stat = procText("/proc/" + pid + "/stat");
    // "pid (name) state ppid ...": the name may hold spaces and brackets; the last ")" ends it.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size()) return 0;
    return static_cast<pid_t>(std::atol(stat.c_str() + close + 4));
}

// Whether `arguments` (NUL-separated) give the client's "--wav" a file directly inside a learn
// work folder of one of `folders`.
bool bouncesInto(const std::string& arguments, const std::vector<std::string>& folders) {
    std::vector<std::string> words;
    for (size_t start = 0; start < arguments.size();) {
        const size_t end = arguments.find('\0', start);
        words.push_back(arguments.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i] != "--wav") continue;
        const std::filesystem::path wav = std::filesystem::path(words[i + 1]).lexically_normal();
        const std::filesystem::path work = wav.parent_path();
        if (!work.filename().string().starts_with(kLearnWorkFolderPrefix)) continue;
        for (const std::string& folder : folders)
            if (standardised(work.parent_path().string()) == standardised(folder)) return true;
    }
    return false;
}

}  // namespace

int BouncedWaveformAnalyzer::endLeftoverClients() {
    const std::vector<std::string> folders = sweptFolders();
    if (folders.empty()) return 0;
    const std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
    if (!proc) return 0;
    const pid_t self = ::getpid();
    int ended = 0;
    while (const dirent* item = ::readdir(proc.get())) {
        const std::string name = item->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto pid = static_cast<pid_t>(std::atol(name.c_str()));
        if (pid == self || parentOf(name) == self) continue;
        struct stat st {};
        if (::stat(("/proc/" + name).c_str(), &st) != 0 || st.st_uid != ::geteuid()) continue;
        if (!bouncesInto(procText("/proc/" + name + "/cmdline"), folders)) continue;
        if (::kill(pid, SIGKILL) == 0) ++ended;
    }
    return ended;
}

int BouncedWaveformAnalyzer::sweepLeftovers(double olderThanSeconds) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const double cutoff = secondsOf(now) - olderThanSeconds;
    int deleted = 0;
    for (const std::string& folder : sweptFolders()) deleted += sweepFolder(folder, cutoff);
    return deleted;
}

}  // namespace qv
