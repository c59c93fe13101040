#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/DiagnosticLogFile.h"
#include "engine/base/HostClock.h"

namespace qv {

// The shell's two logs, beside the engine's ScrubDiagLog in the logs folder, both written only
// while the `diagnosticLoggingEnabled` setting is on (nothing is made, and no time moves, while it
// is off) and capped like every log file (DiagnosticLogFile).
//
//   diagnostic_pro.log  timed marks of slow, step-by-step work:
//                       "HH:mm:ss.SSS [+   123ms | Δ     4ms] text"
//   sync_debug_pro.log  the synchronisation trace: "HH:mm:ss.SSS [+    12345ms] text"

// Line forms. Milliseconds are printed without decimals, right-aligned in their field (6 for
// marks, 9 for the trace); a wider value widens the field, nothing is cut. Never locale-dependent.
std::string paddedMilliseconds(double ms, int width);
std::string diagnosticMarkLine(std::string_view timeOfDay, double sinceStartMs, double sinceLastMs,
                               std::string_view text);
std::string diagnosticHeaderLine(std::string_view timeOfDay, std::string_view reason,
                                 std::string_view date);
std::string syncTraceLine(std::string_view timeOfDay, double elapsedMs, std::string_view text);
// The local date and time with the UTC offset: "2026-12-13 16:03:23 +0100".
std::string localDateText();

// Milliseconds from `fromNs` to `toNs` (monotonic nanoseconds; never negative).
double elapsedMilliseconds(int64_t fromNs, int64_t toNs);

// The timed log: reset() starts the file afresh with a header line and restarts both times;
// mark() appends a line with the milliseconds since the reset and since the previous mark.
// Thread: any. The times live under the file's lock, so a mark from a background queue and one
// from the main thread never share a previous-mark time.
class MarkDiagnosticLog {
public:
    MarkDiagnosticLog(DiagnosticLogFile& file, const HostClock& clock);

    void reset(std::string_view reason);
    void mark(std::string_view text);
    // A mark written whatever the setting says (DiagnosticLogFile::write()).
    void notice(std::string_view text);

    // Whether a reset or a mark ran with the setting on.
    bool timesSet() const;

private:
    // Runs under the file's lock.
    std::string markLine(std::string_view text);

    DiagnosticLogFile& file_;
    const HostClock& clock_;
    // written only inside the file's lock (in the builders handed to it)
    std::optional<int64_t> startNs_;
    std::optional<int64_t> lastMarkNs_;
};

// The trace log: log() appends a line with the milliseconds since the log's start, which the
// first reset() or log() of the process fixes (reset() fixes it whatever the setting) and nothing
// moves afterwards; reset() empties the file.
// Thread: any (the file's lock is held while a line is built and appended).
class TraceDiagnosticLog {
public:
    TraceDiagnosticLog(DiagnosticLogFile& file, const HostClock& clock);

    void reset();
    void log(std::string_view text);

    std::optional<int64_t> startNs() const;

private:
    int64_t fixStart();

    DiagnosticLogFile& file_;
    const HostClock& clock_;
    std::atomic<int64_t> startNs_{-1};
};

// The process-wide logs, with their static interface.
struct DiagnosticLog {
    static MarkDiagnosticLog& instance();
    static bool isEnabled() { return DiagnosticLogFile::isEnabled(); }
    static void reset(std::string_view reason) { instance().reset(reason); }
    static void mark(std::string_view text) { instance().mark(text); }
    static void notice(std::string_view text) { instance().notice(text); }
    // The location of "diagnostic_pro.log"; empty without a logs folder.
    static std::string path();
    // Removes the file (tests).
    static void clear();
};

struct SyncDiagnosticLog {
    static TraceDiagnosticLog& instance();
    static bool isEnabled() { return DiagnosticLogFile::isEnabled(); }
    static void reset() { instance().reset(); }
    static void log(std::string_view text) { instance().log(text); }
    static std::string path();
    static void clear();
};

}  // namespace qv
