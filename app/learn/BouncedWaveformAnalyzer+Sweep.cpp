// The leftover sweep: work folders of earlier learns, removed without following any link.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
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

}  // namespace

int BouncedWaveformAnalyzer::sweepLeftovers(double olderThanSeconds) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const double cutoff = secondsOf(now) - olderThanSeconds;

    std::vector<std::string> folders;
    if (auto fallback = bounceFallbackDirectory()) folders.push_back(*fallback);
    const std::string chosen =
        EngineSettings::current().stringValue(kBounceWorkDirectoryKey, std::string_view{});
    if (!chosen.empty() &&
        (folders.empty() || standardised(chosen) != standardised(folders.front()))) {
        folders.push_back(chosen);
    }
    int deleted = 0;
    for (const std::string& folder : folders) deleted += sweepFolder(folder, cutoff);
    return deleted;
}

}  // namespace qv
