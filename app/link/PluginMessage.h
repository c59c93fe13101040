#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/link/SessionRecords.h"

namespace qv {

// The lines a plug-in sends, read with their defaults and the bounds we apply to peer input.
// Everything here is decided on the connection's reader thread; what reaches the model is in the
// fields. Locale-independent.

// "pos": a position report.
struct PosReport {
    // A value that is present but refused (of another type, not finite, out of bounds) never
    // stands in for a real one: a refused origin keeps the last accepted one, any other refused
    // value drops the line. A missing member (or one written null) reads as its default.

    // Absent when missing or refused (beyond ±kMaxPosTimeSeconds): the report still counts for
    // the master rule but does not reach the model.
    std::optional<double> time;
    bool playing = false;
    // 0 when missing (what a host without an origin sends); absent when refused (beyond
    // ±kMaxPosTimeSeconds): the model keeps the origin of the last report that had one.
    std::optional<double> editOrigin = 0.0;
    double rate = 1.0;
    // An integer, clamped to -1...1.
    int wind = 0;
    bool looping = false;
    // True when "playing", "rate" (also beyond ±kMaxPosRate), "wind" or "looping" was refused:
    // the line is dropped once the master rule has seen it (with "playing" read as false).
    bool refused = false;

    static constexpr double kMaxPosTimeSeconds = 1e7;
    static constexpr double kMaxPosRate = 64.0;
};

// "hello": the instance's track; absent when missing, not a string or empty. "host", which
// newer plug-ins add, is the name of the program that hosts them ("Ardour", "REAPER"); shown in
// texts, it is kept only when it is a plain name: 1 to kMaxHostLength letters, digits, spaces
// and . - _ ( ) +.
struct HelloMessage {
    std::optional<std::string> track;
    std::optional<std::string> host;

    static constexpr size_t kMaxHostLength = 64;
};

// A line refused as malformed whose loss a user would notice, with the reason for the log: a
// "hello" whose track holds a zero byte (no name can), or that is not well-formed UTF-8. Such a
// line has no effect at all.
struct RefusedLine {
    std::string reason;
};

struct ShowUiMessage {};

// "view_state", only when all four numbers are present, finite and within the window bounds.
struct ViewStateMessage {
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
    double h = 0.0;
    bool pinned = false;
};

// "tc_settings", unclamped (the model clamps).
struct TcSettingsMessage {
    bool on = false;
    double x = 0.5;
    double y = 0.12;
    double size = 0.06;
    double bg = 0.0;
};

// "band_settings" for band 1 or 2.
struct BandSettingsMessage {
    SessionBandSettings settings;
};

struct LearnOfflineMessage {};

// "restore_reels": absent when "reels" is missing, not an array, or holds a non-object. Only the
// first 512 entries are read (a plug-in keeps no more).
struct RestoreReelsMessage {
    std::optional<std::vector<SavedReelEntry>> reels;
};

struct WaveformClearedMessage {};
struct LearnCancelMessage {};

// "state": absent when missing or not a string.
struct PluginStateMessage {
    std::optional<std::string> state;
};

// "session_rate": `base` absent when missing or not an integer. A base below 0 or above
// kMaxSessionRateBase, which no timecode counts in, reads as 0 (no session rate);
// `baseOutOfRange` tells the caller to note it. A plug-in whose
// host never reports pull-down writes "pull" as "unknown": `pullDown` is then false, as a reader
// that does not know the word takes it, and `pullDownUnknown` true.
struct SessionRateMessage {
    std::optional<int64_t> base;
    bool drop = false;
    bool pullDown = false;
    bool pullDownUnknown = false;
    bool baseOutOfRange = false;

    static constexpr int64_t kMaxSessionRateBase = 120;
};

// A type that only the master's lines may carry and that nothing handles ("plugin_stop_trace",
// "lite_settings", a "cache" line that missed the fast path, unknown types).
struct UnhandledMessage {
    std::string type;
};

using PluginMessage =
    std::variant<PosReport, HelloMessage, RefusedLine, ShowUiMessage, ViewStateMessage,
                 TcSettingsMessage, BandSettingsMessage, LearnOfflineMessage, RestoreReelsMessage,
                 WaveformClearedMessage, LearnCancelMessage, PluginStateMessage, SessionRateMessage,
                 UnhandledMessage>;

// Reads one line with a JSON parser. Nothing when the line is not a JSON object with a string
// "type", when it nests deeper than any message does, or when a "view_state" or "band_settings"
// fails its checks (those are dropped here). Members that no reader uses are dropped while
// parsing, so a line costs time and memory in proportion to its size.
std::optional<PluginMessage> readPluginMessage(std::string_view line);

// What becomes of a line that is not well-formed UTF-8, which no reader takes: a "hello" is
// refused with a reason for the log; any other line is dropped without a word (nothing).
std::optional<RefusedLine> refusalOfMalformedLine(std::string_view line);

// A waveform segment read from a "cache" line by the hand parser.
struct CacheSegment {
    std::vector<float> samples;
    double rate = 0.0;
    double startSeconds = 0.0;
    int64_t band = 1;

    static constexpr double kMaxRate = 1000.0;
    static constexpr double kMaxAbsStartSeconds = 172'800.0;
    static constexpr size_t kMaxSamples = 3'000'000;
};

// The exact start that sends a line to the hand parser.
inline constexpr std::string_view kCacheLinePrefix = R"({"type":"cache")";

// Hand parser of a compact "cache" line. Nothing when "rate" is missing or does not convert, the
// sample list is missing or unclosed, a value converts to an infinite number, the band does not
// fit 32 bits, or a value lies outside the bounds of CacheSegment.
std::optional<CacheSegment> parseCacheMessage(std::string_view line);

}  // namespace qv
