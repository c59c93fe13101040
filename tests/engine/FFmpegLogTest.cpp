// FFmpeg's messages on standard error: a line and a count, not every packet's complaint.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/FFmpegLog.h"
#include "engine/base/VirtualClock.h"

namespace qv {
namespace {

using ffmpeg::LogThrottle;

TEST(FFmpegLog, LinesAreAlikeWhateverTheirNumbersAndContexts) {
    EXPECT_EQ(LogThrottle::kindOf("[h264 @ 0x55686100c640] Invalid NAL unit size (-1184124166 > "
                                  "2807).\n"),
              LogThrottle::kindOf("[h264 @ 0x556860f39900] Invalid NAL unit size (446660668 > "
                                  "7712).\n"));
    EXPECT_NE(LogThrottle::kindOf("[h264 @ 0x1] Invalid NAL unit size (1 > 2).\n"),
              LogThrottle::kindOf("[h264 @ 0x1] Error splitting the input into NAL units.\n"));
    EXPECT_NE(LogThrottle::kindOf("[h264 @ 0x1] Invalid NAL unit size (1 > 2).\n"),
              LogThrottle::kindOf("[hevc @ 0x1] Invalid NAL unit size (1 > 2).\n"));
}

// A damaged movie's flood: two kinds of complaint, 50 of each a second, for 3.5 s. Each kind is
// written at once, then once a second with the count held back since; another message on its
// own is written when it comes.
TEST(FFmpegLog, AFloodIsWrittenOnceASecondWithItsCount) {
    VirtualClock clock;
    std::vector<std::string> written;
    LogThrottle throttle(clock, [&](std::string_view text) { written.emplace_back(text); });
    for (int i = 0; i < 175; ++i) {
        throttle.line("[h264 @ 0x5568] Invalid NAL unit size (" + std::to_string(-1000 - i) +
                      " > " + std::to_string(2000 + i) + ").\n");
        throttle.line("[h264 @ 0x5569] Error splitting the input into NAL units.\n");
        if (i == 60) throttle.line("[mov,mp4 @ 0x1] stream 0, offset 0x30: partial file\n");
        clock.advance(20'000'000);
    }
    const std::vector<std::string> expected = {
        "[h264 @ 0x5568] Invalid NAL unit size (-1000 > 2000).\n",
        "[h264 @ 0x5569] Error splitting the input into NAL units.\n",
        "[h264 @ 0x5568] Invalid NAL unit size (-1050 > 2050).\n",
        "    … 49 more like it in the last 1.0 s\n",
        "[h264 @ 0x5569] Error splitting the input into NAL units.\n",
        "    … 49 more like it in the last 1.0 s\n",
        "[mov,mp4 @ 0x1] stream 0, offset 0x30: partial file\n",
        "[h264 @ 0x5568] Invalid NAL unit size (-1100 > 2100).\n",
        "    … 49 more like it in the last 1.0 s\n",
        "[h264 @ 0x5569] Error splitting the input into NAL units.\n",
        "    … 49 more like it in the last 1.0 s\n",
        "[h264 @ 0x5568] Invalid NAL unit size (-1150 > 2150).\n",
        "    … 49 more like it in the last 1.0 s\n",
        "[h264 @ 0x5569] Error splitting the input into NAL units.\n",
        "    … 49 more like it in the last 1.0 s\n",
    };
    EXPECT_EQ(written, expected);
}

// Through FFmpeg's own logging: messages in pieces make one line, those above FFmpeg's level are
// dropped, and without a throttle FFmpeg's callback takes over again.
TEST(FFmpegLog, FFmpegsMessagesGoThroughTheThrottle) {
    VirtualClock clock;
    std::vector<std::string> written;
    ffmpeg::routeLogThrough(std::make_shared<LogThrottle>(
        clock, [&](std::string_view text) { written.emplace_back(text); }));
    for (int i = 0; i < 100; ++i) {
        av_log(nullptr, AV_LOG_ERROR, "Invalid NAL unit size (%d > %d)", -i, i);
        av_log(nullptr, AV_LOG_ERROR, ".\n");
        av_log(nullptr, AV_LOG_DEBUG, "a debug line %d\n", i);
        clock.advance(10'000'000);
    }
    av_log(nullptr, AV_LOG_ERROR, "Invalid NAL unit size (%d > %d).\n", 7, 8);
    ffmpeg::routeLogThrough(nullptr);
    clock.advance(10'000'000);
    av_log(nullptr, AV_LOG_ERROR, "Invalid NAL unit size (%d > %d).\n", 9, 10);
    EXPECT_EQ(written, (std::vector<std::string>{"Invalid NAL unit size (0 > 0).\n",
                                                  "Invalid NAL unit size (7 > 8).\n",
                                                  "    … 99 more like it in the last 1.0 s\n"}));
}

}  // namespace
}  // namespace qv
