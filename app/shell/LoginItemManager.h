#pragma once

#include <optional>
#include <string>

namespace qv {

// Launch at login through the desktop's autostart folder: an entry
// "${XDG_CONFIG_HOME:-~/.config}/autostart/<desktop id>.desktop" that starts our executable,
// named like the installed desktop entry. No approval step exists on Linux, so enabling either
// works or names the error.
// Thread: main (the settings window's switch).
class LoginItemManager {
public:
    static constexpr char kFileName[] = QV_DESKTOP_ID ".desktop";
    // The entry's earlier name: it counts while the entry of kFileName is absent, and enabling or
    // disabling removes it (so the application is never started twice at login).
    static constexpr char kEarlierFileName[] = "quorvelle-pro.desktop";

    // Writes (replacing) or removes the entry. Nothing on success, else the error's text
    // (strerror) for the user. Removing an entry that is not there succeeds.
    static std::optional<std::string> setEnabled(bool enabled);
    // The entry (else the one of the earlier name) exists and does not say "Hidden=true" (how a
    // desktop turns an entry off).
    static bool isEnabled();
    // The entry's location; nothing without a config folder.
    static std::optional<std::string> entryPath();

    // The entry's text for `executable`.
    static std::string desktopEntry(const std::string& executable);
    // One argument of an Exec key: quoted when it holds a reserved character, then escaped as a
    // string value of the file.
    static std::string execArgument(const std::string& argument);
};

}  // namespace qv
