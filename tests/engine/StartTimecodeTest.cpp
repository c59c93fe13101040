/*
 * Checks how a frame number, stored as four big-endian bytes, becomes timecode text, and which
 * inputs give no text.
 */
#include "engine/StartTimecode.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

namespace qv {
namespace {

// Puts the high byte first whatever the host's byte order: 1800 becomes 0, 0, 7, 8.
std::array<uint8_t, 4> bigEndian(uint32_t n) {
    return {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
}

TEST(StartTimecodeTest, TextFromFrameNumber) {
    struct Case {
        uint32_t frame;
        uint32_t quanta;
        uint32_t flags;
        std::optional<std::string> want;
    };
    // Drop-frame skips two numbers each minute except every tenth, so at 30 ten minutes hold 18000
    // - 9 * 2 = 17982 frames. For the largest frame number, adding the skipped numbers back
    // exceeds 32 bits, so the sum needs a wider type.
    const Case cases[] = {
        {864000, 24, 0, "10:00:00:00"},
        {1800, 30, kTimecodeFlagDropFrame, "00:01:00;02"},
        {17982, 30, kTimecodeFlagDropFrame, "00:10:00;00"},
        {107892, 30, kTimecodeFlagDropFrame, "01:00:00;00"},
        {215784, 60, kTimecodeFlagDropFrame, "01:00:00;00"},
        {1800, 25, kTimecodeFlagDropFrame, "00:01:12;00"},  // only the separator changes
        {0, 25, 0, "00:00:00:00"},
        {25 * 3600 * 25 + 7, 25, 0, "25:00:00:07"},  // not wrapped at 24 hours
        {0xFFFFFFFF, 30, kTimecodeFlagDropFrame, "39808:01:25;11"},
        {1800, 0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto sample = bigEndian(c.frame);
        EXPECT_EQ(startTimecodeText(sample.data(), sample.size(), c.quanta, c.flags), c.want)
            << c.frame << " @" << c.quanta;
    }
    const auto sample = bigEndian(1800);
    EXPECT_EQ(startTimecodeText(sample.data(), 3, 30, 0), std::nullopt);  // shorter than 4 bytes
    EXPECT_EQ(startTimecodeText(nullptr, 4, 30, 0), std::nullopt);
}

}  // namespace
}  // namespace qv
