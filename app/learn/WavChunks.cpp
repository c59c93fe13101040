/*
 * Finds the format and sample chunks of a WAV file through a read function the caller supplies,
 * then decodes and judges the format fields. walkWavChunks answers with offsets and sizes only;
 * the caller reads the format bytes itself, hands them to wavFormatOf, and passes that result to
 * implausibleWavFormat for a sentence the user can read. No state is kept between calls. The data
 * chunk's size is passed on as the header states it, without a check against the file's length.
 */
#include "app/learn/WavChunks.h"

#include <cstring>

namespace qv {
namespace {

// The shifts fix the byte order to little-endian whatever the host: 44 AC 00 00 (hex) gives 44100.
uint32_t u32At(const unsigned char* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The upper half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
uint64_t u64At(const unsigned char* p) { return u32At(p) | uint64_t{u32At(p + 4)} << 32; }

uint16_t u16At(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

Error walkFailure(WavWalkFailure kind, std::string detail) {
    return Error{static_cast<int>(kind), std::move(detail)};
}

Error malformedWav(std::string sentence) {
    return walkFailure(WavWalkFailure::malformed, std::move(sentence));
}

constexpr const char* kWavCutShort = "The file's header is cut short.";

}  // namespace

Result<WavChunks> walkWavChunks(int64_t length, const WavReadExactly& read) {
    unsigned char head[12];
    // The length test comes first, so a file under 12 bytes is never read. A failed read here
    // counts as notWav, not readFailed.
    if (length < 12 || !read(0, head, 12) || std::memcmp(head + 8, "WAVE", 4) != 0)
        return walkFailure(WavWalkFailure::notWav, "pas un fichier WAV");
    WavChunks chunks;
    const std::string_view magic(reinterpret_cast<const char*>(head), 4);
    if (magic == "RF64" || magic == "BW64") {
        chunks.is64 = true;
    } else if (magic != "RIFF") {
        return walkFailure(WavWalkFailure::notWav, "pas un fichier WAV");
    }
    chunks.riffSize = u32At(head + 4);

    bool haveFmt = false;
    // Every step moves at least 8 bytes on, so the walk ends within length / 8 chunks.
    for (int64_t p = 12; p <= length - 8;) {
        unsigned char chunk[8];
        // The loop condition puts these 8 bytes inside the file, so a failure is a read error
        // rather than a short file.
        if (!read(p, chunk, 8))
            return walkFailure(WavWalkFailure::readFailed,
                               "lecture refusée, fichier probablement corrompu");
        const std::string_view id(reinterpret_cast<const char*>(chunk), 4);
        const uint32_t size = u32At(chunk + 4);
        const int64_t body = p + 8;
        // Only the first "ds64" that holds both 64-bit fields counts; the data size is the second
        // of them, at byte 8.
        if (id == "ds64" && chunks.is64 && !chunks.ds64DataSize && size >= 16) {
            unsigned char sizes[16];
            if (!read(body, sizes, 16)) return malformedWav(kWavCutShort);
            chunks.ds64DataSize = u64At(sizes + 8);
        } else if (id == "fmt " && !haveFmt) {
            if (size < kMinWavFmtBytes || size > kMaxWavFmtBytes)
                return malformedWav("The file's format (\"fmt \") chunk is " +
                                    std::to_string(size) +
                                    " bytes long, which no sample format is.");
            // The sum is made in 64 bits, so a size near 4 GiB cannot wrap and pass the test.
            if (body + int64_t{size} > length) return malformedWav(kWavCutShort);
            chunks.fmtOffset = body;
            chunks.fmtSize = size;
            haveFmt = true;
        } else if (id == "data") {
            if (!haveFmt) {
                return malformedWav(
                    "The file has no format (\"fmt \") chunk before its samples (\"data\").");
            }
            chunks.dataOffset = body;
            chunks.dataSize = size;
            return chunks;
        }
        // An odd-sized body is followed by one pad byte: a chunk at 12 with size 5 has its body at
        // 20 and the next chunk at 26.
        p = body + int64_t{size} + (size & 1);
    }
    return malformedWav(haveFmt ? "The file has no samples (\"data\" chunk)."
                                : "The file has no format (\"fmt \") chunk.");
}

WavFormat wavFormatOf(std::string_view fmtBody) {
    // A body that is too short gives all zeros, which implausibleWavFormat reports as 0 channels
    // at 0 Hz.
    if (fmtBody.size() < kMinWavFmtBytes) return {};
    const auto* p = reinterpret_cast<const unsigned char*>(fmtBody.data());
    return WavFormat{u16At(p + 2), u32At(p + 4), u16At(p + 14)};
}

std::optional<std::string> implausibleWavFormat(const WavFormat& format) {
    // Channels and rate are judged before the bit depth, so a header wrong in both is described by
    // its channels and rate.
    if (format.channels >= 1 && format.channels <= kMaxWavChannels && format.sampleRate >= 1 &&
        format.sampleRate <= kMaxWavSampleRate) {
        if (format.bitsPerSample >= 1 && format.bitsPerSample <= kMaxWavBitsPerSample) {
            return std::nullopt;
        }
        return "The file's header claims " + std::to_string(format.bitsPerSample) +
               (format.bitsPerSample == 1 ? " bit" : " bits") + " per sample.";
    }
    return "The file's header claims " + std::to_string(format.channels) +
           (format.channels == 1 ? " channel" : " channels") + " at " +
           std::to_string(format.sampleRate) + " Hz.";
}

}  // namespace qv
