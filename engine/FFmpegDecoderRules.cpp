/*
 * Turns the plain numbers FFmpeg reports, and the engine's settings, into values the decoder can
 * use: thread options, rates, durations, names and timestamps. The functions keep no state, so
 * they can be called in any order. The two time functions work in opposite directions and must be
 * given the same startPts and time base: seekTimestamp goes from movie time to stream time,
 * relativeTime from stream time back to movie time. Unusable input mostly gives a neutral answer,
 * such as 0, an empty string or nullopt, instead of an error.
 */
#include "engine/FFmpegDecoderRules.h"

#include "engine/FFmpegDecoder.h"

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <limits>

namespace qv {

namespace {

// Pins a value to the ends of int where a bare cast would wrap: 4294967297 gives the largest int,
// not 1.
int clampedInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

struct CodeName {
    int code;
    const char* name;
};

constexpr CodeName kPrimaries[] = {
    {1, "bt709"},  {2, ""},     {4, "bt470m"},  {5, "bt470bg"}, {6, "smpte170m"}, {8, "film"},
    {9, "bt2020"}, {10, "xyz"}, {11, "dci-p3"}, {12, "p3-d65"}, {22, "ebu3213"},
};

constexpr CodeName kTransfers[] = {
    {1, "bt709"},      {2, ""},       {4, "gamma22"},   {5, "gamma28"},
    {6, "smpte170m"},  {8, "linear"}, {13, "srgb"},     {14, "bt2020-10"},
    {15, "bt2020-12"}, {16, "pq"},    {17, "smpte428"}, {18, "hlg"},
};

// A row with an empty name is a hit, so code 2 gives "" while a code with no row, such as 3, gives
// "pri-3" or "trc-3".
template <size_t N>
std::string nameOf(const CodeName (&table)[N], int code, const char* prefix) {
    for (const auto& row : table) {
        if (row.code == code) return row.name;
    }
    return prefix + std::to_string(code);
}

}  // namespace

// Both settings default to 0, which leaves the count to FFmpeg but turns into slice threading (2)
// for the type.
FFmpegDecoderRules::Threads FFmpegDecoderRules::threads(const EngineSettings& settings) {
    const int64_t count = settings.intValue(kDecoderThreadCountKey, 0);
    const int64_t type = settings.intValue(kDecoderThreadTypeKey, 0);
    return Threads{int(std::clamp<int64_t>(count, 0, Threads::kMaxCount)),
                   type < 1 ? 2 : clampedInt(type)};
}

int FFmpegDecoderRules::fastestThreadType(CodecThreading codec) {
    constexpr int kFrame = 1;
    constexpr int kSlice = 2;
    if (codec.frameThreads) return kFrame | kSlice;  // FFmpeg takes frame threading first
    return kSlice;
}

// Asks whether the key exists, not what it holds: a stored 0 still overrides the codec's fastest
// type and gives 2 through threads().
int FFmpegDecoderRules::codecThreadType(const EngineSettings& settings, CodecThreading codec) {
    if (settings.contains(kDecoderThreadTypeKey)) return threads(settings).type;
    return fastestThreadType(codec);
}

// For example 30000/1001 gives about 29.97. The terms become floats before the division, which
// would otherwise drop the fraction.
float FFmpegDecoderRules::frameRate(int averageNum, int averageDen, int realNum, int realDen) {
    if (averageNum >= 1 && averageDen >= 1) {
        return static_cast<float>(averageNum) / static_cast<float>(averageDen);
    }
    if (realDen >= 1) return static_cast<float>(realNum) / static_cast<float>(realDen);
    return 0;
}

// An unknown duration in FFmpeg is a large negative number, so the test for at least 1 also passes
// it over. 900000 ticks at 1/90000 give 10 s; the product is formed in double, so it can't
// overflow an integer.
double FFmpegDecoderRules::durationSeconds(int64_t streamDuration, int timeBaseNum, int timeBaseDen,
                                           int64_t containerDurationUs) {
    if (streamDuration >= 1 && timeBaseDen >= 1) {
        return static_cast<double>(streamDuration) * timeBaseNum / timeBaseDen;
    }
    if (containerDurationUs >= 1) return static_cast<double>(containerDurationUs) / AV_TIME_BASE;
    return 0;
}

// 0x31637661 is read as the bytes 61 76 63 31 and gives "avc1". One unprintable byte rejects the
// whole tag; spaces pass and are trimmed at the end.
std::string FFmpegDecoderRules::fourCCFromTag(uint32_t tag) {
    if (tag == 0) return {};
    std::string text;
    for (int shift = 0; shift < 32; shift += 8) {
        const auto byte = static_cast<unsigned char>((tag >> shift) & 0xFF);
        // Control characters are no code either: MPEG-TS puts its stream type (0x1b) here.
        if (byte < 0x20 || byte > 0x7E) return {};
        text.push_back(static_cast<char>(byte));
    }
    return trimmedTag(text);
}

std::string FFmpegDecoderRules::trimmedTag(std::string_view value) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    const auto first = value.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    const auto last = value.find_last_not_of(kSpace);
    return std::string(value.substr(first, last - first + 1));
}

std::string FFmpegDecoderRules::primariesName(int code) { return nameOf(kPrimaries, code, "pri-"); }

std::string FFmpegDecoderRules::transferName(int code) { return nameOf(kTransfers, code, "trc-"); }

std::optional<int64_t> FFmpegDecoderRules::seekTimestamp(MediaTime t, int64_t startPts,
                                                         int timeBaseNum, int timeBaseDen) {
    if (!t.isValid() || timeBaseNum < 1 || timeBaseDen < 1) return std::nullopt;
    // With the value at least 0, a negative offset below can only be the overflow signal.
    const int64_t value = std::max<int64_t>(t.value, 0);
    // Rounding down keeps the target from landing after the requested time: 1/3 s in a time base
    // of 1/1000 gives 333, and with startPts 100 the timestamp is 433.
    const int64_t offset = av_rescale_q_rnd(value, AVRational{1, t.timescale},
                                            AVRational{timeBaseNum, timeBaseDen}, AV_ROUND_DOWN);
    // av_rescale_q_rnd answers INT64_MIN when the result does not fit.
    if (offset < 0) return std::nullopt;
    int64_t timestamp = 0;
    if (__builtin_add_overflow(startPts, offset, &timestamp)) return std::nullopt;
    return timestamp;
}

// Frames before the stream's start keep their negative time.
MediaTime FFmpegDecoderRules::relativeTime(int64_t pts, int64_t startPts, int timeBaseNum,
                                           int timeBaseDen) {
    int64_t relative = 0;
    if (__builtin_sub_overflow(pts, startPts, &relative)) return MediaTime();
    if (timeBaseDen < 1) {
        return MediaTime::fromSeconds(static_cast<double>(relative) * timeBaseNum / timeBaseDen,
                                      600);
    }
    // Multiplying by the numerator and keeping the denominator as the time scale avoids rounding:
    // 5 ticks of 1001/30000 become 5005/30000. Only when that product overflows does the time go
    // through double, which may lose precision.
    int64_t value = 0;
    if (!__builtin_mul_overflow(relative, static_cast<int64_t>(timeBaseNum), &value)) {
        return MediaTime(value, timeBaseDen);
    }
    return MediaTime::fromSeconds(static_cast<double>(relative) * timeBaseNum / timeBaseDen,
                                  timeBaseDen);
}

}  // namespace qv
