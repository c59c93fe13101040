/*
 * Strips with known numbers are painted into in-memory BGRA images and handed to readIndexStrip(),
 * with no movie or decoder involved. Image holds the pixels, draws the blocks and reads them back
 * through the whole-frame geometry; tests that need another geometry or odd arguments call the
 * reader directly. Where no complete strip can be read, the tests expect an empty optional rather
 * than some number.
 */
#include "tests/support/IndexStrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace qv::test {
namespace {

// A BGRA image filled with mid-grey, so a read that samples outside the drawn blocks fails.
struct Image {
    int width;
    int height;
    // Has to stay declared before pixels, whose size is computed from it during construction.
    size_t rowBytes;
    std::vector<uint8_t> pixels;

    // Padding adds bytes after each row: 640 pixels with 64 bytes of padding make rows of 2624
    // bytes.
    Image(int w, int h, size_t padding = 0)
        : width(w), height(h), rowBytes(size_t(w) * 4 + padding), pixels(rowBytes * h, 128) {}

    // The right and bottom edges are exclusive, and parts outside the image are clipped, so a
    // strip may be drawn into an image shorter than its blocks.
    void fill(int x0, int y0, int x1, int y1, uint8_t grey) {
        for (int y = std::max(y0, 0); y < std::min(y1, height); ++y) {
            for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) {
                uint8_t* p = &pixels[size_t(y) * rowBytes + size_t(x) * 4];
                p[0] = p[1] = p[2] = grey;
                p[3] = 255;
            }
        }
    }

    // Draws the strip as the generator does (bit 0 leftmost), at fractional positions rounded
    // the way a scaler would.
    void drawStrip(uint32_t index, const IndexStripGeometry& g, uint8_t white = 255,
                   uint8_t black = 0) {
        for (int bit = 0; bit < kIndexStripBits; ++bit) {
            // Neighbouring blocks round the same edge, so they neither overlap nor leave a gap. At
            // a block width of 18.75 from the left border, bit 0 covers columns 0 to 18 and bit 1
            // columns 19 to 37.
            fill(int(std::lround(g.left + bit * g.blockWidth)), int(std::lround(g.top)),
                 int(std::lround(g.left + (bit + 1) * g.blockWidth)),
                 int(std::lround(g.top + g.blockHeight)), (index >> bit) & 1 ? white : black);
        }
    }

    std::optional<uint32_t> read() const {
        return readIndexStrip(pixels.data(), width, height, rowBytes);
    }
};

TEST(IndexStripTest, ReadsTheIndexItWasDrawnWith) {
    struct Case {
        const char* name;
        int width;
        int height;
        size_t padding;
        uint32_t index;
    };
    // The single-bit cases and 0xA5C3 read differently if the bit order is reversed, and the
    // padded rows go wrong if the reader steps by width instead of rowBytes.
    const Case cases[] = {
        {"zero", 640, 360, 0, 0},
        {"all ones", 640, 360, 0, 0xFFFF},
        {"alternating bits", 640, 360, 0, 0xA5C3},
        {"bit 0 is leftmost", 640, 360, 0, 1},
        {"bit 15 is rightmost", 640, 360, 0, 0x8000},
        {"padded rows", 640, 360, 64, 3001},
        {"720p", 1280, 720, 0, 12345},
        {"1080p", 1920, 1080, 0, 0x5A5A},
        {"scaled down, fractional blocks", 300, 169, 0, 0x1234},
        {"scaled up", 2000, 1125, 16, 0xBEEF},
        {"only the strip's rows", 640, 40, 0, 777},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image(c.width, c.height, c.padding);
        image.drawStrip(c.index, IndexStripGeometry::forFrameWidth(c.width));
        EXPECT_EQ(image.read(), c.index);
    }
}

TEST(IndexStripTest, ReadsAStripAtAGivenPlace) {
    // A 640x360 frame letterboxed into 1280x1024 at (0, 152) and scaled by 2.
    Image image(1280, 1024);
    // Scaling by 2 turns 40-pixel blocks into 80, and the 720 picture rows leave (1024 - 720) / 2
    // = 152 above them.
    const IndexStripGeometry geometry{0, 152, 80, 80};
    image.drawStrip(4242, geometry);
    EXPECT_EQ(
        readIndexStrip(image.pixels.data(), image.width, image.height, image.rowBytes, geometry),
        4242u);
    // The whole-frame geometry looks at the grey bar above the picture.
    EXPECT_EQ(image.read(), std::nullopt);
}

TEST(IndexStripTest, ClassesNearBlackAndNearWhiteAsBits) {
    // Compressed and converted frames are rarely pure black and white.
    Image image(640, 360);
    // Ones are drawn at grey 200 and zeros at 50.
    image.drawStrip(0x0F0F, IndexStripGeometry::forFrameWidth(640), 200, 50);
    EXPECT_EQ(image.read(), 0x0F0Fu);
}

TEST(IndexStripTest, GivesNoIndexWhereThereIsNoStrip) {
    Image grey(640, 360);  // every centre at mid-grey
    EXPECT_EQ(grey.read(), std::nullopt);

    Image oneGreyBlock(640, 360);
    oneGreyBlock.drawStrip(0xFFFF, IndexStripGeometry::forFrameWidth(640));
    // Greys out bit 7 alone, columns 280 to 319: a single undecided block has to void the whole
    // index.
    oneGreyBlock.fill(7 * 40, 0, 8 * 40, 40, 128);
    EXPECT_EQ(oneGreyBlock.read(), std::nullopt);

    Image tooShort(640, 19);  // the centre row (20) lies below the image
    tooShort.drawStrip(5, IndexStripGeometry::forFrameWidth(640));
    EXPECT_EQ(tooShort.read(), std::nullopt);
}

TEST(IndexStripTest, RefusesUnusableArguments) {
    Image image(640, 360);
    image.drawStrip(9, IndexStripGeometry::forFrameWidth(640));
    const uint8_t* p = image.pixels.data();
    EXPECT_EQ(readIndexStrip(nullptr, 640, 360, 640 * 4), std::nullopt);
    EXPECT_EQ(readIndexStrip(p, 0, 360, 640 * 4), std::nullopt);
    EXPECT_EQ(readIndexStrip(p, 640, 0, 640 * 4), std::nullopt);
    // One byte less than 640 BGRA pixels need.
    EXPECT_EQ(readIndexStrip(p, 640, 360, 640 * 4 - 1), std::nullopt);
    // Sixteen blocks of 40 starting at column 600 would end at 1240, far beyond the 640-pixel row.
    EXPECT_EQ(readIndexStrip(p, 640, 360, 640 * 4, {600, 0, 40, 40}), std::nullopt);
    // The block centres would lie at row -20.
    EXPECT_EQ(readIndexStrip(p, 640, 360, 640 * 4, {0, -40, 40, 40}), std::nullopt);
    // Every ordered comparison with NaN is false, so a range check that only looks for values too
    // small or too large would let it through.
    EXPECT_EQ(readIndexStrip(p, 640, 360, 640 * 4, {NAN, 0, 40, 40}), std::nullopt);
    EXPECT_EQ(readIndexStrip(p, 640, 360, 640 * 4, {0, NAN, 40, 40}), std::nullopt);
    // The same image with proper arguments still reads 9, which shows that the refusals above come
    // from the changed arguments and not from the picture.
    EXPECT_EQ(readIndexStrip(p, 640, 360, 640 * 4), 9u);
}

}  // namespace
}  // namespace qv::test
