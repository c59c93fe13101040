/*
 * Runs the decoder and the start timecode reader on fixture movies. The pictures carry their frame
 * number, so a test can tell from the pixels which frame came back and compare that with the
 * frame's time. Some tests decode to the end, seek tests decode forward from the key frame they
 * land on, and others cover descriptions, refused paths, cancelled reads and logging. Tests that
 * replace FFmpeg's log callback or the installed settings put a default back, because both are
 * process-wide.
 */
#include "engine/FFmpegDecoder.h"
#include "engine/ScrubDiagLog.h"
#include "engine/StartTimecode.h"
#include "tests/support/Fixtures.h"
#include "tests/support/IndexStrip.h"
#include "tests/support/TextFile.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace qv {
namespace {

using test::Fixture;
using test::FixtureKind;

// Uses EXPECT, not ASSERT, because gtest's fatal checks can't be used in a function that returns a
// value. A missing or empty manifest is recorded as a failure and gives an empty list, so loops
// over it do nothing but the test still fails.
std::vector<Fixture> movies() {
    const auto all = test::loadFixtures();
    EXPECT_TRUE(all.has_value()) << "no fixture manifest in " << test::fixturesDir();
    std::vector<Fixture> result;
    if (!all) return result;
    for (const auto& fixture : *all) {
        if (fixture.kind == FixtureKind::Movie) result.push_back(fixture);
    }
    EXPECT_FALSE(result.empty());
    return result;
}

// Records a failed open and returns null, so a loop can go on to the next movie with a plain
// continue. On success the decoder is moved out of the result to the caller.
std::shared_ptr<FFmpegDecoder> openOrFail(const std::string& path) {
    auto opened = FFmpegDecoder::open(path);
    EXPECT_TRUE(opened.ok()) << path << ": " << (opened ? "" : opened.error().message);
    if (!opened) return nullptr;
    return std::move(opened).value();
}

// Takes the frame number from the picture itself, or nothing when the strip can't be read. The row
// stride is passed because rows may be longer than the visible width.
std::optional<uint32_t> indexOf(const DecodedFrame& frame) {
    const PixelBuffer& buffer = frame.pixelBuffer;
    return test::readIndexStrip(buffer.data(), buffer.width(), buffer.height(),
                                buffer.bytesPerRow());
}

// The cast comes first so the division is not an integer one: at 30000/1001, frame 30 starts at 30
// * 1001 / 30000 = 1.001 s.
double frameSeconds(const Fixture& fixture, int64_t n) {
    return double(n) * fixture.rateDenominator / fixture.rateNumerator;
}

// Containers that keep milliseconds (matroska) round frame times to 0.5 ms at worst.
constexpr double kTimeTolerance = 0.0006;

TEST(FFmpegDecoderTest, DecodesEveryFrameOfEveryMovieInOrderWithItsTime) {
    for (const auto& fixture : movies()) {
        SCOPED_TRACE(fixture.name);
        auto decoder = openOrFail(fixture.path());
        if (!decoder) continue;
        const VideoInfo& info = decoder->info();
        EXPECT_EQ(info.width, fixture.width);
        EXPECT_EQ(info.height, fixture.height);
        EXPECT_NEAR(info.frameRate, double(fixture.rateNumerator) / fixture.rateDenominator, 1e-3);
        EXPECT_NEAR(info.durationSeconds, frameSeconds(fixture, fixture.frames), 0.05);
        EXPECT_EQ(decoder->naturalSize().width, fixture.width);
        EXPECT_EQ(decoder->naturalSize().height, fixture.height);
        EXPECT_NEAR(decoder->duration().seconds(), info.durationSeconds, 1.0 / 600);
        EXPECT_FALSE(decoder->didReachEnd());

        int n = 0;
        while (auto frame = decoder->nextFrame()) {
            ASSERT_EQ(frame->pixelBuffer.width(), fixture.width);
            ASSERT_EQ(frame->pixelBuffer.height(), fixture.height);
            // A mismatch ends the whole test: once a frame is missing or repeated, the later ones
            // would fail as well.
            ASSERT_EQ(indexOf(*frame), fixture.firstIndex + n) << "frame " << n;
            ASSERT_NEAR(frame->timeSeconds(), frameSeconds(fixture, n), kTimeTolerance)
                << "frame " << n;
            ++n;
        }
        EXPECT_EQ(n, fixture.frames);
        EXPECT_TRUE(decoder->didReachEnd());
        EXPECT_FALSE(decoder->nextFrame().has_value());
        EXPECT_TRUE(decoder->didReachEnd());
    }
}

TEST(FFmpegDecoderTest, DescribesCodecs) {
    struct Case {
        const char* name;
        const char* codecName;
        const char* fourCC;
        bool intra;
    };
    // The two H.264 files differ by container: the mp4 has a tag and gets the short name, while
    // the mkv shows dashes for its tag and a long name.
    const Case cases[] = {
        {"h264_25.mp4", "H.264", "avc1", false},
        {"h264_25_tc.mkv", "H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10", "----", false},
        {"prores_25_tc.mov", "ProRes 422 Proxy", "apco", true},
        {"dnxhr_2997ndf_tc.mov", "DNxHR", "AVdh", true},
        {"mjpeg_25.avi", "Motion JPEG", "MJPG", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoder = openOrFail(test::fixturePath(c.name));
        if (!decoder) continue;
        EXPECT_EQ(decoder->info().codecName, c.codecName);
        EXPECT_EQ(decoder->info().codecFourCC, c.fourCC);
        EXPECT_EQ(decoder->info().isIntraFrame, c.intra);
    }
}

// FFmpeg's callback is a plain function pointer and can't capture, so it writes to globals. The
// mutex is needed because decoder threads may log at the same time.
std::mutex logMutex;
std::vector<std::string> logLines;

void recordLog(void*, int level, const char* format, va_list arguments) {
    // FFmpeg's levels grow as messages matter less, so this keeps warnings and errors.
    if (level > AV_LOG_WARNING) return;
    char line[1024];
    // A long message is cut to 1023 characters and a closing zero.
    std::vsnprintf(line, sizeof line, format, arguments);
    std::lock_guard lock(logMutex);
    logLines.emplace_back(line);
}

TEST(FFmpegDecoderTest, FullRangeJpegPicturesConvertWithoutWarnings) {
    av_log_set_callback(&recordLog);
    auto decoder = openOrFail(test::fixturePath("mjpeg_25.avi"));
    int frames = 0;
    while (decoder && decoder->nextFrame()) ++frames;
    // Restored before the checks so that what FFmpeg logs from here on, also while the decoder
    // closes, goes to its usual output.
    av_log_set_callback(&av_log_default_callback);
    EXPECT_EQ(frames, 50);
    std::lock_guard lock(logMutex);
    for (const auto& line : logLines)
        EXPECT_EQ(line.find("deprecated pixel format"), std::string::npos) << line;
}

TEST(FFmpegDecoderTest, DescribesDeclaredColours) {
    struct Case {
        const char* name;
        const char* primaries;
        const char* transferDeclared;
        const char* range;
        const char* transfer;
        bool hdr;
    };
    // The declared transfer and colorTransfer are separate: PQ shows as declared and sets the HDR
    // flag, yet its colorTransfer is empty, while smpte428 fills both. An undeclared property
    // stays empty.
    const Case cases[] = {
        {"h264_25_pq.mkv", "bt2020", "pq", "limited", "", true},
        {"h264_25_p3_428.mkv", "p3-d65", "smpte428", "full", "smpte428", false},
        {"mjpeg_25.avi", "", "", "full", "", false},
        {"h264_25.mp4", "", "", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoder = openOrFail(test::fixturePath(c.name));
        if (!decoder) continue;
        const VideoInfo& info = decoder->info();
        EXPECT_EQ(info.colorPrimaries, c.primaries);
        EXPECT_EQ(info.colorTransferDeclared, c.transferDeclared);
        EXPECT_EQ(info.colorRange, c.range);
        EXPECT_EQ(info.colorTransfer, c.transfer);
        EXPECT_EQ(info.isHDR, c.hdr);
    }
}

TEST(FFmpegDecoderTest, SeekRestartsAtTheKeyFrameAtOrBeforeTheTime) {
    for (const auto& fixture : movies()) {
        SCOPED_TRACE(fixture.name);
        auto decoder = openOrFail(fixture.path());
        if (!decoder) continue;
        const int last = fixture.frames - 1;
        // Frame starts, a time between two frames, the last frame, and back to the start.
        const double targets[] = {frameSeconds(fixture, last / 2),
                                  frameSeconds(fixture, 7) + frameSeconds(fixture, 1) / 2,
                                  frameSeconds(fixture, last), 0.0, frameSeconds(fixture, 3)};
        // One decoder serves the targets in turn, so seeks go backward as well as forward, and one
        // follows the last frame.
        for (const double target : targets) {
            SCOPED_TRACE(target);
            ASSERT_TRUE(decoder->seek(MediaTime::fromSeconds(target, 90000)).ok());
            EXPECT_FALSE(decoder->didReachEnd());
            // The frame showing at the target: at 25 frames a second, 0.30 s is 7.5 frames and
            // gives 7. The small addend keeps an exact frame start that floating point makes
            // 2.9999999 from falling to 2.
            const auto wanted = static_cast<int>(
                std::floor(target * fixture.rateNumerator / fixture.rateDenominator + 1e-6));
            auto frame = decoder->nextFrame();
            ASSERT_TRUE(frame.has_value());
            const auto first = indexOf(*frame);
            ASSERT_TRUE(first.has_value());
            const int firstFrame = int(*first - fixture.firstIndex);
            // A seek lands on a key frame, which for h264 may lie before the wanted frame but must
            // not lie after it, or decoding forward could not reach the wanted frame.
            EXPECT_LE(firstFrame, wanted);
            if (fixture.videoCodec != "h264") {
                EXPECT_EQ(firstFrame, wanted) << "every frame of an intra codec is a key frame";
            }
            // The time must be that of the frame delivered, not the time asked for.
            EXPECT_NEAR(frame->timeSeconds(), frameSeconds(fixture, firstFrame), kTimeTolerance);
            // The frames that follow come in order up to the wanted one.
            for (int n = firstFrame + 1; n <= wanted; ++n) {
                frame = decoder->nextFrame();
                ASSERT_TRUE(frame.has_value());
                ASSERT_EQ(indexOf(*frame), fixture.firstIndex + n);
            }
        }
        // After the end, a seek starts decoding again.
        while (decoder->nextFrame()) {
        }
        EXPECT_TRUE(decoder->didReachEnd());
        ASSERT_TRUE(decoder->seek(MediaTime::zero()).ok());
        EXPECT_FALSE(decoder->didReachEnd());
        auto frame = decoder->nextFrame();
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(indexOf(*frame), fixture.firstIndex);
        EXPECT_TRUE(probeDecodesFrame(*decoder));
    }
}

// A parked reel's decoder gives back its codec: nothing is read until the next seek, which opens
// the codec again and starts at the right key frame.
TEST(FFmpegDecoderTest, SeekAfterTheResourcesWereGivenBackDecodesAgain) {
    for (const auto& fixture : movies()) {
        SCOPED_TRACE(fixture.name);
        auto decoder = openOrFail(fixture.path());
        if (!decoder) continue;
        ASSERT_TRUE(decoder->seek(MediaTime::fromSeconds(frameSeconds(fixture, 5), 90000)).ok());
        ASSERT_TRUE(decoder->nextFrame().has_value());
        decoder->releaseResources();
        EXPECT_FALSE(decoder->nextFrame().has_value());
        const int wanted = fixture.frames - 2;
        ASSERT_TRUE(
            decoder->seek(MediaTime::fromSeconds(frameSeconds(fixture, wanted), 90000)).ok());
        std::optional<uint32_t> last;
        while (auto frame = decoder->nextFrame()) {
            last = indexOf(*frame);
            // Stops at the first frame at or past the target; the equality below then shows that
            // decoding reached that very frame and didn't skip it.
            if (last && int(*last - fixture.firstIndex) >= wanted) break;
        }
        EXPECT_EQ(last, std::optional<uint32_t>(fixture.firstIndex + uint32_t(wanted)));
    }
}

TEST(FFmpegDecoderTest, SeekToATimeThatIsNotATimeFails) {
    auto decoder = openOrFail(test::fixturePath("h264_25.mp4"));
    ASSERT_TRUE(decoder);
    const auto result = decoder->seek(MediaTime());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, int(FFmpegDecoderErrorCode::seekFailed));
    EXPECT_EQ(result.error().message.rfind("FFmpeg seek failed: ", 0), 0u);
    // The decoder goes on where it was.
    auto frame = decoder->nextFrame();
    ASSERT_TRUE(frame.has_value());
    // Index 0 shows that the failed seek left the position at the first frame.
    EXPECT_EQ(indexOf(*frame), 0u);
}

TEST(FFmpegDecoderTest, StartTimecodeFromTagsAndTimecodeTrack) {
    for (const auto& fixture : movies()) {
        SCOPED_TRACE(fixture.name);
        auto decoder = openOrFail(fixture.path());
        if (!decoder) continue;
        // The decoder reads the "timecode" tag (of the stream, else of the container).
        EXPECT_EQ(decoder->info().startTimecode, fixture.startTimecode);
        // The timecode track exists only in QuickTime-family files.
        const auto fromTrack = readStartTimecode(fixture.path());
        // The two readers look in different places, so a container other than mov must give
        // nothing here whatever its tag says.
        if (fixture.container == "mov") {
            EXPECT_EQ(fromTrack, fixture.startTimecode);
        } else {
            EXPECT_EQ(fromTrack, std::nullopt);
        }
    }
}

// A clock that moves on by a fixed step whenever it is read.
class SteppingClock final : public HostClock {
public:
    explicit SteppingClock(int64_t stepNs) : stepNs_(stepNs) {}
    // fetch_add returns the old value, so the step is added again to return the new one: with a 1
    // s step the readings are 1, 2, 3 s. The counter is mutable because nowNs is const.
    int64_t nowNs() const override { return now_.fetch_add(stepNs_) + stepNs_; }

private:
    const int64_t stepNs_;
    mutable std::atomic<int64_t> now_{0};
};

TEST(FFmpegDecoderTest, TimecodeReadStopsAtItsLimitOrWhenCancelled) {
    const std::string path = test::fixturePath("h264_2997df_tc.mov");
    // One microsecond per reading, so the reader finishes before its limit.
    SteppingClock quick(kNsPerMs / 1000);
    EXPECT_EQ(readStartTimecode(path, nullptr, kStartTimecodeTimeoutNs, quick), "01:00:00;00");

    // Every read polls the limit; a clock that passes a second per poll runs out after three.
    SteppingClock slow(kNsPerSecond);
    EXPECT_EQ(readStartTimecode(path, nullptr, kStartTimecodeTimeoutNs, slow), std::nullopt);
    EXPECT_EQ(readStartTimecode(path, nullptr, 0), std::nullopt);

    std::atomic<bool> cancel{true};
    EXPECT_EQ(readStartTimecode(path, &cancel), std::nullopt);
    // Clearing the same flag lets a new read succeed, so a cancelled one leaves nothing behind.
    cancel = false;
    EXPECT_EQ(readStartTimecode(path, &cancel), "01:00:00;00");
}

class FFmpegDecoderPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The gtest seed and this object's address go into the name to keep the folders of
        // different fixtures apart.
        folder_ =
            std::filesystem::temp_directory_path() /
            ("qv-ffmpeg-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(folder_);
    }
    // remove_all deletes a symbolic link itself and doesn't follow it, so the fixture movie behind
    // link.mp4 stays.
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string write(const std::string& name, const std::string& content) {
        const auto path = folder_ / name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a decoder opens it.
        std::ofstream(path) << content;
        return path.string();
    }

    std::filesystem::path folder_;
};

TEST_F(FFmpegDecoderPathTest, OpensOnlyLocalMovieFiles) {
    const std::string movie = test::fixturePath("h264_25.mp4");
    std::filesystem::create_symlink(movie, folder_ / "link.mp4");
    // Files that name another file: a concat script and a playlist, also under a movie's name.
    const std::string concat =
        write("list.ffconcat", "ffconcat version 1.0\nfile '" + movie + "'\n");
    const std::string concatAsMovie =
        write("concat.mp4", "ffconcat version 1.0\nfile '" + movie + "'\n");
    const std::string playlist = write(
        "list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:3\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:3.0,\n" +
                         movie + "\n#EXT-X-ENDLIST\n");

    struct Case {
        std::string path;
        FFmpegDecoderErrorCode code;
        std::string message;  // empty: opens
    };
    const std::string notLocal = "FFmpeg couldn't open the file: not a local file.";
    const std::string reference = "FFmpeg couldn't open the file: playlist or reference file.";
    // Refusal depends on the content and on the form of the path: a concat script is refused under
    // an .mp4 name too, and a relative path, a URL scheme, a folder or a device counts as not
    // local. A missing absolute path instead reports the system's reason.
    const Case cases[] = {
        {(folder_ / "link.mp4").string(), {}, ""},  // a link to a local file is that file
        {concat, FFmpegDecoderErrorCode::openFailed, reference},
        {concatAsMovie, FFmpegDecoderErrorCode::openFailed, reference},
        {playlist, FFmpegDecoderErrorCode::openFailed, reference},
        {"h264_25.mp4", FFmpegDecoderErrorCode::openFailed, notLocal},
        {"file:" + movie, FFmpegDecoderErrorCode::openFailed, notLocal},
        {"http://127.0.0.1:9/movie.mp4", FFmpegDecoderErrorCode::openFailed, notLocal},
        {"", FFmpegDecoderErrorCode::openFailed, notLocal},
        {folder_.string(), FFmpegDecoderErrorCode::openFailed, notLocal},
        {"/dev/zero", FFmpegDecoderErrorCode::openFailed, notLocal},
        {(folder_ / "missing.mp4").string(), FFmpegDecoderErrorCode::openFailed,
         "FFmpeg couldn't open the file: No such file or directory."},
        {test::fixturePath("audio_only.mp4"), FFmpegDecoderErrorCode::noVideoStream,
         "FFmpeg found no decodable video stream in the file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto opened = FFmpegDecoder::open(c.path);
        if (c.message.empty()) {
            EXPECT_TRUE(opened.ok());
            continue;
        }
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().code, int(c.code));
        EXPECT_EQ(opened.error().message, c.message);
        // For the refused paths the timecode reader just gives no value, without an error of its
        // own.
        EXPECT_EQ(readStartTimecode(c.path), std::nullopt);
    }

    // A file that is not a movie fails with FFmpeg's own reason.
    const auto notAMovie = FFmpegDecoder::open(test::fixturePath("not_a_movie.mp4"));
    ASSERT_FALSE(notAMovie.ok());
    EXPECT_EQ(notAMovie.error().code, int(FFmpegDecoderErrorCode::openFailed));
    const std::string& message = notAMovie.error().message;
    EXPECT_EQ(message.rfind("FFmpeg couldn't open the file: ", 0), 0u) << message;
    // Longer than the prefix plus the full stop, so there is a reason between them; its words are
    // FFmpeg's and are not pinned.
    EXPECT_GT(message.size(), std::string("FFmpeg couldn't open the file: .").size()) << message;
    EXPECT_EQ(message.back(), '.');
}


TEST(FFmpegDecoderLogTest, OpeningLogsThreadsAndColours) {
    auto settings = std::make_shared<InMemorySettings>();
    settings->set(kDiagnosticLoggingEnabledKey, true);
    // Minus 4 is logged as a requested count of 0, which leaves the choice to FFmpeg, so the
    // search text below stops before the effective number.
    settings->set(kDecoderThreadCountKey, int64_t{-4});
    settings->set(kDecoderThreadTypeKey, int64_t{1});
    EngineSettings::install(settings);
    // Keeps lines from earlier decoders from satisfying the searches below.
    ScrubDiagLog::clear();

    auto decoder = openOrFail(test::fixturePath("h264_25.mp4"));
    auto cinemaMaster = openOrFail(test::fixturePath("h264_25_p3_428.mkv"));
    // Done before the first ASSERT can leave the test, so that later tests don't inherit these
    // settings.
    EngineSettings::install(std::make_shared<InMemorySettings>());
    ASSERT_TRUE(decoder);
    ASSERT_TRUE(cinemaMaster);

    const std::string log = test::readFile(ScrubDiagLog::path());
    EXPECT_NE(log.find("FFmpegDecoder ouvert | codec=h264 | thread_count demandé=0 effectif="),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" | thread_type=1 | cœurs machine="), std::string::npos) << log;
    EXPECT_NE(log.find("FFmpegDecoder couleur source | H.264 640x360 | primaries="),
              std::string::npos)
        << log;
    // A question mark stands for an undeclared property, and such a movie is treated as standard
    // video; the P3 one below must be logged as converted to 709.
    EXPECT_NE(log.find("primaries=? transfert=? plage=? | interprétée : vidéo standard, pas de "
                       "conversion carte"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("primaries=p3-d65 transfert=smpte428 plage=full | interprétée : master "
                       "cinéma P3/428 → conversion carte P3→709"),
              std::string::npos)
        << log;
}

}  // namespace
}  // namespace qv
