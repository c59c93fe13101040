/*
 * Turns launch at login on or off by writing or unlinking one file in the autostart folder, and
 * reads the state back from that file, keeping none in memory. Enabling creates the folder, builds
 * the text around the escaped path of our executable, writes it to a temporary file and renames
 * that into place. Failures travel as errno values through the helpers and become text only in
 * setEnabled.
 */
#include "app/shell/LoginItemManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "app/shell/OwnExecutable.h"
#include "engine/base/SocketFolder.h"

namespace qv {
namespace {

std::string errorText(int error) { return std::strerror(error); }

std::optional<std::string> configDir() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (socketfolder::isAbsoluteSetting(config)) return std::string(config);
    const char* home = std::getenv("HOME");
    if (socketfolder::isAbsoluteSetting(home)) return std::string(home) + "/.config";
    return std::nullopt;
}

// mkdir -p; 0 or an errno value.
int makeFolders(const std::string& path) {
    // The search starts at 1 so that the leading slash does not yield an empty path.
    // "/home/a/.config" makes "/home", "/home/a", then the whole path, when no slash is left and
    // substr takes everything.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
        if (slash == std::string::npos) break;
    }
    return 0;
}

int writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // write may accept only part of the text, so each turn resumes at the first unwritten
        // byte; an interrupted call is simply repeated.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace

std::optional<std::string> LoginItemManager::entryPath() {
    auto config = configDir();
    if (!config) return std::nullopt;
    return *config + "/autostart/" + kFileName;
}

namespace {

std::string earlierEntryPath(const std::string& entry) {
    return entry.substr(0, entry.rfind('/') + 1) + LoginItemManager::kEarlierFileName;
}

// Whether the entry at `path` starts the application: nothing when there is no such file.
std::optional<bool> entryStarts(const std::string& path) {
    std::ifstream file(path);
    if (!file) return std::nullopt;
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("Hidden", 0) != 0) continue;
        // "Hidden = true" is the same key; blanks around '=' are allowed.
        std::string rest = line.substr(6);
        // When only blanks remain, find_first_not_of gives npos and erase empties the string,
        // which the next test skips. That test also drops longer keys that merely begin with
        // "Hidden".
        rest.erase(0, rest.find_first_not_of(" \t"));
        if (rest.empty() || rest[0] != '=') continue;
        rest.erase(0, 1);
        rest.erase(0, rest.find_first_not_of(" \t"));
        // The carriage return is trimmed too, since getline leaves it on lines that end in CR LF.
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r'))
            rest.pop_back();
        if (rest == "true") return false;
    }
    return true;
}

}  // namespace

std::string LoginItemManager::execArgument(const std::string& argument) {
    // Desktop Entry rules: an argument holding a reserved character goes between double quotes,
    // inside which ", `, $ and \ take a backslash; % is doubled (field codes).
    static constexpr char kReserved[] = " \t\n\"'\\><~|&;$*?#()`";
    // Two layers of escaping, in this order: the Exec quoting first, then the file's string
    // escapes over its result. The argument a\b becomes "a\\b" with its quotes in the first pass
    // and "a\\\\b" in the second. A percent sign is doubled even in an unquoted word.
    std::string word;
    const bool quoted = argument.find_first_of(kReserved) != std::string::npos;
    if (quoted) word += '"';
    for (char c : argument) {
        if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) word += '\\';
        if (c == '%') word += '%';
        word += c;
    }
    if (quoted) word += '"';
    // Then the value escapes of the file itself.
    std::string value;
    for (char c : word) {
        switch (c) {
        case '\\': value += "\\\\"; break;
        case '\n': value += "\\n"; break;
        case '\t': value += "\\t"; break;
        case '\r': value += "\\r"; break;
        default: value += c;
        }
    }
    return value;
}

std::string LoginItemManager::desktopEntry(const std::string& executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quorvelle Pro\n"
           "Comment=Video player in sync with the DAW\n"
           "Exec=" +
           execArgument(executable) +
           "\n"
           "Icon=" QV_DESKTOP_ID "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::optional<std::string> LoginItemManager::setEnabled(bool enabled) {
    const auto path = entryPath();
    if (!path) return errorText(ENOENT);
    const std::string earlier = earlierEntryPath(*path);
    if (!enabled) {
        // An entry already gone counts as removed. Any other failure stops here, so the earlier
        // name is not tried after the current one fails.
        for (const std::string& entry : {*path, earlier}) {
            if (::unlink(entry.c_str()) != 0 && errno != ENOENT) return errorText(errno);
        }
        return std::nullopt;
    }
    const std::string folder = path->substr(0, path->rfind('/'));
    if (const int error = makeFolders(folder)) return errorText(error);
    // Written beside the entry and renamed over it: a crash never leaves half an entry.
    const std::string temporary = *path + ".new";
    ::unlink(temporary.c_str());
    // O_EXCL insists on creating the file afresh, which is why a leftover from an interrupted run
    // is unlinked first.
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return errorText(errno);
    int error = writeAll(fd, desktopEntry(ownExecutable()));
    // close can report a delayed write failure, so it counts as well, but it does not replace an
    // error already recorded. The rename runs only when both succeeded.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path->c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return errorText(error);
    }
    // The earlier entry goes only after the new one is in place, so a failure before this point
    // leaves it working.
    if (::unlink(earlier.c_str()) != 0 && errno != ENOENT) return errorText(errno);
    return std::nullopt;
}

bool LoginItemManager::isEnabled() {
    const auto path = entryPath();
    if (!path) return false;
    // A current entry that is hidden answers false at once; the earlier name is consulted only
    // when the current file cannot be opened.
    if (auto starts = entryStarts(*path)) return *starts;
    return entryStarts(earlierEntryPath(*path)).value_or(false);
}

}  // namespace qv
