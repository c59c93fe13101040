/*
 * Builds the application's paths from the environment and prepares private folders. The path
 * functions only join strings: xdgBase() picks the base folder, under() appends the application's
 * part and passes a missing base on. ensurePrivateDir() is the one function here that touches the
 * disk, so a caller runs it on a folder before relying on its mode.
 */
#include "engine/base/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "engine/base/SocketFolder.h"

namespace qv::paths {
namespace {

std::optional<std::string> xdgBase(const char* variable, const char* homeRelative) {
    const char* value = std::getenv(variable);
    // A variable that is unset or not accepted as absolute is skipped in favour of HOME; with
    // HOME=/home/u and no XDG_CACHE_HOME, the cache base is /home/u/.cache.
    if (socketfolder::isAbsoluteSetting(value)) return std::string(value);
    const char* home = std::getenv("HOME");
    if (socketfolder::isAbsoluteSetting(home)) return std::string(home) + "/" + homeRelative;
    return std::nullopt;
}

std::optional<std::string> under(std::optional<std::string> base, const char* rest) {
    if (!base) return std::nullopt;
    return *base + "/" + rest;
}

}  // namespace

std::optional<std::string> dataDir() { return socketfolder::folder(); }

std::optional<std::string> logsDir() {
    return under(xdgBase("XDG_STATE_HOME", ".local/state"), "Quorvelle Pro/logs");
}

std::optional<std::string> crashReportsDir() {
    return under(xdgBase("XDG_STATE_HOME", ".local/state"), "Quorvelle Pro/crash-reports");
}

std::optional<std::string> cacheDir() {
    return under(xdgBase("XDG_CACHE_HOME", ".cache"), "Quorvelle Pro");
}

std::optional<std::string> settingsFile() {
    return under(xdgBase("XDG_CONFIG_HOME", ".config"), "Quorvelle/Quorvelle Pro.json");
}

bool ensurePrivateDir(const std::string& path) {
    // The walk below starts after a leading slash, so a relative path is refused before anything
    // is created.
    if (path.empty() || path[0] != '/') return false;
    // Parents are ordinary folders; only the last one is private.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string parent = path.substr(0, slash);
        // For /a/b/c this makes /a, then /a/b. EEXIST is the usual case and keeps the existing
        // folder's mode.
        if (mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // EEXIST above says nothing about what is there, so the entry itself is examined; lstat,
    // unlike stat, reports a link instead of its target.
    if (lstat(path.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
    // Reached for an older folder with another mode, or when the umask took bits from the new one.
    if ((st.st_mode & 0777) != 0700 && chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

}  // namespace qv::paths
