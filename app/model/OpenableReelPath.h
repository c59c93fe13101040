#pragma once

#include <string>

namespace qv {

// Whether a reel path that came from outside (a session's saved list, an import) may be opened:
// an absolute path, valid UTF-8, that resolves (links followed) to an existing regular file.
// Callers report a refused path as unreadable and never open it.
// Thread: any.
bool isOpenableReelPath(const std::string& path);

}  // namespace qv
