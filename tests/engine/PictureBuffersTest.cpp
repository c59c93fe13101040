#include "engine/base/LargePages.h"
#include "engine/ffmpeg/FFmpegHandles.h"
#include "engine/ffmpeg/LocalMovieInput.h"
#include "engine/ffmpeg/PictureBuffers.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace qv {
namespace {

// A movie's video stream decoded on libav's own terms, the codec's pictures coming from our
// mappings or from libavcodec's buffers.
class Decoding {
public:
    static std::optional<Decoding> open(const std::string& path, bool mapped) {
        Decoding d;
        auto file = ffmpeg::openLocalMovie(path);
        if (!file) return std::nullopt;
        d.file_ = std::move(file).value();
        if (avformat_find_stream_info(d.file_.get(), nullptr) < 0) return std::nullopt;
        const AVCodec* codec = nullptr;
        d.stream_ = av_find_best_stream(d.file_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (d.stream_ < 0 || codec == nullptr) return std::nullopt;
        d.codec_.reset(avcodec_alloc_context3(codec));
        avcodec_parameters_to_context(d.codec_.get(), d.file_->streams[d.stream_]->codecpar);
        // Frame threads ask for pictures from several threads.
        d.codec_->thread_count = 0;
        d.codec_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        if (mapped) ffmpeg::usePictureMappings(*d.codec_);
        if (avcodec_open2(d.codec_.get(), codec, nullptr) < 0) return std::nullopt;
        d.packet_.reset(av_packet_alloc());
        return d;
    }

    // The next picture in presentation order; nullptr at the end.
    ffmpeg::FramePtr next() {
        ffmpeg::FramePtr frame(av_frame_alloc());
        for (;;) {
            const int received = avcodec_receive_frame(codec_.get(), frame.get());
            if (received == 0) return frame;
            if (received != AVERROR(EAGAIN)) return nullptr;
            if (av_read_frame(file_.get(), packet_.get()) < 0) {
                avcodec_send_packet(codec_.get(), nullptr);
                continue;
            }
            if (packet_->stream_index == stream_) avcodec_send_packet(codec_.get(), packet_.get());
            av_packet_unref(packet_.get());
        }
    }

    void closeCodec() { codec_.reset(); }

private:
    ffmpeg::FormatContextPtr file_;
    ffmpeg::CodecContextPtr codec_;
    ffmpeg::PacketPtr packet_;
    int stream_ = -1;
};

// Calls line(start, length) for the visible bytes of every line of every plane: what the line
// sizes and padding leave out.
template <typename Line>
void forEachVisibleLine(const AVFrame& frame, Line&& line) {
    const auto format = static_cast<AVPixelFormat>(frame.format);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    for (int plane = 0; plane < av_pix_fmt_count_planes(format); ++plane) {
        const bool chroma = plane == 1 || plane == 2;
        const int lines =
            chroma ? AV_CEIL_RSHIFT(frame.height, descriptor->log2_chroma_h) : frame.height;
        const int lineBytes = av_image_get_linesize(format, frame.width, plane);
        for (int y = 0; y < lines; ++y) {
            line(frame.data[plane] + ptrdiff_t(y) * frame.linesize[plane], std::size_t(lineBytes));
        }
    }
}

std::vector<uint8_t> visibleBytes(const AVFrame& frame) {
    std::vector<uint8_t> bytes;
    forEachVisibleLine(frame, [&](const uint8_t* start, std::size_t length) {
        bytes.insert(bytes.end(), start, start + length);
    });
    return bytes;
}

// Whether the frame's visible bytes are `bytes`, read in place without allocating.
bool showsBytes(const AVFrame& frame, const std::vector<uint8_t>& bytes) {
    std::size_t at = 0;
    bool same = true;
    forEachVisibleLine(frame, [&](const uint8_t* start, std::size_t length) {
        same = same && at + length <= bytes.size() &&
               std::memcmp(start, bytes.data() + at, length) == 0;
        at += length;
    });
    return same && at == bytes.size();
}

bool mapped(const void* address) {
    const long page = sysconf(_SC_PAGESIZE);
    const auto start = reinterpret_cast<std::uintptr_t>(address) / page * page;
    unsigned char state = 0;
    return mincore(reinterpret_cast<void*>(start), std::size_t(page), &state) == 0;
}

// Every movie the tests play, in every codec and pixel format they have (4:2:0, 4:2:2 10-bit,
// full-range JPEG): the pictures decoded into our buffers are those of libavcodec's own.
TEST(PictureBuffers, PicturesAreTheSameAsInLibavcodecsOwnBuffers) {
    const auto fixtures = test::loadFixtures();
    ASSERT_TRUE(fixtures.has_value()) << test::fixturesDir();
    int movies = 0;
    for (const auto& fixture : *fixtures) {
        if (fixture.kind != test::FixtureKind::Movie) continue;
        SCOPED_TRACE(fixture.name);
        auto ours = Decoding::open(fixture.path(), true);
        auto theirs = Decoding::open(fixture.path(), false);
        ASSERT_TRUE(ours && theirs);
        ++movies;
        for (int n = 0; n < 12; ++n) {
            const auto a = ours->next();
            const auto b = theirs->next();
            ASSERT_EQ(a == nullptr, b == nullptr) << "picture " << n;
            if (!a) break;
            ASSERT_EQ(a->format, b->format);
            ASSERT_EQ(a->width, b->width);
            ASSERT_EQ(a->height, b->height);
            ASSERT_TRUE(visibleBytes(*a) == visibleBytes(*b)) << "picture " << n;
        }
    }
    EXPECT_GT(movies, 10);
}

// A 720p picture is a mapping of its own, which outlives the codec as long as a frame holds it
// and leaves the process with the last of the two.
TEST(PictureBuffers, A720pCodecsPicturesLeaveTheProcessWithTheCodecAndItsFrames) {
    auto decoding = Decoding::open(test::fixturePath("h264_720p_25.mp4"), true);
    ASSERT_TRUE(decoding);
    std::vector<const uint8_t*> pictures;
    ffmpeg::FramePtr kept;
    for (int n = 0; n < 10; ++n) {
        auto frame = decoding->next();
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->width, 1280);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(frame->data[0]) % largePages::kHugePageBytes, 0u)
            << "picture " << n << " is not at the start of a mapping of ours";
        pictures.push_back(frame->data[0]);
        if (n == 4) kept = std::move(frame);
    }
    const std::vector<uint8_t> before = visibleBytes(*kept);

    // From here nothing allocates until the last check: a mapping made meanwhile could take a
    // released picture's address (the sanitizer keeps freed blocks mapped for a while).
    decoding->closeCodec();
    EXPECT_TRUE(showsBytes(*kept, before));
    EXPECT_TRUE(mapped(kept->data[0]));

    kept.reset();
    for (const uint8_t* picture : pictures) EXPECT_FALSE(mapped(picture));
}

}  // namespace
}  // namespace qv
