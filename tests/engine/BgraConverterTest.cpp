#include "engine/ffmpeg/BgraConverter.h"
#include "tests/support/ProcessEntries.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

namespace qv {
namespace {

struct Yuv {
    int y, u, v;  // 8-bit values; a 10-bit picture holds them times four
};

// Colours far enough from grey that each matrix and each range turns them into other pixels.
constexpr std::array<Yuv, 6> kColours = {{
    {81, 90, 240},   // red-ish
    {145, 54, 34},   // green-ish
    {41, 240, 110},  // blue-ish
    {180, 128, 128},
    {60, 160, 70},
    {200, 100, 150},
}};

// Bands of this many rows: each of a picture's slices crosses several.
constexpr int kBandRows = 8;

const Yuv& colourOfRow(int y) { return kColours[size_t(y / kBandRows) % kColours.size()]; }

// The BGRA the colour should become, worked out from the matrix and the ranges.
std::array<double, 3> expectedBgr(const Yuv& c, bool bt601, bool fullRange) {
    const double kr = bt601 ? 0.299 : 0.2126;
    const double kb = bt601 ? 0.114 : 0.0722;
    const double kg = 1 - kr - kb;
    const double y = fullRange ? c.y / 255.0 : (c.y - 16) / 219.0;
    const double pb = (c.u - 128) / (fullRange ? 255.0 : 224.0);
    const double pr = (c.v - 128) / (fullRange ? 255.0 : 224.0);
    const double r = y + 2 * (1 - kr) * pr;
    const double g = y - 2 * (1 - kb) * kb / kg * pb - 2 * (1 - kr) * kr / kg * pr;
    const double b = y + 2 * (1 - kb) * pb;
    auto level = [](double v) { return std::clamp(v, 0.0, 1.0) * 255; };
    return {level(b), level(g), level(r)};
}

ffmpeg::FramePtr bandedPicture(AVPixelFormat format, int width, int height) {
    ffmpeg::FramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    const bool tenBit = d->comp[0].depth > 8;
    for (int plane = 0; plane < 3; ++plane) {
        const int sx = plane == 0 ? 0 : d->log2_chroma_w;
        const int sy = plane == 0 ? 0 : d->log2_chroma_h;
        const int rows = AV_CEIL_RSHIFT(height, sy);
        const int columns = AV_CEIL_RSHIFT(width, sx);
        for (int row = 0; row < rows; ++row) {
            const Yuv& c = colourOfRow(row << sy);
            const int value = plane == 0 ? c.y : plane == 1 ? c.u : c.v;
            uint8_t* line = frame->data[plane] + ptrdiff_t(row) * frame->linesize[plane];
            for (int x = 0; x < columns; ++x) {
                if (tenBit) {
                    const uint16_t wide = uint16_t(value * 4);
                    std::memcpy(line + 2 * x, &wide, 2);
                } else {
                    line[x] = uint8_t(value);
                }
            }
        }
    }
    return frame;
}

struct ConversionCase {
    const char* label;
    AVPixelFormat format;
    AVColorSpace colorspace;
    AVColorRange range;
    bool bt601;
    bool fullRange;
};

// Every pixel of a picture large enough to be converted in many slices comes out in the colour
// of its row's band, with the picture's matrix and range, whichever slice converted it.
TEST(BgraConverter, EveryRowGetsThePicturesMatrixAndRange) {
    const ConversionCase cases[] = {
        {"4:2:0 BT.709 limited", AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, false,
         false},
        {"4:2:0 SMPTE 170M limited", AV_PIX_FMT_YUV420P, AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG,
         true, false},
        {"deprecated full-range 4:2:0, unspecified matrix", AV_PIX_FMT_YUVJ420P,
         AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_JPEG, false, true},
        {"10-bit 4:2:2 BT.709 limited", AV_PIX_FMT_YUV422P10LE, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG,
         false, false},
        {"10-bit 4:2:2 BT.470BG full", AV_PIX_FMT_YUV422P10LE, AVCOL_SPC_BT470BG, AVCOL_RANGE_JPEG,
         true, true},
    };
    constexpr int kWidth = 1920;
    constexpr int kHeight = 1080;
    const PixelBuffer output = PixelBuffer::create(kWidth, kHeight);
    ASSERT_TRUE(output);
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.label);
        ffmpeg::FramePtr picture = bandedPicture(c.format, kWidth, kHeight);
        ASSERT_TRUE(picture);
        picture->colorspace = c.colorspace;
        picture->color_range = c.range;
        std::memset(output.data(), 0, output.byteCount());
        // A converter of its own, as each movie has: a converter keeps the colours of its first
        // picture of a pixel format.
        ffmpeg::BgraConverter converter(kWidth, kHeight, ffmpeg::ConversionThreads::perCore);
        ASSERT_TRUE(converter.convert(*picture, output));

        int wrong = 0;
        int firstWrongRow = -1;
        for (int y = 0; y < kHeight; ++y) {
            const auto expected = expectedBgr(colourOfRow(y), c.bt601, c.fullRange);
            const uint8_t* row = output.row(y);
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* pixel = row + 4 * x;
                bool near = pixel[3] == 255;
                // swscale's fixed-point matrix and its dither stay within a few levels.
                for (int i = 0; i < 3; ++i) near = near && std::abs(pixel[i] - expected[i]) <= 3;
                if (!near && wrong++ == 0) {
                    firstWrongRow = y;
                    ADD_FAILURE() << "row " << y << " column " << x << ": BGRA " << int(pixel[0])
                                  << " " << int(pixel[1]) << " " << int(pixel[2]) << " "
                                  << int(pixel[3]) << ", expected about " << expected[0] << " "
                                  << expected[1] << " " << expected[2] << " 255";
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "first in row " << firstWrongRow;
    }
}

TEST(BgraConverter, RefusesAPictureOfAnotherSizeOrASmallerDestination) {
    ffmpeg::BgraConverter converter(64, 32, ffmpeg::ConversionThreads::caller);
    ffmpeg::FramePtr picture = bandedPicture(AV_PIX_FMT_YUV420P, 64, 32);
    ffmpeg::FramePtr other = bandedPicture(AV_PIX_FMT_YUV420P, 64, 34);
    ASSERT_TRUE(picture && other);
    EXPECT_TRUE(converter.convert(*picture, PixelBuffer::create(64, 32)));
    EXPECT_FALSE(converter.convert(*other, PixelBuffer::create(64, 34)));
    EXPECT_FALSE(converter.convert(*picture, PixelBuffer::create(64, 31)));
    EXPECT_FALSE(converter.convert(*picture, PixelBuffer()));
}

// A parked reel keeps no threads: the conversion's go with its converter.
TEST(BgraConverter, ItsThreadsEndWithIt) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: no threads to end";
    ffmpeg::FramePtr picture = bandedPicture(AV_PIX_FMT_YUV420P, 640, 360);
    ASSERT_TRUE(picture);
    const size_t before = test::threadCount();
    {
        ffmpeg::BgraConverter converter(640, 360, ffmpeg::ConversionThreads::perCore);
        ASSERT_TRUE(converter.convert(*picture, PixelBuffer::create(640, 360)));
        EXPECT_GT(test::threadCount(), before);
    }
    EXPECT_EQ(test::threadCount(), before);
    ffmpeg::BgraConverter converter(640, 360, ffmpeg::ConversionThreads::caller);
    ASSERT_TRUE(converter.convert(*picture, PixelBuffer::create(640, 360)));
    EXPECT_EQ(test::threadCount(), before);
}

// The conversion spreads over the cores unless the frame threads of a codec that predicts
// pictures already do; an intra-only codec's frame threads outpace a conversion on one thread.
TEST(BgraConverter, ThreadsBesideACodecOnFrameThreadsOrSliceThreads) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: no codec threads";
    const struct {
        AVCodecID codec;
        int threadType;
        ffmpeg::ConversionThreads expected;
    } cases[] = {
        {AV_CODEC_ID_H264, FF_THREAD_FRAME | FF_THREAD_SLICE, ffmpeg::ConversionThreads::caller},
        {AV_CODEC_ID_H264, FF_THREAD_SLICE, ffmpeg::ConversionThreads::perCore},
        {AV_CODEC_ID_PRORES, FF_THREAD_FRAME | FF_THREAD_SLICE, ffmpeg::ConversionThreads::perCore},
        {AV_CODEC_ID_PRORES, FF_THREAD_SLICE, ffmpeg::ConversionThreads::perCore},
        {AV_CODEC_ID_DNXHD, FF_THREAD_FRAME | FF_THREAD_SLICE, ffmpeg::ConversionThreads::perCore},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(avcodec_get_name(c.codec)) + " thread type " +
                     std::to_string(c.threadType));
        const AVCodec* codec = avcodec_find_decoder(c.codec);
        ASSERT_NE(codec, nullptr);
        ffmpeg::CodecContextPtr context(avcodec_alloc_context3(codec));
        context->thread_count = 0;
        context->thread_type = c.threadType;
        ASSERT_EQ(avcodec_open2(context.get(), codec, nullptr), 0);
        EXPECT_EQ(ffmpeg::conversionThreadsBeside(*context), c.expected);
    }
}

}  // namespace
}  // namespace qv
