#include "engine/VideoDecoder.h"

#include "engine/DecoderFactory.h"
#include "engine/FFmpegDecoder.h"
#include "engine/ScrubDiagLog.h"
#include "engine/base/EngineSettings.h"
#include "engine/media/Asset.h"
#include "engine/media/FormatDescription.h"
#include "engine/media/MediaError.h"
#include "engine/media/SampleGenerator.h"
#include "tests/support/Fixtures.h"
#include "tests/support/IndexStrip.h"
#include "tests/support/ProcessEntries.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/defs.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>

#include <unistd.h>

namespace qv {
namespace {

std::optional<uint32_t> stripIndexOf(const PixelBuffer& picture) {
    return test::readIndexStrip(picture.data(), picture.width(), picture.height(),
                                picture.bytesPerRow());
}

// Rows compared over the picture's width (the padding at the end of a row is not picture).
bool samePixels(const PixelBuffer& a, const PixelBuffer& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    const size_t rowBytes = size_t(a.width()) * PixelBuffer::kBytesPerPixel;
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.row(y), b.row(y), rowBytes) != 0) return false;
    }
    return true;
}

std::shared_ptr<VideoDecoder> openPlatform(const std::string& name) {
    const std::string path = test::fixturePath(name);
    EXPECT_TRUE(std::filesystem::exists(path)) << path << " (made by the ctest fixture movies)";
    auto opened = VideoDecoder::open(path);
    EXPECT_TRUE(opened.ok()) << name << ": " << (opened.ok() ? "" : opened.error().message);
    return opened.ok() ? opened.value() : nullptr;
}

// Time of frame n of a movie at rate num/den.
MediaTime frameTime(int n, int rateNum, int rateDen) {
    return MediaTime(int64_t(n) * rateDen, rateNum);
}

struct IntraCase {
    const char* name;
    const char* codecName;
    int rateNum;
    int rateDen;
    int frames;
};

const IntraCase kIntraCases[] = {
    {"prores_25_tc.mov", "ProRes 422 Proxy", 25, 1, 50},
    {"dnxhr_2997ndf_tc.mov", "DNxHR", 30000, 1001, 60},
};

// Any frame reached directly: one compressed sample per seek, and the same pixels as the FFmpeg
// decoder's frame at that time.
TEST(VideoDecoderMovie, IntraFrameMoviesReachRandomFramesOnTheCursorPath) {
    for (const auto& c : kIntraCases) {
        SCOPED_TRACE(c.name);
        auto decoder = openPlatform(c.name);
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->info().codecName, c.codecName);
        EXPECT_TRUE(decoder->info().isIntraFrame);
        EXPECT_EQ(decoder->readPath(), VideoDecoder::ReadPath::none);
        EXPECT_FALSE(decoder->nextFrame()) << "nothing before the first seek";

        InMemorySettings settings;
        auto reference = FFmpegDecoder::open(test::fixturePath(c.name), settings);
        ASSERT_TRUE(reference.ok());

        std::mt19937 random(20261213);
        std::uniform_int_distribution<int> anyFrame(0, c.frames - 1);
        for (int i = 0; i < 20; ++i) {
            const int n = anyFrame(random);
            SCOPED_TRACE("frame " + std::to_string(n));
            const MediaTime t = frameTime(n, c.rateNum, c.rateDen);
            ASSERT_TRUE(decoder->seek(t).ok());
            EXPECT_EQ(decoder->readPath(), VideoDecoder::ReadPath::cursor);
            const uint64_t before = decoder->compressedSamplesRead();
            auto frame = decoder->nextFrame();
            ASSERT_TRUE(frame);
            EXPECT_EQ(decoder->compressedSamplesRead() - before, 1u);
            EXPECT_EQ(frame->time, t);
            EXPECT_EQ(stripIndexOf(frame->pixelBuffer), std::optional<uint32_t>(n));

            ASSERT_TRUE(reference.value()->seek(t).ok());
            auto expected = reference.value()->nextFrame();
            ASSERT_TRUE(expected);
            ASSERT_EQ(expected->time, t);
            EXPECT_TRUE(samePixels(frame->pixelBuffer, expected->pixelBuffer));
        }
    }
}

// After the single sample of a seek, the frames come in order, one per call, each sample read
// once: the codec's frame threads may hold some back, but never make the reading skip or repeat
// one; at the last sample whatever they held comes out.
TEST(VideoDecoderMovie, CursorPathDecodesOneAfterASeekThenReadsOnInOrderUntilTheLastSample) {
    auto decoder = openPlatform("prores_25_tc.mov");
    ASSERT_TRUE(decoder);
    ASSERT_TRUE(decoder->seek(frameTime(40, 25, 1)).ok());
    const uint64_t start = decoder->compressedSamplesRead();
    for (int call = 0; call < 10; ++call) {
        SCOPED_TRACE("call " + std::to_string(call));
        auto frame = decoder->nextFrame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(stripIndexOf(frame->pixelBuffer), std::optional<uint32_t>(40 + call));
        EXPECT_EQ(frame->time, frameTime(40 + call, 25, 1));
        const uint64_t read = decoder->compressedSamplesRead() - start;
        if (call == 0) {
            EXPECT_EQ(read, 1u);
        }
        EXPECT_GE(read, uint64_t(call + 1));
        EXPECT_LE(read, 10u);
        EXPECT_EQ(decoder->didReachEnd(), call == 9);
    }
    EXPECT_EQ(decoder->compressedSamplesRead() - start, 10u);
    EXPECT_FALSE(decoder->nextFrame());
    EXPECT_TRUE(decoder->didReachEnd());

    // A seek starts over.
    ASSERT_TRUE(decoder->seek(frameTime(3, 25, 1)).ok());
    EXPECT_FALSE(decoder->didReachEnd());
    auto frame = decoder->nextFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(stripIndexOf(frame->pixelBuffer), std::optional<uint32_t>(3));
}

// Seeks while the codec's frame threads still hold pictures of the previous position: reading
// on from each seek gives exactly the frames from its target, none of the old position's, on
// the platform decoder's cursor path and on the FFmpeg decoder alike.
TEST(VideoDecoderMovie, ReadingOnAfterSeeksGivesTheFramesFromEachTarget) {
    using Open = std::function<std::shared_ptr<FrameDecoding>(const std::string&)>;
    const std::pair<const char*, Open> openers[] = {
        {"platform decoder",
         [](const std::string& name) -> std::shared_ptr<FrameDecoding> {
             return openPlatform(name);
         }},
        {"FFmpeg decoder",
         [](const std::string& name) -> std::shared_ptr<FrameDecoding> {
             InMemorySettings defaults;
             auto opened = FFmpegDecoder::open(test::fixturePath(name), defaults);
             if (!opened) return nullptr;
             return opened.value();
         }},
    };
    struct Step {
        int target;  // as a fraction of the movie's frames, in hundredths
        int frames;  // read on from there
    };
    const Step steps[] = {{80, 100}, {6, 2}, {40, 7}, {0, 3}, {90, 100}, {20, 13}, {21, 1}};
    for (const auto& [decoderName, open] : openers) {
        for (const auto& c : kIntraCases) {
            SCOPED_TRACE(std::string(decoderName) + ", " + c.name);
            auto decoder = open(c.name);
            ASSERT_TRUE(decoder);
            for (const Step& step : steps) {
                const int target = c.frames * step.target / 100;
                const int count = std::min(step.frames, c.frames - target);
                SCOPED_TRACE("from frame " + std::to_string(target));
                ASSERT_TRUE(decoder->seek(frameTime(target, c.rateNum, c.rateDen)).ok());
                for (int i = 0; i < count; ++i) {
                    auto frame = decoder->nextFrame();
                    ASSERT_TRUE(frame) << "frame " << target + i;
                    EXPECT_EQ(stripIndexOf(frame->pixelBuffer),
                              std::optional<uint32_t>(target + i));
                    EXPECT_EQ(frame->time, frameTime(target + i, c.rateNum, c.rateDen));
                }
                if (target + count == c.frames) {
                    EXPECT_FALSE(decoder->nextFrame());
                    EXPECT_TRUE(decoder->didReachEnd());
                }
            }
        }
    }
}

// Long-GOP movies (and Motion JPEG, which is not one the cursor serves) are read by the reader,
// from the frame shown at the wanted time onwards, without a compressed sample read by hand.
TEST(VideoDecoderMovie, OtherCodecsTakeTheReaderPathFromTheFrameShownAtTheTime) {
    struct Case {
        const char* name;
        double seconds;
        uint32_t firstIndex;
    };
    const Case cases[] = {
        {"h264_25.mp4", 1.0, 25},    // B-frames: decoded from the key frame before
        {"h264_25.mp4", 1.039, 25},  // inside frame 25's interval
        {"h264_25.mp4", 0.0, 0},
        {"h264_25.mp4", 0.96, 24},  // the next key frame is decoded before it is shown
        {"h264_25.mp4", 1.96, 49},
        {"h264_2997df_tc.mov", 2.0, 59},  // 2 s at 29.97 falls inside frame 59
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.seconds));
        auto decoder = openPlatform(c.name);
        ASSERT_TRUE(decoder);
        EXPECT_FALSE(decoder->info().isIntraFrame);
        ASSERT_TRUE(decoder->seek(MediaTime::fromSeconds(c.seconds, 600000)).ok());
        EXPECT_EQ(decoder->readPath(), VideoDecoder::ReadPath::reader);
        for (uint32_t k = 0; k < 5; ++k) {
            auto frame = decoder->nextFrame();
            ASSERT_TRUE(frame);
            EXPECT_EQ(stripIndexOf(frame->pixelBuffer), std::optional<uint32_t>(c.firstIndex + k));
        }
        EXPECT_EQ(decoder->compressedSamplesRead(), 0u);
        EXPECT_FALSE(decoder->didReachEnd());
    }
}

// One decoder through a run of seeks: each reader takes over the previous one's open file and
// codec, and must start clean wherever the previous one stopped (mid-stream, at the end, or after
// the decoder gave back its resources).
TEST(VideoDecoderMovie, ReaderPathSeeksAgainAndAgainOnOneDecoder) {
    auto decoder = openPlatform("h264_25.mp4");
    ASSERT_TRUE(decoder);
    struct Step {
        double seconds;
        uint32_t firstIndex;
        bool readToEnd;  // drain the reader before the next seek
        bool release;    // give back the resources before the next seek
    };
    const Step steps[] = {
        {1.0, 25, false, false}, {0.2, 5, false, false},   {2.9, 72, true, false},
        {0.0, 0, false, true},   {1.96, 49, false, false}, {0.5, 12, false, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE("seek to " + std::to_string(step.seconds));
        ASSERT_TRUE(decoder->seek(MediaTime::fromSeconds(step.seconds, 600000)).ok());
        EXPECT_EQ(decoder->readPath(), VideoDecoder::ReadPath::reader);
        for (uint32_t k = 0; k < 3 && step.firstIndex + k < 75; ++k) {
            auto frame = decoder->nextFrame();
            ASSERT_TRUE(frame);
            EXPECT_EQ(stripIndexOf(frame->pixelBuffer), std::optional<uint32_t>(step.firstIndex + k));
        }
        if (step.readToEnd) {
            while (decoder->nextFrame()) {
            }
            EXPECT_TRUE(decoder->didReachEnd());
        }
        if (step.release) {
            decoder->releaseResources();
            EXPECT_FALSE(decoder->nextFrame()) << "nothing to read until the next seek";
            EXPECT_EQ(decoder->readPath(), VideoDecoder::ReadPath::none);
        }
    }
}

// Given back while parked, then sought again: the cursor path decodes as before.
TEST(VideoDecoderMovie, CursorPathAfterTheResourcesWereGivenBack) {
    auto decoder = openPlatform("prores_25_tc.mov");
    ASSERT_TRUE(decoder);
    for (uint32_t target : {10u, 37u, 3u}) {
        SCOPED_TRACE("frame " + std::to_string(target));
        ASSERT_TRUE(decoder->seek(frameTime(int(target), 25, 1)).ok());
        EXPECT_EQ(decoder->readPath(), VideoDecoder::ReadPath::cursor);
        for (uint32_t k = 0; k < 6; ++k) {  // the single sample, then a batch of four and more
            auto frame = decoder->nextFrame();
            ASSERT_TRUE(frame);
            EXPECT_EQ(stripIndexOf(frame->pixelBuffer), std::optional<uint32_t>(target + k));
        }
        decoder->releaseResources();
        EXPECT_FALSE(decoder->nextFrame());
    }
}

// A parked reel gives back its decoding but keeps its movie open: waking it opens no file,
// so it wakes even when the file's name is gone meanwhile.
TEST(VideoDecoderMovie, ParkedReaderKeepsItsMovieOpen) {
    const std::filesystem::path copy =
        std::filesystem::temp_directory_path() / ("parked_" + std::to_string(::getpid()) + ".mp4");
    std::filesystem::copy_file(test::fixturePath("h264_25.mp4"), copy,
                               std::filesystem::copy_options::overwrite_existing);
    auto opened = VideoDecoder::open(copy.string());
    ASSERT_TRUE(opened.ok());
    auto decoder = opened.value();
    ASSERT_TRUE(decoder->seek(frameTime(30, 25, 1)).ok());
    ASSERT_TRUE(decoder->nextFrame());
    decoder->releaseResources();
    std::filesystem::remove(copy);

    ASSERT_TRUE(decoder->seek(frameTime(12, 25, 1)).ok());
    EXPECT_EQ(decoder->readPath(), VideoDecoder::ReadPath::reader);
    auto frame = decoder->nextFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(stripIndexOf(frame->pixelBuffer), std::optional<uint32_t>(12));
}

// Either decoder opened with its defaults, as the engine holds it.
template <class Decoder>
Result<std::shared_ptr<FrameDecoding>> openAs(const std::string& path) {
    auto opened = Decoder::open(path);
    if (!opened) return opened.error();
    return std::shared_ptr<FrameDecoding>(std::move(opened).value());
}

// A parked reel keeps no threads: giving back the decoding ends the codec's threads and the
// picture conversion's, on either path of the platform decoder and in the FFmpeg decoder.
TEST(DecoderFactoryMovie, GivingTheResourcesBackEndsEveryDecodingThread) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: no threads to end";
    using Opener = Result<std::shared_ptr<FrameDecoding>> (*)(const std::string&);
    const struct {
        const char* label;
        const char* movie;
        Opener open;
    } cases[] = {
        {"platform decoder, cursor path", "prores_25_tc.mov", &openAs<VideoDecoder>},
        {"platform decoder, reader path", "h264_25.mp4", &openAs<VideoDecoder>},
        {"FFmpeg decoder", "h264_25.mp4", &openAs<FFmpegDecoder>},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const size_t before = test::threadCount();
        auto opened = c.open(test::fixturePath(c.movie));
        ASSERT_TRUE(opened.ok());
        FrameDecoding& decoder = *opened.value();
        ASSERT_TRUE(decoder.seek(frameTime(20, 25, 1)).ok());
        for (int k = 0; k < 6; ++k) ASSERT_TRUE(decoder.nextFrame());
        EXPECT_GT(test::threadCount(), before);
        decoder.releaseResources();
        EXPECT_EQ(test::threadCount(), before);
        // And they come back for the next seek.
        ASSERT_TRUE(decoder.seek(MediaTime::zero()).ok());
        auto frame = decoder.nextFrame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(stripIndexOf(frame->pixelBuffer), std::optional<uint32_t>(0));
    }
}

// A sample read into the buffer of one its caller is done with has its own bytes and zero
// padding after them, whatever the buffer held.
TEST(SampleGeneratorMovie, ASampleReadIntoAnotherSamplesBufferIsThatSampleAlone) {
    auto opened = media::Asset::open(test::fixturePath("prores_25_tc.mov"));
    ASSERT_TRUE(opened.ok());
    std::shared_ptr<const media::Asset> asset = std::move(opened).value();
    const auto cursor = asset->firstVideoTrack()->makeSampleCursor(frameTime(10, 25, 1));
    ASSERT_TRUE(cursor);
    auto fresh = media::SampleGenerator::create(asset);
    auto recycling = media::SampleGenerator::create(asset);
    ASSERT_TRUE(fresh.ok() && recycling.ok());
    const auto expected = fresh.value()->createSample(*cursor);
    ASSERT_TRUE(expected.ok());

    std::vector<uint8_t> used(size_t(expected.value().size) * 2 + 4096, 0xAB);
    const auto sample = recycling.value()->createSample(*cursor, std::move(used));
    ASSERT_TRUE(sample.ok());
    const media::Sample& s = sample.value();
    ASSERT_EQ(s.size, expected.value().size);
    ASSERT_GE(s.data.size(), size_t(s.size) + AV_INPUT_BUFFER_PADDING_SIZE);
    EXPECT_TRUE(std::equal(s.data.begin(), s.data.begin() + s.size, expected.value().data.begin()));
    EXPECT_TRUE(std::all_of(s.data.begin() + s.size,
                            s.data.begin() + s.size + AV_INPUT_BUFFER_PADDING_SIZE,
                            [](uint8_t byte) { return byte == 0; }));
}

TEST(VideoDecoderMovie, ReaderPathReachesTheEnd) {
    auto decoder = openPlatform("h264_25.mp4");
    ASSERT_TRUE(decoder);
    ASSERT_TRUE(decoder->seek(frameTime(72, 25, 1)).ok());
    for (uint32_t n = 72; n < 75; ++n) {
        auto frame = decoder->nextFrame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(stripIndexOf(frame->pixelBuffer), std::optional<uint32_t>(n));
    }
    EXPECT_FALSE(decoder->nextFrame());
    EXPECT_TRUE(decoder->didReachEnd());
    // Past the end the reader still gives the last frame, as the frame shown there.
    ASSERT_TRUE(decoder->seek(MediaTime(100, 1)).ok());
    auto last = decoder->nextFrame();
    ASSERT_TRUE(last);
    EXPECT_EQ(stripIndexOf(last->pixelBuffer), std::optional<uint32_t>(74));
}

TEST(VideoDecoderMovie, DescribesTheMovieWithItsStartTimecode) {
    auto decoder = openPlatform("dnxhr_2997ndf_tc.mov");
    ASSERT_TRUE(decoder);
    const VideoInfo& info = decoder->info();
    EXPECT_EQ(info.codecFourCC, "AVdh");
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 360);
    EXPECT_NEAR(info.frameRate, 29.97, 0.001);
    EXPECT_NEAR(info.durationSeconds, 60 * 1001 / 30000.0, 0.01);
    EXPECT_EQ(info.startTimecode, std::optional<std::string>("00:10:00:00"));
    EXPECT_EQ(info.colorRange, "limited");
}

// What the media layer refuses at opening goes to the FFmpeg decoder through the factory; only
// the FFmpeg decoder's error reaches the caller.
TEST(DecoderFactoryMovie, PlatformDecoderFirstThenFFmpeg) {
    struct Case {
        const char* name;
        std::optional<media::MediaErrorCode> layerRefusal;  // nothing: the layer opens it
        bool platformChosen;
        bool exactSeek;  // else the FFmpeg decoder may restart at an earlier key frame
    };
    const Case cases[] = {
        {"prores_25_tc.mov", std::nullopt, true, true},
        {"h264_25.mp4", std::nullopt, true, true},
        {"mjpeg_25.avi", media::MediaErrorCode::unsupportedContainer, false, true},
        {"h264_25_tc.mkv", media::MediaErrorCode::unsupportedContainer, false, false},
        {"h264_25.ts", media::MediaErrorCode::unsupportedContainer, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = test::fixturePath(c.name);
        auto asset = media::Asset::open(path);
        if (c.layerRefusal) {
            ASSERT_FALSE(asset.ok());
            EXPECT_EQ(asset.error().code, static_cast<int>(*c.layerRefusal));
        } else {
            EXPECT_TRUE(asset.ok());
        }

        InMemorySettings settings;
        auto opened = DecoderFactory::open(path, settings);
        ASSERT_TRUE(opened.ok());
        FrameDecoding& decoder = *opened.value();
        EXPECT_EQ(dynamic_cast<VideoDecoder*>(&decoder) != nullptr, c.platformChosen);
        EXPECT_EQ(dynamic_cast<FFmpegDecoder*>(&decoder) != nullptr, !c.platformChosen);
        if (c.platformChosen) {
            // Returned after its first frame: the next one is the second.
            auto second = decoder.nextFrame();
            ASSERT_TRUE(second);
            EXPECT_EQ(stripIndexOf(second->pixelBuffer), std::optional<uint32_t>(1));
        }
        ASSERT_TRUE(decoder.seek(MediaTime(1, 1)).ok());
        auto frame = decoder.nextFrame();
        ASSERT_TRUE(frame);
        const auto index = stripIndexOf(frame->pixelBuffer);
        ASSERT_TRUE(index);
        if (c.exactSeek) {
            EXPECT_EQ(*index, 25u);
        } else {
            EXPECT_LE(*index, 25u);
        }
    }
}

TEST(DecoderFactoryMovie, AFileNeitherDecoderOpensGivesTheFFmpegError) {
    const std::string cases[] = {
        test::fixturePath("not_a_movie.mp4"),
        test::fixturePath("audio_only.mp4"),  // the layer opens it but finds no video track
        "relative/movie.mov",
        test::fixturePath("missing.mov"),
    };
    InMemorySettings settings;
    for (const auto& path : cases) {
        SCOPED_TRACE(path);
        auto expected = FFmpegDecoder::open(path, settings);
        ASSERT_FALSE(expected.ok());
        auto opened = DecoderFactory::open(path, settings);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().code, expected.error().code);
        EXPECT_EQ(opened.error().message, expected.error().message);
    }
    auto noTrack = VideoDecoder::open(test::fixturePath("audio_only.mp4"));
    ASSERT_FALSE(noTrack.ok());
    EXPECT_EQ(noTrack.error().code, static_cast<int>(VideoDecoderErrorCode::noVideoTrack));
}

// A copy of a generated movie in the test's home with `patch` applied to its bytes.
std::string patchedCopy(const std::string& fixture, const std::string& name,
                        const std::function<bool(std::string&)>& patch) {
    std::ifstream in(test::fixturePath(fixture), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(patch(bytes)) << fixture << ": nothing to patch";
    const std::string path = std::string(std::getenv("HOME")) + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

// Offset of the payload of the first box of this type (after its 8-byte header).
size_t boxPayload(const std::string& bytes, const char* type) {
    const size_t at = bytes.find(type);
    return at == std::string::npos ? std::string::npos : at + 4;
}

// Every picture's bytes wiped: the headers stay whole, so both decoders open the file.
bool wipePictures(std::string& bytes) {
    const size_t payload = boxPayload(bytes, "mdat");
    if (payload == std::string::npos || payload < 8) return false;
    const uint32_t size = (uint32_t(uint8_t(bytes[payload - 8])) << 24) |
                          (uint32_t(uint8_t(bytes[payload - 7])) << 16) |
                          (uint32_t(uint8_t(bytes[payload - 6])) << 8) |
                          uint32_t(uint8_t(bytes[payload - 5]));
    if (size < 8 || payload - 8 + size > bytes.size()) return false;
    std::fill(bytes.begin() + long(payload), bytes.begin() + long(payload - 8 + size), '\0');
    return true;
}

// The video track's time scale (version 0 media header) set to 0.
bool zeroTrackTimeScale(std::string& bytes) {
    const size_t payload = boxPayload(bytes, "mdhd");
    if (payload == std::string::npos || bytes[payload] != 0) return false;
    std::fill(bytes.begin() + long(payload + 12), bytes.begin() + long(payload + 16), '\0');
    return true;
}

TEST(DecoderFactoryMovie, AMovieNeitherDecoderDecodesIsAClearError) {
    InMemorySettings settings;
    for (const char* fixture : {"h264_25.mp4", "prores_25_tc.mov"}) {
        SCOPED_TRACE(fixture);
        const std::string path =
            patchedCopy(fixture, std::string("wiped-") + fixture, wipePictures);
        ASSERT_TRUE(FFmpegDecoder::open(path, settings).ok()) << "the headers still open";
        auto opened = DecoderFactory::open(path, settings);
        ASSERT_FALSE(opened.ok()) << "a movie without a picture is no reel";
        EXPECT_EQ(opened.error().code, int(FFmpegDecoderErrorCode::noDecodableFrame));
        EXPECT_NE(opened.error().message.find(std::string("wiped-") + fixture), std::string::npos)
            << opened.error().message;
    }
}

TEST(DecoderFactoryMovie, BothDecodersGiveAMovieTheSameDuration) {
    InMemorySettings settings;
    const std::string intact = test::fixturePath("h264_25.mp4");
    const std::string zeroScale = patchedCopy("h264_25.mp4", "zero-scale.mp4", zeroTrackTimeScale);
    for (const std::string& path : {intact, zeroScale}) {
        SCOPED_TRACE(path);
        auto platform = VideoDecoder::open(path);
        auto fallback = FFmpegDecoder::open(path, settings);
        ASSERT_TRUE(platform.ok()) << platform.error().message;
        ASSERT_TRUE(fallback.ok()) << fallback.error().message;
        EXPECT_DOUBLE_EQ(platform.value()->info().durationSeconds,
                         fallback.value()->info().durationSeconds);
        EXPECT_NEAR(platform.value()->duration().seconds(), fallback.value()->duration().seconds(),
                    1.0 / 600);
    }
}

TEST(VideoDecoderMovie, LogsItsOpeningAndItsPath) {
    auto settings = std::make_shared<InMemorySettings>();
    settings->set(kDiagnosticLoggingEnabledKey, true);
    EngineSettings::install(settings);
    ScrubDiagLog::clear();

    ASSERT_TRUE(openPlatform("prores_25_tc.mov"));
    auto decoder = openPlatform("h264_25.mp4");
    ASSERT_TRUE(decoder);
    std::ifstream file(ScrubDiagLog::path());
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(" VideoDecoder ouvert (libavformat) | ProRes 422 Proxy 640x360 @ 25.000p "
                        "| couleur source : primaries=? transfert=? plage=? | interprétée : "
                        "vidéo standard, pas de conversion carte\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" VideoDecoder : accès aléatoire par curseur ACTIF | ProRes 422 Proxy\n"),
              std::string::npos);
    EXPECT_NE(text.find(" VideoDecoder ouvert (libavformat) | H.264 640x360 @ 25.000p "),
              std::string::npos);
    EXPECT_EQ(text.find("curseur ACTIF | H.264"), std::string::npos);
    EngineSettings::install(std::make_shared<InMemorySettings>());
}

TEST(VideoDecoderInfo, FromTheFirstFormatDescription) {
    using media::FormatDescription;
    auto format = [](uint32_t subType, std::optional<std::string> transfer,
                     std::optional<std::string> primaries, std::optional<bool> full) {
        FormatDescription f;
        f.mediaSubType = subType;
        f.transferFunction = std::move(transfer);
        f.colorPrimaries = std::move(primaries);
        f.fullRangeVideo = full;
        return f;
    };
    const std::string pq(TransferFunction::kSmpteSt2084Pq);
    const std::string cinema(TransferFunction::kSmpteSt428_1);
    const std::string p3(ColorPrimaries::kP3D65);
    struct Case {
        const char* name;
        std::vector<FormatDescription> formats;
        const char* codecName;
        const char* fourCC;
        bool intra;
        bool hdr;
        const char* transfer;
        const char* declared;
        const char* primaries;
        const char* range;
    };
    const Case cases[] = {
        {"none", {}, "Inconnu", "----", false, false, "", "", "", ""},
        {"pq",
         {format(0x61703468, pq, p3, false)},
         "ProRes 4444",
         "ap4h",
         true,
         true,
         "",
         "pq",
         "p3-d65",
         "limited"},
        {"428",
         {format(0x61766331, cinema, std::nullopt, true)},
         "H.264",
         "avc1",
         false,
         false,
         "smpte428",
         "smpte428",
         "",
         "full"},
        {"verbatim",
         {format(0x41566468, "Odd", "Other", std::nullopt)},
         "DNxHR",
         "AVdh",
         true,
         false,
         "",
         "Odd",
         "Other",
         ""},
        {"first counts",
         {format(0x61766331, {}, {}, {}), format(0x61706368, pq, {}, {})},
         "H.264",
         "avc1",
         false,
         false,
         "",
         "",
         "",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VideoInfo info =
            VideoDecoder::makeInfo(c.formats, Size{1919.5, 1079.4}, 24, 12.5, "01:00:00:00");
        EXPECT_EQ(info.width, 1920);
        EXPECT_EQ(info.height, 1079);
        EXPECT_EQ(info.frameRate, 24.0f);
        EXPECT_EQ(info.durationSeconds, 12.5);
        EXPECT_EQ(info.startTimecode, std::optional<std::string>("01:00:00:00"));
        EXPECT_EQ(info.codecName, c.codecName);
        EXPECT_EQ(info.codecFourCC, c.fourCC);
        EXPECT_EQ(info.isIntraFrame, c.intra);
        EXPECT_EQ(info.isHDR, c.hdr);
        EXPECT_EQ(info.colorTransfer, c.transfer);
        EXPECT_EQ(info.colorTransferDeclared, c.declared);
        EXPECT_EQ(info.colorPrimaries, c.primaries);
        EXPECT_EQ(info.colorRange, c.range);
    }
}

}  // namespace
}  // namespace qv
