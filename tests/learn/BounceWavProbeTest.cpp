// The WAV header probe of the bounce file watch, and the watch's look at a growing folder.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/learn/BounceFolderSurvey.h"
#include "app/learn/BounceWavProbe.h"
#include "engine/base/DiagnosticLogs.h"
#include "engine/base/EngineSettings.h"
#include "tests/learn/WavBytes.h"
#include "tests/support/TempHome.h"

namespace qv {
namespace {

using test::WavSpec;
using Container = WavSpec::Container;

// The bytes stop where the audio would begin, so the plain header's length is also its data
// offset.
std::string header(WavSpec spec) { return test::wavHeader(spec, 0); }

// The expected shape is the offset of the first audio byte and the bytes per second. The plain
// header takes 12 bytes for the RIFF head, 8 + 16 for the fmt chunk and 8 for the data chunk's
// head, 44 in total; 48000 Hz x 2 channels x 2 bytes gives 192000.
TEST(BounceWavProbeTest, ReadsTheDataOffsetAndByteRate) {
    WavSpec stereo16{.sampleRate = 48000, .channels = 2, .bits = 16};
    WavSpec oddChunk = stereo16;
    // An odd-sized chunk is padded to an even length that its size field doesn't count: 8 + 3 + 1
    // = 12 bytes, which moves the data to 56. A walk without the pad byte would look for the next
    // chunk one byte early.
    oddChunk.extraChunks = {{"LIST", "abc"}};  // 3 bytes and a pad byte
    WavSpec twoChunks = stereo16;
    // 8 + 602 bytes and then 8 + 0: a chunk with an empty body still takes up its head.
    twoChunks.extraChunks = {{"bext", std::string(602, 'x')}, {"junk", ""}};
    // The extensible fmt body is 40 bytes instead of 16, hence 44 + 24 = 68.
    WavSpec extensible{.sampleRate = 96000, .channels = 6, .bits = 24, .extensible = true};
    WavSpec rf64 = stereo16;
    // The 64-bit containers put a ds64 chunk of 8 + 28 bytes ahead of the fmt chunk, so the data
    // moves from 44 to 80.
    rf64.container = Container::rf64;
    WavSpec bw64{.sampleRate = 48000,
                 .channels = 2,
                 .bits = 32,
                 .isFloat = true,
                 .container = Container::bw64};
    WavSpec eightBit{.sampleRate = 8000, .channels = 1, .bits = 8};
    // 4 / 8 is 0 in whole bytes, so the byte rate is 0 while the offset is still known: the shape
    // exists, but no estimate can be made from it.
    WavSpec fourBit{.sampleRate = 8000, .channels = 1, .bits = 4};

    // An empty `shape` means that the probe must give no answer. The cuts hit different places: 13
    // bytes end one byte into the first chunk's head, 30 inside the fmt body, which runs from 20
    // to 36, and 40 inside the data chunk's head. The 8200-byte chunk starts at 36 and so puts the
    // data chunk beyond 8192.
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<BounceWavShape> shape;
    } cases[] = {
        {"canonical 44-byte header", header(stereo16), BounceWavShape{44, 192000}},
        {"odd-sized chunk walked past its pad byte", header(oddChunk),
         BounceWavShape{44 + 8 + 4, 192000}},
        {"chunks before the data", header(twoChunks), BounceWavShape{44 + 610 + 8, 192000}},
        {"extensible format", header(extensible), BounceWavShape{68, 96000.0 * 6 * 3}},
        {"RF64 with its ds64 chunk", header(rf64), BounceWavShape{44 + 36, 192000}},
        {"BW64 float", header(bw64), BounceWavShape{80, 384000}},
        {"8-bit audio", header(eightBit), BounceWavShape{44, 8000}},
        {"below 8 bits the byte rate is 0", header(fourBit), BounceWavShape{44, 0}},
        {"data before fmt", header(WavSpec{.dataFirst = true}), std::nullopt},
        {"12 bytes", header(stereo16).substr(0, 12), std::nullopt},
        {"13 bytes", header(stereo16).substr(0, 13), std::nullopt},
        {"header still being written", header(stereo16).substr(0, 40), std::nullopt},
        {"fmt chunk cut short", header(stereo16).substr(0, 30) + "data", std::nullopt},
        {"not WAVE", "RIFF\0\0\0\0AVI " + header(stereo16).substr(12), std::nullopt},
        {"not RIFF", "FORM" + header(stereo16).substr(4), std::nullopt},
        {"no data chunk within 8,192 bytes",
         header(WavSpec{.extraChunks = {{"pad ", std::string(8200, '\0')}}}), std::nullopt},
        {"a chunk size that runs past the end",
         header(stereo16).substr(0, 36) + "junk\xff\xff\xff\xff", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(BounceWavProbe::probeBytes(c.bytes), c.shape) << c.name;

    // The first fmt chunk gives the format, as for the envelope analysis; a later one is passed
    // over. The channel count 0 of the first one gives none.
    std::string twoFmts = header(stereo16);
    // The fmt chunk sits right after the 12-byte RIFF head and is 8 + 16 = 24 bytes long.
    const std::string firstFmt = twoFmts.substr(12, 24);
    twoFmts.insert(12, firstFmt);
    // The channel count lies 10 bytes into the chunk, after the 8-byte head and the 2-byte format
    // tag, low byte first.
    twoFmts[12 + 24 + 10] = 1;  // the second fmt chunk says mono
    // The inserted chunk moves the data to 44 + 24 = 68. Had the second chunk counted, the mono
    // rate would be 96000.
    EXPECT_EQ(BounceWavProbe::probeBytes(twoFmts), (BounceWavShape{68, 192000}));
    // The valid mono chunk behind it is not taken as a substitute.
    twoFmts[12 + 10] = 0;
    EXPECT_EQ(BounceWavProbe::probeBytes(twoFmts), std::nullopt);
}

// Pins the limits from both sides: 64 channels at 768000 Hz still give a shape, while 65 channels
// or 768001 Hz give none, and neither does a zero in either field. The first row holds the largest
// values that the 32-bit and 16-bit header fields can carry.
TEST(BounceWavProbeTest, AFormatNoBounceHasGivesNoShape) {
    struct Case {
        int64_t rate;
        int channels;
        std::optional<BounceWavShape> shape;
    } cases[] = {
        {4294967295, 65535, std::nullopt},
        {48000, 65, std::nullopt},
        {48000, 0, std::nullopt},
        {0, 2, std::nullopt},
        {768001, 1, std::nullopt},
        {768000, 64, BounceWavShape{44, 768000.0 * 64 * 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BounceWavProbe::probeBytes(header(WavSpec{.sampleRate = c.rate,
                                                            .channels = c.channels})),
                  c.shape)
            << c.channels << " channels at " << c.rate << " Hz";
    }
}

TEST(BounceWavProbeTest, ReadsFilesButNeverBlocksOnAPipe) {
    test::TempHome folder;
    const std::string wav = folder.path() + "/bounce.wav";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the probe opens it.
    std::ofstream(wav, std::ios::binary)
        << header(WavSpec{.channels = 2}) << std::string(5000, '\0');
    EXPECT_EQ(BounceWavProbe::probe(wav), (BounceWavShape{44, 192000}));
    EXPECT_EQ(BounceWavProbe::probe(folder.path() + "/missing.wav"), std::nullopt);
    EXPECT_EQ(BounceWavProbe::probe(folder.path()), std::nullopt);
    const std::string fifo = folder.path() + "/fifo.wav";
    // A plain open of a pipe for reading waits until a writer appears, and none does here, so a
    // probe that opened it that way would hang the test. The assertion matters because a pipe that
    // was not created would pass the next check as a missing file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(BounceWavProbe::probe(fifo), std::nullopt);
}

class BounceFolderSurveyTest : public ::testing::Test {
protected:
    test::TempHome folder;
    std::shared_ptr<InMemorySettings> settings = std::make_shared<InMemorySettings>();

    void SetUp() override { EngineSettings::install(settings); }
    // Installs fresh settings, so that values set by one test don't reach the next.
    void TearDown() override { EngineSettings::install(std::make_shared<InMemorySettings>()); }

    // Opening the stream truncates, so writing the same name again replaces the file; the tests
    // let a bounce grow this way.
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(folder.path() + "/" + name, std::ios::binary) << bytes;
    }
    // A 16-bit stereo 48 kHz file with `audioBytes` written after its 44-byte header.
    void writeWav(const std::string& name, size_t audioBytes) {
        write(name, header(WavSpec{.channels = 2}) + std::string(audioBytes, '\x01'));
    }
};

TEST_F(BounceFolderSurveyTest, EstimatesTheFractionWrittenOfTheExpectedAudio) {
    // 10 seconds expected in 1 file, which at 192000 bytes per second makes 1920000 bytes of
    // audio. The 96000 bytes below are 0.05 of that, and 12 seconds' worth is 1.2.
    BounceFolderSurvey survey(folder.path(), 10, 1);
    EXPECT_EQ(survey.look(), std::nullopt) << "empty folder";
    write("notes.txt", "x");
    EXPECT_EQ(survey.look(), std::nullopt) << "no WAV file";
    writeWav("bounce.wav", 0);
    EXPECT_EQ(survey.look(), std::nullopt) << "a header and no audio yet";
    // The header alone is enough to settle the shape, although there's no estimate yet.
    EXPECT_TRUE(survey.shape());
    writeWav("bounce.wav", 96000);
    EXPECT_DOUBLE_EQ(*survey.look(), 0.05);
    writeWav("bounce.wav", 192000 * 12);
    EXPECT_DOUBLE_EQ(*survey.look(), 1.2) << "may exceed 1; the model clamps";
}

TEST_F(BounceFolderSurveyTest, CountsEveryWavFileAgainstTheExpectedCount) {
    // Three files expected, two present: the headers of two are taken off, the whole of three is
    // expected.
    BounceFolderSurvey survey(folder.path(), 2, 3);
    writeWav("bounce_A.wav", 192000);
    writeWav("bounce_B.WAV", 96000);
    // The 44-byte headers are left out of the sum: 288000 of 1152000 bytes, or 0.25. The
    // upper-case extension counts as well.
    EXPECT_DOUBLE_EQ(*survey.look(), (192000.0 + 96000.0) / (2 * 192000.0 * 3));
}

TEST_F(BounceFolderSurveyTest, TheShapeIsProbedUntilItReadsThenKept) {
    BounceFolderSurvey survey(folder.path(), 1, 1);
    // 20 bytes end just after the fmt chunk's head, so nothing can be read and the next look has
    // to probe again.
    write("bounce.wav", header(WavSpec{.channels = 2}).substr(0, 20));
    EXPECT_EQ(survey.look(), std::nullopt);
    EXPECT_FALSE(survey.shape());
    writeWav("bounce.wav", 19200);
    EXPECT_DOUBLE_EQ(*survey.look(), 0.1);
    // Kept: a header rewritten as mono later changes nothing.
    write("bounce.wav", header(WavSpec{.channels = 1}) + std::string(19200, '\0'));
    // With the mono rate of 96000 the same 19200 bytes would give 0.2.
    EXPECT_DOUBLE_EQ(*survey.look(), 0.1);

    // A new survey, because the first one holds on to the shape it has already read.
    BounceFolderSurvey fourBits(folder.path(), 1, 1);
    write("bounce.wav", header(WavSpec{.bits = 4}) + std::string(1000, '\0'));
    EXPECT_EQ(fourBits.look(), std::nullopt) << "no byte rate, no estimate";
    EXPECT_EQ(BounceFolderSurvey(folder.path() + "/not-yet", 1, 1).look(), std::nullopt);
}

TEST_F(BounceFolderSurveyTest, LogsEachLookWhenDiagnosticLoggingIsOn) {
    BounceFolderSurvey survey(folder.path(), 10, 1);
    writeWav("bounce.wav", 96000);
    write("README", "twelve bytes");
    // Starts without a log file, so that its absence after the first look shows that nothing was
    // written.
    SyncDiagnosticLog::clear();
    survey.look();
    EXPECT_FALSE(std::filesystem::exists(SyncDiagnosticLog::path())) << "logging is off";

    settings->set(kDiagnosticLoggingEnabledKey, true);
    survey.look();
    std::ifstream in(SyncDiagnosticLog::path());
    std::stringstream text;
    text << in.rdbuf();
    // The file system's listing order.
    const bool wavFirst = text.str().find("[wav") != std::string::npos;
    // The listing covers other files too, not just WAV files: 44 + 96000 = 96044 bytes under
    // "wav", and the 12 bytes of README under the label for a missing extension.
    const std::string entries =
        wavFirst ? "[wav:96044 (sans ext):12]" : "[(sans ext):12 wav:96044]";
    EXPECT_NE(text.str().find("learn watch : 2 fichier(s) " + entries), std::string::npos)
        << text.str();
    settings->set(kDiagnosticLoggingEnabledKey, false);
}

}  // namespace
}  // namespace qv
