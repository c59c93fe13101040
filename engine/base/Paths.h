#pragma once

#include <optional>
#include <string>

namespace qv::paths {

// The application's folders, from HOME and the XDG variables (read on every call, so tests can
// point them at a temporary home). Each answer is nothing when neither the XDG variable nor HOME
// gives an absolute folder. None of these creates anything; see ensurePrivateDir().

// $XDG_DATA_HOME/Quorvelle: the sockets and data shared with the plug-in.
std::optional<std::string> dataDir();
// $XDG_STATE_HOME/Quorvelle Pro/logs
std::optional<std::string> logsDir();
// $XDG_STATE_HOME/Quorvelle Pro/crash-reports
std::optional<std::string> crashReportsDir();
// $XDG_CACHE_HOME/Quorvelle Pro: bounce work, never the shared /tmp.
std::optional<std::string> cacheDir();
// $XDG_CONFIG_HOME/Quorvelle/Quorvelle Pro.json: user settings.
std::optional<std::string> settingsFile();

// Makes sure `path` is a folder of ours with mode 0700, creating it (and missing parents) if
// needed. False when it cannot be created, is a symbolic link, is not a folder or belongs to
// another user.
bool ensurePrivateDir(const std::string& path);

}  // namespace qv::paths
