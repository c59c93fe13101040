#pragma once

#include <optional>
#include <string>

namespace qv {

// The note beside the plug-in link's socket that names the running application's executable
// (engine/base/SocketFolder.h's kApplicationPathFile): the plug-in starts that program when no
// application answers, wherever it was installed or built.
// Thread: main (at launch).

// Writes `executable` and a newline into `folder` (made private, 0700, when missing), replacing
// the note atomically; the file has mode 0600. False when the folder is refused or the write
// fails (the plug-in then looks elsewhere).
bool writeApplicationPathNote(const std::string& folder, const std::string& executable);
// The same in the link's socket folder; false without one.
bool writeApplicationPathNote(const std::string& executable);

}  // namespace qv
