#pragma once

// Where the application and the plug-in meet: the folder of the link's sockets.
// Header-only and dependent on nothing but the C++ and POSIX libraries, because the plug-in
// compiles it too and both sides must always reach the same path.

#include <sys/un.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace qv::socketfolder {

// The file beside the sockets in which the running application notes its own executable's path,
// so that the plug-in can start it again wherever it was installed.
inline constexpr char kApplicationPathFile[] = "quorvelle-pro.path";

inline bool isAbsoluteSetting(const char* value) {
    return value != nullptr && value[0] == '/';
}

// $XDG_DATA_HOME/Quorvelle when XDG_DATA_HOME is set, non-empty and absolute, else
// $HOME/.local/share/Quorvelle; nothing when neither gives a folder.
inline std::optional<std::string> folder(const char* xdgDataHome, const char* home) {
    if (isAbsoluteSetting(xdgDataHome)) return std::string(xdgDataHome) + "/Quorvelle";
    if (isAbsoluteSetting(home)) return std::string(home) + "/.local/share/Quorvelle";
    return std::nullopt;
}

inline std::optional<std::string> folder() {
    return folder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

// The socket's path, or nothing when there is no folder or the path does not fit sockaddr_un
// (a cut path would name another file).
inline std::optional<std::string> socketPath(const std::optional<std::string>& dir,
                                             std::string_view name) {
    if (!dir) return std::nullopt;
    std::string path = *dir + "/" + std::string(name);
    if (path.size() + 1 > sizeof(sockaddr_un{}.sun_path)) return std::nullopt;
    return path;
}

inline std::optional<std::string> socketPath(std::string_view name) {
    return socketPath(folder(), name);
}

}  // namespace qv::socketfolder
