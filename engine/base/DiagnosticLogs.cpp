/*
 * Forms the lines of the shell's two logs and keeps the times printed in them, leaving files and
 * locking to DiagnosticLogFile. A mark hands a builder to the file, which calls it under its lock;
 * there the clock is read, the times move and the line is made. The trace instead has one atomic
 * start, set once, and measures before it asks for the lock. The static wrappers at the end tie
 * each log to its named file and the system clock.
 */
#include "engine/base/DiagnosticLogs.h"

#include <ctime>

#include "engine/base/NumberText.h"

namespace qv {

std::string paddedMilliseconds(double ms, int width) {
    std::string digits = fixedText(ms, 0);
    // The test keeps the unsigned subtraction from wrapping: "123" in width 6 gains three spaces,
    // while seven digits stay whole.
    if (digits.size() < size_t(width)) digits.insert(0, size_t(width) - digits.size(), ' ');
    return digits;
}

std::string diagnosticMarkLine(std::string_view timeOfDay, double sinceStartMs, double sinceLastMs,
                               std::string_view text) {
    std::string line(timeOfDay);
    line += " [+" + paddedMilliseconds(sinceStartMs, 6) + "ms | Δ" +
            paddedMilliseconds(sinceLastMs, 6) + "ms] ";
    line += text;
    line += '\n';
    return line;
}

std::string diagnosticHeaderLine(std::string_view timeOfDay, std::string_view reason,
                                 std::string_view date) {
    std::string line(timeOfDay);
    // Spells out what a zero looks like in the six-wide fields of a mark, five spaces and a 0, so
    // the two must change together.
    line += " [+     0ms | Δ     0ms] ";
    line += reason;
    line += " | ";
    line += date;
    line += '\n';
    return line;
}

std::string syncTraceLine(std::string_view timeOfDay, double elapsedMs, std::string_view text) {
    std::string line(timeOfDay);
    line += " [+" + paddedMilliseconds(elapsedMs, 9) + "ms] ";
    line += text;
    line += '\n';
    return line;
}

std::string localDateText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    // strftime gives 0 when the text does not fit, and the result is then empty.
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local);
    return std::string(text, n);
}

double elapsedMilliseconds(int64_t fromNs, int64_t toNs) {
    // Compared before subtracting, so a reversed pair gives 0 and not a huge unsigned number;
    // 5'000'000 to 7'500'000 gives 2.5.
    const uint64_t ns = toNs > fromNs ? uint64_t(toNs - fromNs) : 0;
    return double(ns) / 1'000'000.0;
}

MarkDiagnosticLog::MarkDiagnosticLog(DiagnosticLogFile& file, const HostClock& clock)
    : file_(file), clock_(clock) {}

void MarkDiagnosticLog::reset(std::string_view reason) {
    file_.replace([&] {
        const int64_t now = clock_.nowNs();
        startNs_ = now;
        lastMarkNs_ = now;
        return diagnosticHeaderLine(DiagnosticLogFile::timeOfDay(), reason, localDateText());
    });
}

void MarkDiagnosticLog::mark(std::string_view text) {
    file_.append([&] { return markLine(text); });
}

// Moves the previous-mark time as mark() does, even while the setting is off, so the next mark
// counts from here.
void MarkDiagnosticLog::notice(std::string_view text) {
    file_.appendAlways([&] { return markLine(text); });
}

std::string MarkDiagnosticLog::markLine(std::string_view text) {
    const int64_t now = clock_.nowNs();
    // Without a reset before it, the first mark becomes the start and shows 0 in both fields. With
    // a start at 10 ms, marks at 13 and 17 ms show 3 and 3, then 7 and 4.
    if (!startNs_) {
        startNs_ = now;
        lastMarkNs_ = now;
    }
    const double sinceStart = elapsedMilliseconds(*startNs_, now);
    const double sinceLast = elapsedMilliseconds(*lastMarkNs_, now);
    lastMarkNs_ = now;
    return diagnosticMarkLine(DiagnosticLogFile::timeOfDay(), sinceStart, sinceLast, text);
}

bool MarkDiagnosticLog::timesSet() const {
    // Read by tests once the writers are done.
    return startNs_.has_value();
}

TraceDiagnosticLog::TraceDiagnosticLog(DiagnosticLogFile& file, const HostClock& clock)
    : file_(file), clock_(clock) {}

int64_t TraceDiagnosticLog::fixStart() {
    int64_t start = startNs_.load();
    if (start >= 0) return start;
    int64_t now = clock_.nowNs();
    // The first caller wins; the others read its start.
    if (startNs_.compare_exchange_strong(start, now)) return now;
    // The failed exchange has put the winner's time into `start`.
    return start;
}

std::optional<int64_t> TraceDiagnosticLog::startNs() const {
    const int64_t start = startNs_.load();
    return start >= 0 ? std::optional(start) : std::nullopt;
}

void TraceDiagnosticLog::reset() {
    // Stands outside the builder, which replace() does not call while the setting is off.
    fixStart();
    file_.replace([] { return std::string(); });
}

void TraceDiagnosticLog::log(std::string_view text) {
    // Tested before fixStart(), so a line dropped by the setting does not fix the start.
    if (!DiagnosticLogFile::isEnabled()) return;
    const int64_t start = fixStart();
    // Taken before the lock: two threads' lines may stand in the opposite order of their times.
    const double elapsed = elapsedMilliseconds(start, clock_.nowNs());
    file_.append([&] { return syncTraceLine(DiagnosticLogFile::timeOfDay(), elapsed, text); });
}

MarkDiagnosticLog& DiagnosticLog::instance() {
    static MarkDiagnosticLog log(NamedDiagnosticLog<kDiagnosticLogName>::file(),
                                 HostClock::system());
    return log;
}

std::string DiagnosticLog::path() { return NamedDiagnosticLog<kDiagnosticLogName>::path(); }
void DiagnosticLog::clear() { NamedDiagnosticLog<kDiagnosticLogName>::clear(); }

TraceDiagnosticLog& SyncDiagnosticLog::instance() {
    static TraceDiagnosticLog log(NamedDiagnosticLog<kSyncDiagnosticLogName>::file(),
                                  HostClock::system());
    return log;
}

std::string SyncDiagnosticLog::path() { return NamedDiagnosticLog<kSyncDiagnosticLogName>::path(); }
void SyncDiagnosticLog::clear() { NamedDiagnosticLog<kSyncDiagnosticLogName>::clear(); }

}  // namespace qv
