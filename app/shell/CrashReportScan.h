#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qv {

// One scan of the crash-reports folder for a report newer than the last one handled. Pure file
// work (no settings, no prompt), so it runs on the scan queue and the tests call it directly.
//
// Only names matching "QuorvellePro-[A-Za-z0-9._-]+.ips" count (a name becomes a request header),
// only regular files at the top level, and only those modified strictly after the stored date;
// the newest of them is read (up to 4 MiB, then cut behind a marker line) and offered. Dates are
// whole milliseconds since the epoch, file times cut to the millisecond like the stored date.
struct CrashReportScan {
    static constexpr size_t kMaxReportBytes = 4 * 1024 * 1024;
    static constexpr char kCutMarker[] = "\n[rapport tronqué à 4 Mio]\n";

    struct Report {
        std::string content;
        std::string filename;
    };
    struct Outcome {
        // To store as the last check date.
        std::optional<int64_t> storeDateMs;
        // For the journal.
        std::optional<std::string> logLine;
        std::optional<Report> report;
    };

    // `lastCheckMs`: the stored date, nothing when no scan ran yet (or it is not a date).
    static Outcome run(const std::string& folder, std::optional<int64_t> lastCheckMs,
                       int64_t nowMs);

    static bool isReportName(const std::string& name);
};

}  // namespace qv
