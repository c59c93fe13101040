#pragma once

#include "engine/MediaTime.h"
#include "engine/base/EngineSettings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// The FFmpeg decoder's rules that need no FFmpeg object, on FFmpeg's plain numbers.
// Thread: any (pure).
struct FFmpegDecoderRules {
    struct Threads {
        // Each thread costs its own frame buffers: beyond this a count only exhausts memory.
        static constexpr int kMaxCount = 64;
        int count = 0;  // 0 lets FFmpeg choose
        int type = 2;   // FFmpeg's flags: 1 frame, 2 slice, 3 both
    };
    // From `decoderThreadCount` (negative becomes 0, above kMaxCount becomes kMaxCount) and
    // `decoderThreadType` (below 1 becomes 2).
    static Threads threads(const EngineSettings& settings);

    // What a codec offers for decoding on several threads.
    struct CodecThreading {
        bool frameThreads = false;
        bool sliceThreads = false;
        bool intraOnly = false;
    };
    // The thread type that decodes a stream fastest: frame threading wherever the codec offers
    // it, slice threading otherwise. Codecs that predict pictures from earlier ones often carry
    // one slice per picture, which slice threading decodes on a single thread; intra-only codecs
    // (ProRes, DNxHR) decode 1.3 to 1.6 times faster on frame threads than on slice threads,
    // each thread taking a whole picture. Frame threading holds back one picture per thread: a
    // reader that wants one picture at once (the first after a seek) drains the codec.
    static int fastestThreadType(CodecThreading codec);
    // The thread type a decoder opens its codec with: the setting when `decoderThreadType` is
    // set, else the fastest for the codec.
    static int codecThreadType(const EngineSettings& settings, CodecThreading codec);

    // Average rate when both its terms are at least 1, else the real base rate when its
    // denominator is at least 1, else 0.
    static float frameRate(int averageNum, int averageDen, int realNum, int realDen);

    // The stream's duration in its time base when at least 1, else the container's microseconds
    // when at least 1, else 0.
    static double durationSeconds(int64_t streamDuration, int timeBaseNum, int timeBaseDen,
                                  int64_t containerDurationUs);

    // A codec tag, least significant byte first, as ASCII trimmed of white space; empty for 0 or
    // for bytes that are not printable ASCII.
    static std::string fourCCFromTag(uint32_t tag);

    // A metadata tag's value trimmed of white space and line breaks at both ends.
    static std::string trimmedTag(std::string_view value);

    // Names of the declared colour primaries and transfer characteristic; empty for unspecified,
    // "pri-N" / "trc-N" for codes outside the table.
    static std::string primariesName(int code);
    static std::string transferName(int code);

    // The timestamp to seek to for time t: startPts + t in the time base, rounded down, t below
    // zero taken as zero. Nothing for a time that is not a number of seconds, an invalid time base
    // or a result beyond 64 bits.
    static std::optional<int64_t> seekTimestamp(MediaTime t, int64_t startPts, int timeBaseNum,
                                                int timeBaseDen);

    // A frame's presentation time relative to the stream's start: (pts - startPts) × time base,
    // exact when it fits; at time scale 600 when the time base has no usable denominator.
    static MediaTime relativeTime(int64_t pts, int64_t startPts, int timeBaseNum, int timeBaseDen);
};

}  // namespace qv
