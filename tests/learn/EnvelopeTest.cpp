// Envelopes of generated WAV files: one value a hundredth of a second at every rate, the peak of
// the channels' mean magnitude, and the failures.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "app/learn/BouncedWaveformAnalyzer.h"
#include "tests/learn/WavBytes.h"
#include "tests/support/TempHome.h"

namespace qv {
namespace {

using test::WavSpec;
using Container = WavSpec::Container;
using Failure = BouncedWaveformAnalyzer::Failure;

class EnvelopeTest : public ::testing::Test {
protected:
    test::TempHome folder;
    int files = 0;

    // The envelope of a file written to disk, so the file path is the one exercised.
    Result<std::vector<float>> envelopeOf(const std::string& bytes) {
        const std::string path = folder.path() + "/bounce" + std::to_string(files++) + ".wav";
        std::ofstream(path, std::ios::binary) << bytes;
        return BouncedWaveformAnalyzer::envelope(path);
    }
};

double square(int64_t frame, int) { return frame % 2 == 0 ? 1.0 : -1.0; }

TEST_F(EnvelopeTest, OneValueAHundredthOfASecond) {
    struct Case {
        const char* name;
        int64_t rate;
        int64_t frames;
        size_t values;
    } cases[] = {
        {"48 kHz, one second", 48000, 48000, 100},
        {"48 kHz, 481 frames: the last frame alone gives a value", 48000, 481, 2},
        {"44.1 kHz, two seconds", 44100, 88200, 200},
        // Windows of 220 or 221 frames: exactly 100 a second, not 201 for two seconds.
        {"22.05 kHz, two seconds", 22050, 44100, 200},
        {"22.05 kHz, one frame more", 22050, 44101, 201},
        {"150 Hz: windows of 1 or 2 frames", 150, 300, 200},
        {"below 100 Hz each frame is a window", 50, 75, 75},
        {"a single frame", 8000, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = envelopeOf(test::wavBytes(WavSpec{.sampleRate = c.rate}, c.frames, square));
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(result->size(), c.values);
    }
}

TEST_F(EnvelopeTest, AFractionalWindowStaysAlignedWithThePictureOverAnHour) {
    // A click every 10 s at 22,050 Hz for an hour: each lands in the value of its own hundredth
    // of a second (a whole-frame window of 220 would have drifted by 8 s).
    constexpr int64_t kRate = 22050;
    constexpr int64_t kSeconds = 3600;
    // Silence made in one piece (16-bit mono), then the clicks put in at full scale.
    constexpr uint64_t kDataBytes = kSeconds * kRate * 2;
    std::string bytes = test::wavHeader(WavSpec{.sampleRate = kRate}, kDataBytes);
    const size_t audioAt = bytes.size();
    bytes.resize(audioAt + kDataBytes, '\0');
    for (int64_t frame = 0; frame < kSeconds * kRate; frame += 10 * kRate) {
        bytes[audioAt + 2 * frame] = '\xff';
        bytes[audioAt + 2 * frame + 1] = '\x7f';
    }
    auto result = envelopeOf(bytes);
    ASSERT_TRUE(result.ok()) << result.error().message;
    ASSERT_EQ(result->size(), size_t{kSeconds * 100});
    for (int64_t second = 0; second < kSeconds; second += 10) {
        SCOPED_TRACE(second);
        const size_t at = static_cast<size_t>(second * 100);
        EXPECT_NEAR(result.value()[at], 1.0, 1e-4);
        if (at > 0) {
            EXPECT_EQ(result.value()[at - 1], 0.0f);
        }
        EXPECT_EQ(result.value()[at + 1], 0.0f);
    }
}

TEST_F(EnvelopeTest, ValuesArePeaksOfTheChannelMeanClampedToOne) {
    struct Case {
        const char* name;
        WavSpec spec;
        std::function<double(int64_t, int)> sample;
        float expected;  // every value
        float tolerance;
    } cases[] = {
        {"full-scale square", WavSpec{}, square, 1.0f, 1e-4f},
        {"opposite channels cancel", WavSpec{.channels = 2},
         [](int64_t, int c) { return c == 0 ? 0.5 : -0.5; }, 0.0f, 1e-4f},
        {"a channel mean above 1 gives 1", WavSpec{.channels = 2, .bits = 32, .isFloat = true},
         [](int64_t, int) { return -1.75; }, 1.0f, 0.0f},
        {"NaN gives 1", WavSpec{.bits = 32, .isFloat = true},
         [](int64_t f, int) { return f == 7 ? std::nan("") : 0.1; }, 1.0f, 0.0f},
        {"mean of three channels", WavSpec{.channels = 3, .bits = 24},
         [](int64_t, int c) { return c == 0 ? 0.9 : 0.0; }, 0.3f, 1e-4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = envelopeOf(test::wavBytes(c.spec, 480, c.sample));
        ASSERT_TRUE(result.ok()) << result.error().message;
        ASSERT_EQ(result->size(), 1u);
        EXPECT_NEAR(result->front(), c.expected, c.tolerance);
    }
}

TEST_F(EnvelopeTest, ReadsEveryFormatABounceComesIn) {
    // A ramp from 0 to 0.8 over one second at 48 kHz: window k peaks near 0.8 (k + 1) / 100.
    auto ramp = [](int64_t frame, int) { return 0.8 * static_cast<double>(frame + 1) / 48000.0; };
    struct Case {
        const char* name;
        WavSpec spec;
        float tolerance;
    } cases[] = {
        {"8-bit", WavSpec{.channels = 1, .bits = 8}, 1.0f / 100},
        {"16-bit stereo", WavSpec{.channels = 2, .bits = 16}, 1e-4f},
        {"24-bit stereo", WavSpec{.channels = 2, .bits = 24}, 1e-5f},
        {"32-bit", WavSpec{.bits = 32}, 1e-5f},
        {"32-bit float", WavSpec{.channels = 2, .bits = 32, .isFloat = true}, 1e-6f},
        {"64-bit float", WavSpec{.bits = 64, .isFloat = true}, 1e-6f},
        {"extensible 24-bit 5.1", WavSpec{.channels = 6, .bits = 24, .extensible = true}, 1e-5f},
        {"extensible float",
         WavSpec{.channels = 2, .bits = 32, .isFloat = true, .extensible = true}, 1e-6f},
        {"RF64", WavSpec{.channels = 2, .bits = 24, .container = Container::rf64}, 1e-5f},
        {"BW64", WavSpec{.channels = 2, .bits = 24, .container = Container::bw64}, 1e-5f},
        {"BW64 float", WavSpec{.bits = 32, .isFloat = true, .container = Container::bw64}, 1e-6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = test::wavBytes(c.spec, 48000, ramp);
        for (const auto& result :
             {envelopeOf(bytes), BouncedWaveformAnalyzer::envelopeOfBytes(bytes)}) {
            ASSERT_TRUE(result.ok()) << result.error().message;
            ASSERT_EQ(result->size(), 100u);
            for (size_t k = 0; k < 100; k += 33)
                EXPECT_NEAR(result.value()[k], 0.8f * static_cast<float>(k + 1) / 100, c.tolerance)
                    << k;
        }
    }
}

TEST_F(EnvelopeTest, FailuresSayWhy) {
    auto silence = [](int64_t, int) { return 0.0; };
    // "fmt " of 8 bytes: too short for any sample format.
    std::string shortFmt = test::wavBytes(WavSpec{}, 10, silence);
    shortFmt.replace(16, 4, std::string("\x08\0\0\0", 4));
    // An unknown chunk whose size runs far past the file's end, where the data should follow.
    std::string pastTheEnd =
        test::wavBytes(WavSpec{.extraChunks = {{"junk", std::string(8, 'j')}}}, 10, silence);
    pastTheEnd.replace(pastTheEnd.find("junk") + 4, 4, std::string("\xF0\xFF\xFF\xFF", 4));
    // A 16-bit file whose format chunk claims another sample size.
    const auto withBits = [&](uint16_t bits) {
        std::string bytes = test::wavBytes(WavSpec{}, 10, silence);
        bytes.replace(34, 2, std::string{char(bits & 0xFF), char(bits >> 8)});
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
        Failure failure;
        const char* detailPart;
    } cases[] = {
        {"no frame", test::wavBytes(WavSpec{}, 0, silence), Failure::empty, ""},
        {"65 channels", test::wavBytes(WavSpec{.channels = 65}, 10, silence), Failure::badFormat,
         "The file's header claims 65 channels at 48000 Hz."},
        {"no channel", test::wavBytes(WavSpec{.channels = 0}, 10, silence), Failure::badFormat,
         "The file's header claims 0 channels at 48000 Hz."},
        {"every channel at the largest rate",
         test::wavBytes(WavSpec{.sampleRate = 4294967295, .channels = 65535}, 1, silence),
         Failure::badFormat, "The file's header claims 65535 channels at 4294967295 Hz."},
        {"no rate", test::wavBytes(WavSpec{.sampleRate = 0}, 10, silence), Failure::badFormat,
         "The file's header claims 1 channel at 0 Hz."},
        {"not audio", std::string("plain text, not a sound file at all\n", 36), Failure::unreadable,
         ""},
        {"empty file", "", Failure::unreadable, ""},
        {"big-endian RIFX", "RIFX" + test::wavBytes(WavSpec{}, 10, silence).substr(4),
         Failure::unreadable, "pas un fichier WAV"},
        // A WAV file whose chunk list gives nothing to read says what is wrong to the user.
        {"data before fmt", test::wavBytes(WavSpec{.dataFirst = true}, 10, silence),
         Failure::badFormat,
         "The file has no format (\"fmt \") chunk before its samples (\"data\")."},
        {"fmt too short", shortFmt, Failure::badFormat,
         "The file's format (\"fmt \") chunk is 8 bytes long, which no sample format is."},
        {"a chunk running past the end before the data", pastTheEnd, Failure::badFormat,
         "The file has no samples (\"data\" chunk)."},
        {"header only", test::wavBytes(WavSpec{}, 10, silence).substr(0, 12), Failure::badFormat,
         "The file has no format (\"fmt \") chunk."},
        {"no fmt chunk before the data",
         test::wavBytes(WavSpec{.extraChunks = {{"junk", "j"}}}, 10, silence)
             .replace(12, 4, "xfmt"),
         Failure::badFormat,
         "The file has no format (\"fmt \") chunk before its samples (\"data\")."},
        {"fmt cut short", test::wavBytes(WavSpec{}, 10, silence).substr(0, 30), Failure::badFormat,
         "The file's header is cut short."},
        {"no bits per sample", withBits(0), Failure::badFormat,
         "The file's header claims 0 bits per sample."},
        {"more bits than any format", withBits(65528), Failure::badFormat,
         "The file's header claims 65528 bits per sample."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& result :
             {envelopeOf(c.bytes), BouncedWaveformAnalyzer::envelopeOfBytes(c.bytes)}) {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(BouncedWaveformAnalyzer::failureOf(result.error()), c.failure);
            EXPECT_NE(result.error().message.find(c.detailPart), std::string::npos)
                << result.error().message;
            if (c.failure == Failure::unreadable) {
                EXPECT_FALSE(result.error().message.empty());
            }
        }
    }
    // 64 channels, and 768 kHz, are still plausible.
    EXPECT_TRUE(envelopeOf(test::wavBytes(WavSpec{.channels = 64}, 10, silence)).ok());
    EXPECT_TRUE(envelopeOf(test::wavBytes(WavSpec{.sampleRate = 768000}, 10, silence)).ok());

    auto missing = BouncedWaveformAnalyzer::envelope(folder.path() + "/missing.wav");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(BouncedWaveformAnalyzer::failureOf(missing.error()), Failure::unreadable);
    EXPECT_NE(missing.error().message.find("ouverture impossible"), std::string::npos);
    auto folderPath = BouncedWaveformAnalyzer::envelope(folder.path());
    ASSERT_FALSE(folderPath.ok());
    EXPECT_EQ(BouncedWaveformAnalyzer::failureOf(folderPath.error()), Failure::unreadable);
}

// Chunks before and after the data are walked past by their sizes, pad bytes included; whatever
// they hold, the reader is shown only the format and the samples.
TEST_F(EnvelopeTest, OtherChunksAroundTheDataAreSteppedOver) {
    // A list whose text claims more than the list holds.
    const std::string list = std::string("INFOISFT\x00\x50\0\0x", 13);
    // A list after the data whose size, read as a signed count, would point back before it.
    const std::string trailing = std::string("LIST\xF8\xFF\xFF\xFFINFO", 12);
    const auto plain = envelopeOf(test::wavBytes(WavSpec{.channels = 2}, 4800, square));
    ASSERT_TRUE(plain.ok());
    for (const WavSpec::Container container :
         {WavSpec::Container::riff, WavSpec::Container::bw64}) {
        SCOPED_TRACE(static_cast<int>(container));
        const WavSpec spec{.channels = 2,
                           .container = container,
                           .extraChunks = {{"LIST", list}, {"bext", std::string(603, 'b')}}};
        const auto result = envelopeOf(test::wavBytes(spec, 4800, square) + trailing);
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(result.value(), plain.value());
    }
}

TEST_F(EnvelopeTest, ACutOffBounceGivesTheAudioThatIsThere) {
    const std::string whole = test::wavBytes(WavSpec{.channels = 2}, 4800, square);
    // The header announces 4,800 frames, half of them are there.
    const auto half = envelopeOf(whole.substr(0, 44 + 2400 * 4));
    ASSERT_TRUE(half.ok()) << half.error().message;
    EXPECT_EQ(half.value().size(), 5u);
    // The client's header sizes stay 0 until the bounce ends: such a file holds no frame.
    std::string unsized = whole;
    unsized.replace(4, 4, std::string(4, '\0'));
    unsized.replace(40, 4, std::string(4, '\0'));
    const auto cut = envelopeOf(unsized);
    ASSERT_FALSE(cut.ok());
    EXPECT_EQ(BouncedWaveformAnalyzer::failureOf(cut.error()), Failure::empty);
    // A writer that left the RIFF size at 8 (and the data size at 0): the samples run to the
    // file's end.
    std::string unclosed = unsized;
    unclosed.replace(4, 4, std::string("\x08\0\0\0", 4));
    const auto rest = envelopeOf(unclosed);
    ASSERT_TRUE(rest.ok()) << rest.error().message;
    EXPECT_EQ(rest.value(), envelopeOf(whole).value());
}

}  // namespace
}  // namespace qv
