/*
 * Pins down the decoder's pure rules with inputs and expected results, without opening a movie.
 * Thread counts and types come from in-memory settings; rates, durations, names and timestamps
 * come from numbers a stream may declare. Much of it is about bad input: absent, zero, negative or
 * overflowing values must end in a fallback, an empty result or an invalid time. The last test
 * fixes the wording of error messages.
 */
#include "engine/FFmpegDecoder.h"
#include "engine/FFmpegDecoderRules.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace qv {
namespace {

using Rules = FFmpegDecoderRules;

TEST(FFmpegDecoderRulesTest, ThreadSettings) {
    struct Case {
        std::optional<int64_t> count;
        std::optional<int64_t> type;
        int wantCount;
        int wantType;
    };
    // A count is held to 0..64 and a type below 1 becomes 2. Limits apply before narrowing to int:
    // 2^40 has 32 zero low bits, so a plain cast would turn it into 0 instead of 64.
    const Case cases[] = {
        {std::nullopt, std::nullopt, 0, 2},  // absent: FFmpeg chooses, slice threading
        {4, 0, 4, 2},
        {-4, 1, 0, 1},
        {8, 3, 8, 3},
        {2, -7, 2, 2},
        {64, 2, 64, 2},
        {1000, 2, 64, 2},  // a thread per count would take a gigabyte for one small movie
        {int64_t{1} << 40, int64_t{1} << 40, 64, std::numeric_limits<int>::max()},
    };
    for (const auto& c : cases) {
        InMemorySettings settings;
        if (c.count) settings.set(kDecoderThreadCountKey, *c.count);
        if (c.type) settings.set(kDecoderThreadTypeKey, *c.type);
        const auto threads = Rules::threads(settings);
        EXPECT_EQ(threads.count, c.wantCount);
        EXPECT_EQ(threads.type, c.wantType);
    }
}

TEST(FFmpegDecoderRulesTest, CodecThreadTypeIsTheFastestForTheStreamUnlessTheSettingIsSet) {
    using Codec = Rules::CodecThreading;
    const Codec h264{/*frameThreads=*/true, /*sliceThreads=*/true, /*intraOnly=*/false};
    const Codec prores{/*frameThreads=*/true, /*sliceThreads=*/true, /*intraOnly=*/true};
    const Codec mjpeg{/*frameThreads=*/true, /*sliceThreads=*/false, /*intraOnly=*/true};
    const Codec sliceOnly{/*frameThreads=*/false, /*sliceThreads=*/true, /*intraOnly=*/false};
    const Codec intraSliceOnly{/*frameThreads=*/false, /*sliceThreads=*/true, /*intraOnly=*/true};
    struct Case {
        std::optional<int64_t> setting;
        Codec codec;
        int wantType;
    };
    // The values are FFmpeg's flags: 1 for frame threads, 2 for slice threads, 3 for both. With no
    // setting, a codec able to use frame threads gets 3, even mjpeg, which has no slices; the
    // others get 2.
    const Case cases[] = {
        {std::nullopt, h264, 3},       // frame threading first: one slice per picture is common
        {std::nullopt, prores, 3},     // intra-only with slices: a whole picture per thread
        {std::nullopt, mjpeg, 3},      // intra-only without slices: frame threads still help
        {std::nullopt, intraSliceOnly, 2},
        {std::nullopt, sliceOnly, 2},
        {std::nullopt, Codec{}, 2},
        {int64_t{2}, h264, 2},  // a set value holds, with its own rules
        {int64_t{0}, h264, 2},
        {int64_t{1}, prores, 1},
    };
    for (const auto& c : cases) {
        InMemorySettings settings;
        // The key is written only when the case has a value: absent lets the codec decide, so h264
        // gets 3, while a stored 0 counts as set and gives 2.
        if (c.setting) settings.set(kDecoderThreadTypeKey, *c.setting);
        EXPECT_EQ(Rules::codecThreadType(settings, c.codec), c.wantType)
            << "setting " << c.setting.value_or(-1) << ", frame " << c.codec.frameThreads
            << " slice " << c.codec.sliceThreads << " intra " << c.codec.intraOnly;
    }
}

TEST(FFmpegDecoderRulesTest, FrameRateAndDuration) {
    // The first fraction wins when it is usable, so 60000/1001 is ignored here. 0/0 and 25/0 fall
    // through to the second, and 0 comes back when neither gives a rate.
    EXPECT_FLOAT_EQ(Rules::frameRate(30000, 1001, 60000, 1001), 30000.0f / 1001.0f);
    EXPECT_FLOAT_EQ(Rules::frameRate(0, 0, 25, 1), 25.0f);
    EXPECT_FLOAT_EQ(Rules::frameRate(25, 0, 24, 1), 24.0f);
    EXPECT_FLOAT_EQ(Rules::frameRate(0, 0, 0, 0), 0.0f);

    // Stream ticks win when usable: 180000 * 1 / 90000 = 2 s. Zero ticks, the smallest 64-bit
    // value (FFmpeg's mark for no timestamp) or a zero denominator fall back to the last argument,
    // in microseconds.
    EXPECT_DOUBLE_EQ(Rules::durationSeconds(180000, 1, 90000, 5'000'000), 2.0);
    EXPECT_DOUBLE_EQ(Rules::durationSeconds(0, 1, 90000, 5'000'000), 5.0);
    EXPECT_DOUBLE_EQ(Rules::durationSeconds(std::numeric_limits<int64_t>::min(), 1, 90000, 0), 0.0);
    EXPECT_DOUBLE_EQ(Rules::durationSeconds(100, 1, 0, 3'000'000), 3.0);
}

TEST(FFmpegDecoderRulesTest, CodecTagText) {
    EXPECT_EQ(Rules::fourCCFromTag(0x31637661), "avc1");  // least significant byte first
    EXPECT_EQ(Rules::fourCCFromTag(0x68637061), "apch");
    // The bytes are r, a, w and a space; the trailing space is dropped.
    EXPECT_EQ(Rules::fourCCFromTag(0x20776172), "raw");
    EXPECT_EQ(Rules::fourCCFromTag(0), "");
    // The top byte, 0xC8, is outside ASCII, and that rejects the whole tag even though the other
    // three bytes are letters.
    EXPECT_EQ(Rules::fourCCFromTag(0xC8637061), "");
    EXPECT_EQ(Rules::fourCCFromTag(0x1B), "");  // MPEG-TS stream type, not a code
}

TEST(FFmpegDecoderRulesTest, TimecodeTagIsTrimmed) {
    EXPECT_EQ(Rules::trimmedTag("01:00:00:00\n"), "01:00:00:00");
    EXPECT_EQ(Rules::trimmedTag(" \t01:00:00;00\r\n"), "01:00:00;00");
    EXPECT_EQ(Rules::trimmedTag("\n"), "");
}

TEST(FFmpegDecoderRulesTest, ColourNames) {
    struct Case {
        int code;
        std::string primaries;
        std::string transfer;
    };
    // One number is looked up in two separate tables: 8 is film as primaries but linear as a
    // transfer. A code without a name keeps its number behind a prefix, while 2, which stands for
    // unspecified, gives empty text.
    const Case cases[] = {
        {1, "bt709", "bt709"},         {2, "", ""},
        {4, "bt470m", "gamma22"},      {5, "bt470bg", "gamma28"},
        {6, "smpte170m", "smpte170m"}, {7, "pri-7", "trc-7"},
        {8, "film", "linear"},         {9, "bt2020", "trc-9"},
        {11, "dci-p3", "trc-11"},      {12, "p3-d65", "trc-12"},
        {13, "pri-13", "srgb"},        {14, "pri-14", "bt2020-10"},
        {16, "pri-16", "pq"},          {17, "pri-17", "smpte428"},
        {18, "pri-18", "hlg"},         {22, "ebu3213", "trc-22"},
        {0, "pri-0", "trc-0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Rules::primariesName(c.code), c.primaries) << c.code;
        EXPECT_EQ(Rules::transferName(c.code), c.transfer) << c.code;
    }
}

TEST(FFmpegDecoderRulesTest, SeekTimestamp) {
    struct Case {
        MediaTime time;
        int64_t startPts;
        int num;
        int den;
        std::optional<int64_t> want;
    };
    const int64_t max = std::numeric_limits<int64_t>::max();
    // The result is the start plus the time in ticks of num/den seconds: 2 s at 1/90000 is 180000,
    // plus 900 makes 180900. A third of a second at 1/25 is 8.33 ticks and gives 8. An unusable
    // time base or a result past 64 bits gives no value instead of a wrapped number.
    const Case cases[] = {
        {MediaTime(2, 1), 900, 1, 90000, 180'900},
        {MediaTime(1001, 30000), 0, 1, 30000, 1001},
        {MediaTime(1, 3), 0, 1, 25, 8},          // rounded down to the earlier tick
        {MediaTime(-5, 1), 900, 1, 90000, 900},  // before zero counts as zero
        {MediaTime(), 0, 1, 25, std::nullopt},   // not a time
        {MediaTime(1, 1), 0, 0, 25, std::nullopt},
        {MediaTime(1, 1), 0, 1, 0, std::nullopt},
        {MediaTime(max, 1), 0, 1, 90000, std::nullopt},  // beyond 64 bits
        {MediaTime(1, 1), max, 1, 25, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Rules::seekTimestamp(c.time, c.startPts, c.num, c.den), c.want)
            << c.time.value << "/" << c.time.timescale;
    }
}

TEST(FFmpegDecoderRulesTest, RelativeFrameTime) {
    EXPECT_EQ(Rules::relativeTime(900, 900, 1, 90000), MediaTime::zero());
    const MediaTime later = Rules::relativeTime(4504, 900, 1, 90000);
    // 4504 - 900 = 3604 ticks. Value and timescale are checked apart to show that the fraction
    // stays in stream units and is not reduced.
    EXPECT_EQ(later.value, 3604);
    EXPECT_EQ(later.timescale, 90000);
    EXPECT_EQ(Rules::relativeTime(3, 0, 1001, 30000), MediaTime(3003, 30000));
    // Subtracting 1 from the smallest 64-bit value would overflow, which must come out as an
    // invalid time.
    EXPECT_FALSE(Rules::relativeTime(std::numeric_limits<int64_t>::min(), 1, 1, 25).isValid());
}

TEST(FFmpegDecoderRulesTest, ErrorTexts) {
    const auto open = FFmpegDecoderError::openFailed("not a local file");
    EXPECT_EQ(open.code, int(FFmpegDecoderErrorCode::openFailed));
    EXPECT_EQ(open.message, "FFmpeg couldn't open the file: not a local file.");
    EXPECT_EQ(FFmpegDecoderError::allocationFailed("frame/packet").message,
              "FFmpeg allocation failed (frame/packet).");
    EXPECT_EQ(FFmpegDecoderError::seekFailed("decoder closed").message,
              "FFmpeg seek failed: decoder closed.");
    EXPECT_EQ(FFmpegDecoderError::noVideoStream().message,
              "FFmpeg found no decodable video stream in the file.");
}

}  // namespace
}  // namespace qv
