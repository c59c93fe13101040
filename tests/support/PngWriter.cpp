/*
 * Builds a PNG wholly in memory and writes it to disk in one go. writePng() lays out the rows with
 * their filter bytes and deflates them with zlib, then putChunk() frames header, pixels and end
 * mark. The file is opened last, so bad arguments or a failed compression leave an existing file
 * untouched.
 */
#include "tests/support/PngWriter.h"

#include <zlib.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace qv::test {
namespace {

void putBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

// The CRC covers the type and the data but not the length, so `typeAt` is taken after the length.
// An empty IEND takes 12 bytes: 4 of length, 4 of type, 4 of CRC.
void putChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    putBigEndian(out, uint32_t(data.size()));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + typeAt, uInt(out.size() - typeAt));
    putBigEndian(out, uint32_t(crc));
}

}  // namespace

bool writePng(const std::string& path, const uint8_t* bgra, int width, int height,
              size_t bytesPerRow) {
    if (bgra == nullptr || width < 1 || height < 1) return false;
    // Each row: filter type 0 (none), then R, G, B, A.
    const size_t rowBytes = 1 + size_t(width) * 4;
    std::vector<uint8_t> raw(rowBytes * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = bgra + size_t(y) * bytesPerRow;
        uint8_t* out = raw.data() + size_t(y) * rowBytes;
        *out++ = 0;
        for (int x = 0; x < width; ++x, in += 4, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = in[3];
        }
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    // `packedSize` goes in as the buffer's capacity and comes back as the bytes used, which the
    // resize below relies on.
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 6) != Z_OK) {
        return false;
    }
    packed.resize(packedSize);

    std::vector<uint8_t> header;
    putBigEndian(header, uint32_t(width));
    putBigEndian(header, uint32_t(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    putChunk(file, "IHDR", header);
    putChunk(file, "IDAT", packed);
    putChunk(file, "IEND", {});

    std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!out) return false;
    // Flushed here because fclose runs only once the result is settled.
    return std::fwrite(file.data(), 1, file.size(), out.get()) == file.size() &&
           std::fflush(out.get()) == 0;
}

}  // namespace qv::test
