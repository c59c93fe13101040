#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// Our own crash reports (Linux writes none per application). install() runs first in main: on
// SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT the handler, on an alternate stack (so a stack
// overflow is reported too), writes "QuorvellePro-YYYY-MM-DD-HHMMSS-<pid>.ips" (created
// exclusively, mode 0600) into the crash-reports folder: the signal, its code and fault address,
// the backtrace and the executable mappings of /proc/self/maps; then the signal is raised again
// with its default action, so the process ends as it would have. CrashReporter offers the report
// at the next launch.
//
// The handler uses async-signal-safe calls only: the folder's descriptor and the fixed texts are
// prepared by install(), backtrace() is warmed up there (its first call loads the unwinder), and
// the date is computed from the clock without the libc time functions (the UTC offset is the one
// in force at install). One crash writes one report: a second thread faulting meanwhile waits for
// the first to end the process; a fault inside the handler ends it at once.
// Thread: install() on the main thread before other threads start; the handler on any thread
// (the alternate stack serves the main thread).
class CrashHandler {
public:
    // False when the folder cannot be made private or opened; nothing is installed then.
    static bool install(const std::string& folder, std::string_view appVersion,
                        std::string_view executable);

    // "QuorvellePro-2026-12-13-224105-4242.ips" for a local time given as seconds since the
    // epoch plus the UTC offset. Writes into `out` (at least kNameCapacity bytes) without
    // allocating; answers the length.
    static constexpr size_t kNameCapacity = 64;
    static size_t reportName(int64_t epochSeconds, int64_t utcOffsetSeconds, pid_t pid,
                             char* out);
};

}  // namespace qv
