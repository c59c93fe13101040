#pragma once

#include <vector>

namespace qv::desktopidentity {

// The application's reverse-DNS id, the name of its installed desktop entry
// ("<id>.desktop"), icon and metainfo. Windows carry it so that docks and task bars group them
// under that entry: as the desktop file name (Wayland's app id) and as the instance part of the
// X11 window class, which the entry's StartupWMClass names.
inline constexpr char kId[] = QV_DESKTOP_ID;

// The arguments to build the application object with: `argv` with Qt's "-name <id>" (the
// window class's instance) after the program, unless the arguments already choose a name; ends
// with a null pointer like argv. The strings are argv's own or static.
// Thread: main, before the application object exists.
std::vector<char*> applicationArguments(int argc, char** argv);

// Sets the application's desktop file name to the id. Thread: main, after the application
// object exists.
void applyDesktopFileName();

}  // namespace qv::desktopidentity
