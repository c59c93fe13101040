#pragma once

#include <string>

namespace qv {

// The path of this program's executable, read from /proc/self/exe once, early in main: a later
// read would name "<path> (deleted)" after the program was replaced on disk. The relaunch and the
// autostart entry start this path.
// Thread: remember at start (main); read from any thread afterwards.
void rememberOwnExecutable();
// The remembered path; read now when rememberOwnExecutable() never ran. Empty when unreadable.
const std::string& ownExecutable();

}  // namespace qv
