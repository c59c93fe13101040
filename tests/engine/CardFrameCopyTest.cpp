/*
 * Tests copyFrameToBuffer(), which puts an engine frame into a caller's buffer with its own size
 * and row length. Equal sizes are copied row by row, other sizes are scaled, and unusable
 * arguments are refused. Frames carry a number as black and white blocks along the top, so a
 * scaled copy can be checked by reading the number back, and a grey body shows whether plain
 * colour survives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/CardFrameCopy.h"
#include "tests/engine/CompositorTestFrames.h"
#include "tests/support/IndexStrip.h"

namespace qv {
namespace {

using test::Bgra;
using test::rgb;

// A frame whose top strip carries `index` (16 square blocks of width / 16, bit 0 leftmost) over
// a mid-grey body.
PixelBuffer indexedFrame(int width, int height, uint32_t index) {
    // Integer division can leave columns over on the right, and the clamp to 15 below gives them
    // to the last block. At width 600 a block is 37 pixels, so 16 blocks cover 592 and column 599
    // would otherwise ask for bit 16.
    const int block = width / 16;
    return test::patternFrame(width, height, [=](int x, int y) {
        if (y >= block) return rgb(128, 128, 128);
        const bool one = (index >> std::min(x / block, 15)) & 1u;
        return one ? rgb(255, 255, 255) : rgb(0, 0, 0);
    });
}

TEST(CardFrameCopy, EqualSizesCopyRowsWithinTheCallersRowLength) {
    // 600 pixels wide: the frame's rows are 2432 bytes (2400 aligned to 64). A caller's row of
    // exactly 2400 bytes gets 2400 per row; one of 2600 gets the frame's 2432 and keeps the rest.
    const PixelBuffer frame = indexedFrame(600, 40, 0xA5A5);
    ASSERT_EQ(frame.bytesPerRow(), 2432u);
    for (const int rowBytes : {2400, 2600}) {
        SCOPED_TRACE(rowBytes);
        // The 0xEE filler reveals writes beyond the copied part of a row. With 2600-byte rows,
        // bytes 2432 to 2599 must still hold it; with 2400-byte rows there is no remainder to
        // check.
        std::vector<uint8_t> card(size_t(rowBytes) * 40, 0xEE);
        ASSERT_TRUE(copyFrameToBuffer(frame, card.data(), 600, 40, rowBytes));
        const int copied = std::min(rowBytes, 2432);
        for (int y = 0; y < 40; ++y) {
            const uint8_t* row = card.data() + size_t(y) * rowBytes;
            ASSERT_EQ(0, std::memcmp(row, frame.row(y), size_t(copied))) << "row " << y;
            for (int at = copied; at < rowBytes; ++at) ASSERT_EQ(row[at], 0xEE) << y << " " << at;
        }
    }
}

TEST(CardFrameCopy, OtherSizesAreScaledKeepingTheByteOrder) {
    const PixelBuffer frame = indexedFrame(640, 360, 0x1234);
    struct Case {
        int width;
        int height;
    };
    // Two enlargements, by 2 and by 3, and one reduction to 0.8 of the size.
    for (const Case c : {Case{1280, 720}, Case{1920, 1080}, Case{512, 288}}) {
        SCOPED_TRACE(c.width);
        // The 64 spare bytes make the row length differ from width x 4, so a copy that ignored it
        // would skew the picture and garble the strip.
        const int rowBytes = c.width * 4 + 64;
        std::vector<uint8_t> card(size_t(rowBytes) * c.height, 0);
        ASSERT_TRUE(copyFrameToBuffer(frame, card.data(), c.width, c.height, rowBytes));
        EXPECT_EQ(test::readIndexStrip(card.data(), c.width, c.height, size_t(rowBytes)),
                  0x1234u);
        // The middle of the last row lies far below the strip, so it must be the body's grey, give
        // or take 2 levels for the scaler's rounding.
        const uint8_t* body = card.data() + size_t(c.height - 1) * rowBytes + 4 * (c.width / 2);
        EXPECT_TRUE(test::near(Bgra{body[0], body[1], body[2], body[3]}, rgb(128, 128, 128), 2));
    }
    // Channels travel unchanged: a blue frame stays blue.
    const PixelBuffer blue = test::solidFrame(64, 64, rgb(0, 0, 255));
    // Blue is 255, 0, 0, 255 in memory, so swapping the first and third channels would turn it
    // red.
    std::vector<uint8_t> card(32 * 4 * 32, 0);
    ASSERT_TRUE(copyFrameToBuffer(blue, card.data(), 32, 32, 32 * 4));
    EXPECT_EQ((Bgra{card[0], card[1], card[2], card[3]}), rgb(0, 0, 255));
}

TEST(CardFrameCopy, RefusesUnusableDestinationsAndFrames) {
    const PixelBuffer frame = indexedFrame(512, 64, 1);
    std::vector<uint8_t> card(4096 * 64, 0x77);
    struct Case {
        const char* what;
        uint8_t* into;
        int width;
        int height;
        int rowBytes;
    };
    // Each case spoils one argument of an otherwise valid call: a row of 512 pixels needs 2048
    // bytes, so 2047 is one short.
    const Case cases[] = {
        {"null destination", nullptr, 512, 64, 2048},
        {"zero width", card.data(), 0, 64, 2048},
        {"negative height", card.data(), 512, -1, 2048},
        {"rows shorter than width x 4", card.data(), 512, 64, 2047},
        {"negative row bytes", card.data(), 512, 64, -2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(copyFrameToBuffer(frame, c.into, c.width, c.height, c.rowBytes));
    }
    EXPECT_FALSE(copyFrameToBuffer(PixelBuffer{}, card.data(), 512, 64, 2048));
    EXPECT_EQ(card[0], 0x77);  // nothing was written by a refused copy
}

}  // namespace
}  // namespace qv
