/*
 * Writes a tiny image with writePng, reads the file back and takes it apart by hand: a walk over
 * the PNG chunks checks every checksum and gathers header and compressed data, which zlib then
 * unpacks for comparison with the expected rows. A second test passes arguments that have to be
 * refused.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/support/PngWriter.h"

namespace qv::test {
namespace {

// PNG stores integers most significant byte first. The casts precede the shifts because a byte
// promotes to signed int, which a shift by 24 could overflow. Four bytes must be readable from at.
uint32_t bigEndian(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
           uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

TEST(PngWriterTest, WritesChunksWithValidChecksumsAndTheRgbaRows) {
    // 3 x 2 BGRA pixels with a padded stride of 16 bytes.
    const uint8_t bgra[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 99, 99, 99, 99,
                              13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 99, 99, 99, 99};
    // The test main gives every test binary a private home.
    const std::string path = std::string(std::getenv("HOME")) + "/png-test.png";
    ASSERT_TRUE(writePng(path, bgra, 3, 2, 16));
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    std::filesystem::remove(path);

    const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    ASSERT_GT(file.size(), sizeof signature);
    ASSERT_TRUE(std::equal(std::begin(signature), std::end(signature), file.begin()));

    std::vector<std::string> types;
    std::vector<uint8_t> header;
    std::vector<uint8_t> packed;
    // Length, type and checksum take 12 bytes besides the data, so fewer than 12 left cannot hold
    // a chunk.
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = bigEndian(file, at);
        // Keeps the reads of data and checksum below inside the file, whatever length the chunk
        // claims.
        ASSERT_LE(at + 12 + length, file.size());
        const std::string type(file.begin() + at + 4, file.begin() + at + 8);
        const uint8_t* data = file.data() + at + 8;
        // The checksum covers type and data but not the length field: it starts at + 4 and spans
        // length + 4 bytes.
        EXPECT_EQ(crc32(0, file.data() + at + 4, length + 4), bigEndian(file, at + 8 + length))
            << type;
        if (type == "IHDR") header.assign(data, data + length);
        if (type == "IDAT") packed.insert(packed.end(), data, data + length);
        types.push_back(type);
        at += 12 + length;
    }
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    const std::vector<uint8_t> expectedHeader = {0, 0, 0, 3, 0, 0, 0, 2, 8, 6, 0, 0, 0};
    EXPECT_EQ(header, expectedHeader);

    std::vector<uint8_t> raw(2 * (1 + 3 * 4));
    uLongf rawSize = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &rawSize, packed.data(), packed.size()), Z_OK);
    // Each row opens with filter byte 0, blue and red change places (1, 2, 3, 4 becomes 3, 2, 1,
    // 4), and the padding 99s are gone.
    const std::vector<uint8_t> expectedRows = {0, 3,  2,  1,  4,  7,  6,  5,  8,  11, 10, 9,  12,
                                               0, 15, 14, 13, 16, 19, 18, 17, 20, 23, 22, 21, 24};
    EXPECT_EQ(raw, expectedRows);
}

TEST(PngWriterTest, RefusesNothingToWriteAndUnwritablePaths) {
    const uint8_t pixel[4] = {};
    EXPECT_FALSE(writePng("/nonexistent-folder/x.png", pixel, 1, 1, 4));
    EXPECT_FALSE(writePng("unused.png", nullptr, 1, 1, 4));
    EXPECT_FALSE(writePng("unused.png", pixel, 0, 1, 4));
}

}  // namespace
}  // namespace qv::test
