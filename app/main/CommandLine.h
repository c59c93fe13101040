#pragma once

#include <optional>

namespace qv {

// The executable's command line, read before anything else starts: "--help" and "--version"
// print and end the process before the display, the single-instance lock, the crash handler or
// the logs are touched. Qt's own options (such as -platform or -style) pass through to the
// application object; any other argument is an error.
//
// Returns the process's exit status when the program must end now (0 after the help or the
// version, 2 after an error, written to standard error), or nothing to go on with the launch.
// Thread: main, before the application object exists.
std::optional<int> handleCommandLine(int argc, char** argv);

}  // namespace qv
