/*
 * Pins two curves that give an amplitude for a time in seconds. The speech curve is made of
 * phrases and is exactly zero between and after them; the music curve stays above zero for its
 * first 600 s and is clipped at 1. The witness functions sample these curves at even steps from
 * time zero, so their expected values follow from the single-point ones. Odd input such as NaN,
 * infinity or a negative count gives silence or an empty result.
 */
#include "engine/SimulatedWaveform.h"
#include "tests/support/Units.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace qv {
namespace {

using qv::test::kInf;
using qv::test::kNaN;

struct SampleCase {
    const char* name;
    double seconds;
    float expected;
};

// Expected values were computed independently in double precision from the curve definitions.
TEST(SimulatedWaveformTest, SpeechCurveValues) {
    const SampleCase cases[] = {
        {"start", 0.0, 0.0f},
        {"0.5 s", 0.5, 0.1901288479566574f},
        {"1.0 s", 1.0, 0.2857467532157898f},
        {"2.0 s", 2.0, 0.1449129432439804f},
        {"phrase 0 body", 1.7, 0.3849982023239136f},
        {"phrase 0 release", 2.69, 0.0015367993619292974f},
        {"phrase 1 attack", 4.9, 0.029481535777449608f},
        {"phrase 0 body, 0.25 s", 0.25, 0.2680250108242035f},
        // Later phrases start where the phrases and pauses before them add up to (values of the
        // curve as first written, which walked the phrases for each sample).
        {"a middle phrase", 101.7, 0.25542077422142029f},
        {"a late phrase", 200.8, 0.46546134352684021f},
        {"the last phrase's release", 205.5, 0.0051746251992881298f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // EXPECT_FLOAT_EQ allows four units in the last place, which leaves room for rounding in
        // the curve's own arithmetic.
        EXPECT_FLOAT_EQ(SimulatedWaveform::amplitude(c.seconds), c.expected);
    }
}

// Silence must be exactly zero, hence EXPECT_EQ instead of a tolerance. Times before zero, NaN and
// infinity count as outside the phrases too.
TEST(SimulatedWaveformTest, SpeechCurveIsSilentOutsidePhrases) {
    const SampleCase cases[] = {
        {"negative", -0.5, 0.0f},
        {"not a number", kNaN, 0.0f},
        {"pause 0", 3.786, 0.0f},
        {"pause 1", 8.018, 0.0f},
        {"pause 2", 11.25, 0.0f},
        {"pause 3", 15.09, 0.0f},
        {"after the last phrase", 206.8, 0.0f},
        {"long after", 599.0, 0.0f},
        {"infinite", kInf, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SimulatedWaveform::amplitude(c.seconds), c.expected);
    }
}

// Unlike the speech curve, this one also has a sound before time zero: -1 s gives about 0.737. At
// 1.0 s the result is held at exactly 1.
TEST(SimulatedWaveformTest, MusicCurveValues) {
    const SampleCase cases[] = {
        {"start", 0.0, 0.8371999859809875f},
        {"clipped at 1.0", 1.0, 1.0f},
        {"1.3 s", 1.3, 0.2514028549194336f},
        {"10 s", 10.0, 0.627587616443634f},
        {"accented beat", 0.1, 0.15722918510437012f},
        {"odd beat", 0.3, 0.24464385211467743f},
        {"unaccented even beat", 0.6, 0.17981277406215668f},
        {"2 s", 2.0, 0.8899698257446289f},
        {"falling gain", 5.5, 0.44494932889938354f},
        {"low gain", 6.0, 0.28406423330307007f},
        {"rising gain", 7.3, 0.17147991061210632f},
        {"late", 599.9, 0.08636388182640076f},
        {"negative time", -1.0, 0.7372831106185913f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(SimulatedWaveform::musicAmplitude(c.seconds), c.expected);
    }
}

TEST(SimulatedWaveformTest, MusicCurveNeverSilentAndNeverAboveOne) {
    for (int i = 0; i <= 60000; ++i) {
        // Computed from the index, since adding 0.01 again and again would pile up rounding error
        // over 60,000 steps.
        const double t = i * 0.01;
        const float value = SimulatedWaveform::musicAmplitude(t);
        // ASSERT ends the test at the first bad time instead of reporting thousands of them.
        ASSERT_GT(value, 0.0f) << t;
        ASSERT_LE(value, 1.0f) << t;
    }
}

// 1e300 is finite, so a test for infinity or NaN alone would not silence it; the size of the time
// has to be checked as well.
TEST(SimulatedWaveformTest, MusicCurveBeyondItsBeatCountIsSilent) {
    EXPECT_EQ(SimulatedWaveform::musicAmplitude(kNaN), 0.0f);
    EXPECT_EQ(SimulatedWaveform::musicAmplitude(kInf), 0.0f);
    EXPECT_EQ(SimulatedWaveform::musicAmplitude(-kInf), 0.0f);
    EXPECT_EQ(SimulatedWaveform::musicAmplitude(1e300), 0.0f);
}

// The step is the span divided by the count, and the span's end is not sampled: 8 samples over 4 s
// fall at 0, 0.5 and so on up to 3.5 s. The third value is therefore the speech curve at 1.0 s.
TEST(SimulatedWaveformTest, WitnessSamplesFromTimeZero) {
    const std::vector<float> expected = {0.0f,        0.19012885f, 0.28574675f, 0.22523125f,
                                         0.14491294f, 0.11837420f, 0.0f,        0.0f};
    const auto speech = SimulatedWaveform::witness(8, 4.0);
    ASSERT_EQ(speech.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(speech[i], expected[i]) << i;

    // A span below 0.5 s is taken as 0.5 s: samples at 0, 0.125, 0.25, 0.375.
    const std::vector<float> music = {0.8371999859809875f, 0.12606143951416016f,
                                      0.6539615392684937f, 0.10821030288934708f};
    // Zero and negative spans take the same minimum, so all four spans must give the same samples.
    for (double span : {0.5, 0.1, 0.0, -3.0}) {
        SCOPED_TRACE(span);
        const auto got = SimulatedWaveform::musicWitness(4, span);
        ASSERT_EQ(got.size(), music.size());
        for (size_t i = 0; i < music.size(); ++i) EXPECT_FLOAT_EQ(got[i], music[i]) << i;
    }
}

// A negative count must be caught before it becomes a vector size, where it would turn into a huge
// unsigned number.
TEST(SimulatedWaveformTest, WitnessOfNoSamplesIsEmpty) {
    for (int count : {0, -1, -600}) {
        SCOPED_TRACE(count);
        EXPECT_TRUE(SimulatedWaveform::witness(count, 600.0).empty());
        EXPECT_TRUE(SimulatedWaveform::musicWitness(count, 600.0).empty());
    }
}

TEST(SimulatedWaveformTest, RepeatedCallsAreBitIdentical) {
    // Comparing bytes is stricter than comparing floats, as it tells 0.0 from -0.0. The sizes are
    // compared first so that memcmp stays within both vectors.
    const auto bitsEqual = [](const std::vector<float>& a, const std::vector<float>& b) {
        return a.size() == b.size() &&
               std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
    };
    const auto speech = SimulatedWaveform::witness(60000, 600.0);
    const auto music = SimulatedWaveform::musicWitness(60000, 600.0);
    // Without this check two empty results would pass as identical.
    ASSERT_EQ(speech.size(), 60000u);
    EXPECT_TRUE(bitsEqual(speech, SimulatedWaveform::witness(60000, 600.0)));
    EXPECT_TRUE(bitsEqual(music, SimulatedWaveform::musicWitness(60000, 600.0)));
}

}  // namespace
}  // namespace qv
