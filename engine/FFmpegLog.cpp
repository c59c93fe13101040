/*
 * Takes over FFmpeg's log callback and thins out repeated messages. The callback, run on whichever
 * thread logs, joins pieces into whole lines and passes them to the routed LogThrottle. The
 * throttle reduces a line to its kind, then writes it or counts it as held back. Two locks are
 * involved: routeMutex guards which throttle is in use, and each throttle's mutex_ guards its
 * table of kinds.
 */
#include "engine/FFmpegLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <utility>

#include "engine/base/NumberText.h"

namespace qv::ffmpeg {
namespace {

// The cast matters: the C character tests are undefined for negative char values, which bytes
// above 0x7F can be.
bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The throttle FFmpeg's callback hands its lines to.
std::mutex routeMutex;
std::shared_ptr<LogThrottle> routed;  // guarded by routeMutex

// Returns an owning copy, so the throttle outlives the callback's use of it even if another thread
// reroutes the log meanwhile.
std::shared_ptr<LogThrottle> currentThrottle() {
    std::lock_guard lock(routeMutex);
    return routed;
}

void throttledCallback(void* context, int level, const char* format, va_list arguments) {
    // FFmpeg calls a custom callback for messages of every level, so the filter has to be here.
    if (level > av_log_get_level()) return;
    const std::shared_ptr<LogThrottle> throttle = currentThrottle();
    // Reached when routing is being switched off: the throttle is cleared before the callback is
    // replaced.
    if (!throttle) {
        av_log_default_callback(context, level, format, arguments);
        return;
    }
    // A message may come in pieces; lines are handed on whole. Each thread has its own line.
    thread_local int printPrefix = 1;
    thread_local std::string pending;
    char piece[1024];
    va_list copy;
    va_copy(copy, arguments);
    av_log_format_line2(context, level, format, copy, piece, sizeof piece, &printPrefix);
    va_end(copy);
    pending += piece;
    // One piece may finish several lines: "a\nb" hands on "a\n" and keeps "b" for the next call.
    for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        const std::string whole = pending.substr(0, end + 1);
        pending.erase(0, end + 1);
        throttle->line(whole);
    }
}

}  // namespace

// Only a reference to the clock is kept, so the clock must outlive the throttle.
LogThrottle::LogThrottle(const HostClock& clock, Writer writer)
    : clock_(clock), writer_(std::move(writer)) {}

std::string LogThrottle::kindOf(std::string_view line) {
    std::string kind;
    kind.reserve(line.size());
    for (size_t i = 0; i < line.size();) {
        // Hex comes before plain digits, or the letters of an address would survive and make each
        // context its own kind. "[h264 @ 0x55d0] size (-118 > 2807)" becomes "[h# @ #] size (# >
        // #)".
        if (line[i] == '0' && i + 2 < line.size() && (line[i + 1] == 'x' || line[i + 1] == 'X') &&
            isHexDigit(line[i + 2])) {
            i += 2;
            while (i < line.size() && isHexDigit(line[i])) ++i;
            kind += '#';
        } else if (isDigit(line[i]) ||
                   (line[i] == '-' && i + 1 < line.size() && isDigit(line[i + 1]))) {
            ++i;
            while (i < line.size() && isDigit(line[i])) ++i;
            kind += '#';
        } else {
            kind += line[i++];
        }
    }
    return kind;
}

void LogThrottle::line(std::string_view text) {
    std::string kind = kindOf(text);
    const int64_t now = clock_.nowNs();
    std::lock_guard lock(mutex_);
    auto found = kinds_.find(kind);
    if (found == kinds_.end()) {
        // Clearing also discards the counts of held-back lines not yet reported.
        if (kinds_.size() >= kMaxKinds) kinds_.clear();
        kinds_.emplace(std::move(kind), Kind{now, 0});
        // The writer runs under mutex_, so it must not call line() on this throttle.
        writer_(text);
        return;
    }
    Kind& seen = found->second;
    // A line written at 0 s and repeated 99 times within the second is next written at, say, 1.2
    // s, followed by a note of 99 more. Without a later repeat the count stays unreported.
    if (now - seen.writtenNs < kIntervalNs) {
        ++seen.heldBack;
        return;
    }
    writer_(text);
    if (seen.heldBack > 0) {
        writer_("    … " + std::to_string(seen.heldBack) + " more like it in the last " +
                fixedText(double(now - seen.writtenNs) / 1e9, 1) + " s\n");
    }
    seen = Kind{now, 0};
}

void routeLogThrough(std::shared_ptr<LogThrottle> throttle) {
    const bool on = throttle != nullptr;
    {
        // The throttle is stored before the callback is installed, so the first call finds it.
        std::lock_guard lock(routeMutex);
        routed = std::move(throttle);
    }
    av_log_set_callback(on ? &throttledCallback : &av_log_default_callback);
}

void throttleLogOnStandardError() {
    routeLogThrough(std::make_shared<LogThrottle>(HostClock::system(), [](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stderr);
    }));
}

}  // namespace qv::ffmpeg
