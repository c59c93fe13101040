/*
 * Feeds a transport tracker scripted blocks of host time and checks which positions it passes on,
 * and at what rate and wind. The fixture fills a play head state, calls process() once per block
 * and compares the sink's report count before and after, so a hand-over shows up as a new report.
 * Tracker state carries from block to block, so each test's result depends on the exact number and
 * order of blocks before it. The last two tests check the noise put into quiet buffers, including
 * how its seed advances.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "plugin/core/SilenceNoise.h"
#include "plugin/core/TransportTracker.h"

namespace quorvelle {
namespace {

// Filled by position from updatePosition()'s arguments, so the field order must match that
// parameter order. Swapping two doubles such as editOrigin and rate would still compile and give
// wrong results.
struct Report {
    double time;
    bool playing;
    double editOrigin;
    double rate;
    int wind;
    bool looping;
};

class RecordingSink : public PositionSink {
public:
    void updatePosition(double time, bool playing, double editOrigin, double rate, int wind,
                        bool looping) override {
        reports.push_back({time, playing, editOrigin, rate, wind, looping});
    }
    std::vector<Report> reports;
};

// Drives the tracker with a scripted host: blocks of n samples at a sample rate, the host's
// position moving at `speed` while playing.
class TransportTrackerTest : public testing::Test {
protected:
    static constexpr double kRate = 48000.0;
    static constexpr int kBlock = 512;
    static constexpr double kBlockSeconds = kBlock / kRate;

    TransportTrackerTest() { tracker.setSampleRate(kRate); }

    // Returns whether the block handed a position over.
    bool block(double hostTime, bool playing, int n = kBlock) {
        PlayHeadState head;
        head.hasTimeSeconds = true;
        head.timeSeconds = hostTime;
        head.playing = playing;
        const size_t before = sink.reports.size();
        // The clock moves on every block, so a send time equal to nowNs proves that the latest
        // block was the one handed over.
        nowNs += 10'000'000;
        tracker.process(head, n, nowNs);
        return sink.reports.size() > before;
    }

    // Plays `count` blocks from `hostTime` at `speed`; returns the host time after them.
    double play(double hostTime, int count, double speed = 1.0) {
        for (int i = 0; i < count; ++i) {
            block(hostTime, true);
            // At speed 1 the host moves 512 / 48000 = 0.01067 s per block, at 0.5 half of that.
            // The returned time is the next block's, so a caller can carry on without a jump.
            hostTime += kBlockSeconds * speed;
        }
        return hostTime;
    }

    // Declared before the tracker, which is constructed with a reference to it; members are
    // initialised in declaration order.
    RecordingSink sink;
    TransportTracker tracker{sink};
    int64_t nowNs = 1'000'000'000;
};

TEST_F(TransportTrackerTest, NormalSpeedHandsOverEveryFourthBlockAt48kHz) {
    std::vector<int> handOverBlocks;
    double t = 0.0;
    for (int i = 0; i < 17; ++i) {
        if (block(t, true)) handOverBlocks.push_back(i);
        t += kBlockSeconds;
    }
    // 0.033 s at 48 kHz is 1584 samples: four blocks of 512.
    EXPECT_EQ(handOverBlocks, (std::vector<int>{0, 4, 8, 12, 16}));
    for (const Report& r : sink.reports) EXPECT_EQ(r.rate, 1.0);
    EXPECT_NEAR(sink.reports.back().time, 16 * kBlockSeconds, 1e-9);
    EXPECT_EQ(tracker.lastSendTimeNs(), nowNs);
}

TEST_F(TransportTrackerTest, HalfSpeedConvergesInThirtyPercentSteps) {
    // One block sets the starting position; the first rate measurement needs a second block to
    // compare with.
    double t = play(10.0, 1, 0.5);
    std::vector<double> rates;
    for (int i = 0; i < 40; ++i) {
        block(t, true);
        t += kBlockSeconds * 0.5;
        rates.push_back(tracker.playRate());
    }
    // 1 -> 0.85 -> 0.745 -> 0.6715 -> 0.62005, rounded to tenths (the double nearest 0.85 lies
    // just below it).
    EXPECT_EQ(rates[0], 0.8);
    EXPECT_EQ(rates[1], 0.7);
    EXPECT_EQ(rates[2], 0.7);
    EXPECT_EQ(rates[3], 0.6);
    // After 40 steps the remaining error is 0.5 * 0.7^40, about 3e-7, which rounding to tenths
    // removes.
    EXPECT_EQ(rates.back(), 0.5);
    EXPECT_EQ(sink.reports.back().rate, 0.5);
}

TEST_F(TransportTrackerTest, ReversalIsTakenAtOnce) {
    double t = play(10.0, 8);
    for (int i = 0; i < 3; ++i) {
        block(t, true);
        t -= kBlockSeconds;
    }
    // The first of the three blocks still moves forward, so two run backwards. Thirty percent
    // steps would give 1 -> 0.4 -> -0.02; exactly -1 shows that a reversal skips the smoothing.
    EXPECT_EQ(tracker.playRate(), -1.0);
}

TEST_F(TransportTrackerTest, LocateWhilePlayingResyncsAndHandsOverAtOnce) {
    double t = play(20.0, 6);
    ASSERT_FALSE(block(t, true));  // mid-cadence
    t += kBlockSeconds + 10.0;
    // Blocks 0 and 4 were handed over and this is block 7, so the cadence alone would wait for
    // block 8.
    EXPECT_TRUE(block(t, true));
    EXPECT_DOUBLE_EQ(sink.reports.back().time, t);
    EXPECT_EQ(sink.reports.back().rate, 1.0);  // the jump is no rate
}

TEST_F(TransportTrackerTest, PlayStartJumpThatReturnsIsAWind) {
    struct Case {
        double startAt;
        int wind;
    };
    // The sign is that of the return, not of the jump: 5 -> 8 -> 5 comes back down and gives -1, 5
    // -> 2 -> 5 gives +1.
    for (const Case c : {Case{8.0, -1}, Case{2.0, +1}}) {
        SCOPED_TRACE(c.startAt);
        RecordingSink localSink;
        TransportTracker local(localSink);
        local.setSampleRate(kRate);
        PlayHeadState head;
        head.hasTimeSeconds = true;
        auto run = [&](double time, bool playing) {
            head.timeSeconds = time;
            head.playing = playing;
            // The clock stays at 1 throughout, so the wind's end below has to come from the audio
            // counted in blocks.
            local.process(head, kBlock, 1);
        };
        run(5.0, false);
        run(5.0, false);
        run(c.startAt, true);  // the start block hands the old position over once more
        ASSERT_FALSE(localSink.reports.empty());
        EXPECT_DOUBLE_EQ(localSink.reports.back().time, 5.0);
        EXPECT_TRUE(localSink.reports.back().playing);

        int windBlocks = 0;
        double t = 5.0 + kBlockSeconds;
        // 80 blocks outlast the 47 of the wind, so the loop also sees it fall back to 0.
        for (int i = 0; i < 80; ++i) {
            run(t, true);
            if (local.wind() == c.wind) ++windBlocks;
            t += kBlockSeconds;
        }
        // floor(0.5 / (512 / 48000)) + 1 = 47 blocks, about half a second.
        EXPECT_EQ(windBlocks, 47);
        EXPECT_EQ(local.wind(), 0);
    }
}

TEST_F(TransportTrackerTest, TenDriftingBlocksInARowResync) {
    double t = play(30.0, 8);
    // Past 12 blocks' worth, so the rate estimate ignores the step; under 0.25 s, so no locate.
    const double offset = 0.2;
    t += offset;
    std::vector<double> handedOver;
    std::vector<double> host;
    for (int i = 0; i < 10; ++i) {
        block(t, true);
        handedOver.push_back(tracker.reportedPosition());
        host.push_back(t);
        t += kBlockSeconds;
    }
    // For nine blocks the tracker runs on at its own rate, 0.2 s behind the host. The tenth takes
    // the host's time itself, hence the stricter comparison there.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(handedOver[i], host[i] - offset, 1e-9) << i;
    EXPECT_DOUBLE_EQ(handedOver[9], host[9]);
    EXPECT_EQ(tracker.playRate(), 1.0);
}

TEST_F(TransportTrackerTest, WithoutSampleRateEveryBlockHandsOver) {
    // With no sample rate a block has no known length, so neither the cadence nor a speed can be
    // worked out: the rate stays 1 although the host moves.
    tracker.setSampleRate(0.0);
    double t = 1.0;
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(block(t, true));
        t += 0.01;
        EXPECT_EQ(sink.reports.back().rate, 1.0);
    }
}

TEST_F(TransportTrackerTest, StoppedBlocksReportThePositionAtTheCadence) {
    int handOvers = 0;
    for (int i = 0; i < 8; ++i) handOvers += block(3.0, false) ? 1 : 0;
    // The first block moves from the initial -1; then every fourth block.
    EXPECT_EQ(handOvers, 2);
    EXPECT_FALSE(sink.reports.back().playing);
    EXPECT_DOUBLE_EQ(sink.reports.back().time, 3.0);
}

TEST_F(TransportTrackerTest, MissingTimeKeepsTheLastPosition) {
    play(4.0, 1);
    PlayHeadState head;  // no time
    head.playing = false;
    tracker.process(head, kBlock, 2);
    EXPECT_DOUBLE_EQ(tracker.reportedPosition(), 4.0);
    EXPECT_DOUBLE_EQ(sink.reports.back().time, 4.0);
    // This is the second block, before the cadence is due, so the stop itself caused the report.
    EXPECT_FALSE(sink.reports.back().playing);
}

TEST_F(TransportTrackerTest, RecordsBlocksFrameRateAndStops) {
    PlayHeadState head;
    head.hasTimeSeconds = true;
    head.timeSeconds = 1.0;
    head.hasEditOrigin = true;
    head.editOrigin = 3600.0;
    head.playing = true;
    head.looping = true;
    head.hasFrameRate = true;
    head.frameRateBase = 30;
    head.dropFrame = true;
    tracker.process(head, kBlock, 111);
    EXPECT_EQ(tracker.frameRateCode(), 30 * 4 + 2);
    EXPECT_FALSE(tracker.takeStopTrace());
    EXPECT_EQ(sink.reports.back().editOrigin, 3600.0);
    EXPECT_TRUE(sink.reports.back().looping);

    head.playing = false;
    head.hasEditOrigin = false;  // kept from the previous block
    head.hasFrameRate = false;
    head.recording = true;
    tracker.process(head, kBlock, 222);
    EXPECT_EQ(tracker.frameRateCode(), 0);
    EXPECT_TRUE(tracker.takeStopTrace());
    // Taking the stop trace clears it, so one stop is seen once.
    EXPECT_FALSE(tracker.takeStopTrace());

    EXPECT_EQ(tracker.blockTraceIndex(), 2);
    // These are references into the ring, so the checks must come before the loop below, whose
    // last block overwrites slot 0.
    const BlockRecord& first = tracker.blockRecord(0);
    EXPECT_EQ(first.timeNs.load(), 111);
    EXPECT_TRUE(first.playing.load());
    EXPECT_TRUE(first.looping.load());
    const BlockRecord& second = tracker.blockRecord(1);
    EXPECT_EQ(second.timeNs.load(), 222);
    EXPECT_EQ(second.editOrigin.load(), 3600.0);
    EXPECT_TRUE(second.recording.load());
    EXPECT_FALSE(second.playing.load());

    // From index 2, kTraceBlocks - 1 more blocks fill the slots up to the end and then slot 0,
    // leaving the index at 1.
    for (int i = 0; i < TransportTracker::kTraceBlocks - 1; ++i) tracker.process(head, kBlock, 333);
    EXPECT_EQ(tracker.blockTraceIndex(), 1);  // the ring wrapped
}

TEST(SilenceNoise, SilentBlocksGetNoiseBelowTheLevel) {
    const float level = std::bit_cast<float>(0x33AA94A8u);  // -142 dBFS
    EXPECT_NEAR(level, 7.943282e-8f, 1e-13f);
    std::vector<float> left(512, 0.0f), right(512, 0.0f);
    float* channels[] = {left.data(), right.data()};
    uint32_t seed = kNoiseSeedInitial;
    ASSERT_TRUE(addNoiseIfQuiet(channels, 2, 512, 0.0f, level, seed));
    EXPECT_NE(seed, kNoiseSeedInitial);
    for (const auto* channel : {&left, &right}) {
        for (const float sample : *channel) {
            EXPECT_NE(sample, 0.0f);
            EXPECT_LT(std::fabs(sample), level);
        }
    }
    // The first frame's left sample takes the first two draws.
    uint32_t x = kNoiseSeedInitial;
    const float u1 = static_cast<float>(nextNoiseDraw(x)) * 0x1p-32f - 0.5f;
    const float u2 = static_cast<float>(nextNoiseDraw(x)) * 0x1p-32f - 0.5f;
    EXPECT_EQ(left[0], (u1 + u2) * level);
}

TEST(SilenceNoise, BlocksAtTheLevelOrEmptyAreLeftAlone) {
    const float level = 1e-6f;
    std::vector<float> samples(64, 0.0f);
    float* channels[] = {samples.data()};
    uint32_t seed = kNoiseSeedInitial;
    // A peak equal to the level already counts as not quiet.
    EXPECT_FALSE(addNoiseIfQuiet(channels, 1, 64, level, level, seed));
    EXPECT_FALSE(addNoiseIfQuiet(channels, 0, 64, 0.0f, level, seed));
    EXPECT_FALSE(addNoiseIfQuiet(channels, 1, 0, 0.0f, level, seed));
    // A refused call must not draw from the generator, or later noise would depend on how many
    // blocks were skipped.
    EXPECT_EQ(seed, kNoiseSeedInitial);
    for (const float sample : samples) EXPECT_EQ(sample, 0.0f);
}

}  // namespace
}  // namespace quorvelle
