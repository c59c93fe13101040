/*
 * Feeds learned segments of samples into the waveform model and checks where they land. A segment
 * passes the bounds check, is resampled to its band's rate and written at its start time; the
 * learned spans, the mirror of segments, the store's state and the automatic gain then follow from
 * it. Order matters within a test, because the first segment of band 1 drops the simulation and
 * fixes that band's rate for later ones. The closing tests cover how much of a reel counts as
 * learned, how a replaced reel is recognised and how empty band names are filled.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "app/model/WaveformDataStore.h"
#include "tests/model/ModelFixture.h"

namespace qv::test {
namespace {

using Model = WaveformViewModel;
using Span = Model::TimeSpan;

std::vector<float> constant(size_t count, float value) { return std::vector<float>(count, value); }

TEST_F(ModelFixture, FirstSegmentDropsTheSimulationAndLandsAtItsTime) {
    Model& m = build();
    // Read before the load, because the test checks how far the store's counter moves and not its
    // absolute value.
    const int64_t generation = m.waveformStore()->state().generation;
    m.loadPluginCache(constant(300, 0.5f), 100.0, 5.0, 1);

    // 5 s at 100 samples a second puts the segment at index 500, and its 300 samples end the band
    // at 800. The 500 before it are filled with zeros.
    ASSERT_EQ(m.allSamples().size(), 800u);
    EXPECT_EQ(m.allSamples()[499], 0.0f);
    EXPECT_EQ(m.allSamples()[500], 0.5f);
    EXPECT_EQ(m.allSamples()[799], 0.5f);
    EXPECT_EQ(m.learnedSpans(), (std::vector<Span>{{5.0, 8.0}}));
    EXPECT_EQ(m.dataSource(), Model::DataSource::plugin);
    EXPECT_EQ(m.pluginState(), "ready");
    const auto state = m.waveformStore()->state();
    EXPECT_TRUE(state.isPlugin);
    EXPECT_EQ(state.samples->size(), 800u);
    EXPECT_EQ(state.rate, 100.0);
    EXPECT_EQ(state.generation, generation + 2) << "the samples and the gain";
    // The automatic gain lifts the band's peak to 0.6375, so a peak of 0.5 gives 1.275.
    EXPECT_FLOAT_EQ(float(m.cacheAutoGain()), 0.6375f / 0.5f);
    EXPECT_DOUBLE_EQ(state.gain, m.manualGain() * m.cacheAutoGain());
}

// The process's virtual memory in bytes.
size_t virtualMemory() {
    // The first number in statm is the total program size in pages, hence the multiplication by
    // the page size. If the file cannot be read, the count stays 0.
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    return pages * size_t(sysconf(_SC_PAGESIZE));
}

// Segments placed far along the timeline (each within its own bounds: 1,000 samples a second at
// two days in) cost their own samples, not the band's extent: in a child process with 64 MiB of
// address space to spare, where a band filled up to them would need 690 MB.
TEST_F(ModelFixture, AFarPlacedSegmentCostsItsOwnSamples) {
    Model& m = build();
    // Fixes the band's rate at 1,000 a second, so the far segments are placed without resampling.
    m.loadPluginCache(constant(1000, 0.25f), 1000.0, 10.0, 1);
    // The block runs in a child process, so neither the memory limit nor the two far segments
    // remain in this one. An allocation beyond the limit would end the child without exit code 0.
    // The expected size is (172,700 + 1) s times 1,000.
    EXPECT_EXIT(
        {
            rlimit cap;
            cap.rlim_cur = cap.rlim_max = virtualMemory() + 64 * 1024 * 1024;
            setrlimit(RLIMIT_AS, &cap);
            m.loadPluginCache(constant(1000, 0.5f), 1000.0, 172'000.0, 1);
            m.loadPluginCache(constant(1000, 0.75f), 1000.0, 172'700.0, 1);
            // _Exit: the exit handlers of libraries (Mesa joins its worker threads) would wait
            // for threads that a forked child does not have.
            std::_Exit(m.allSamples().size() == 172'701'000u ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");

    // Loads the nearer far segment again, since the child's copy of the model is gone.
    m.loadPluginCache(constant(1000, 0.5f), 1000.0, 172'000.0, 1);
    const SampleBand& band = m.allSamples();
    EXPECT_EQ(band.size(), 172'001'000u);
    // Allows two chunks for each segment, because a segment may straddle a chunk boundary.
    EXPECT_LE(band.heldSamples(), 4 * SampleBand::kChunkSamples) << "two segments' chunks";
    EXPECT_EQ(band[10'000], 0.25f);
    EXPECT_EQ(band[10'000'000], 0.0f) << "between segments";
    EXPECT_EQ(band[172'000'999], 0.5f);
    EXPECT_EQ(band.peak(), 0.5f);
    // The store reads the same band, without a copy of its own.
    const auto state = m.waveformStore()->state();
    EXPECT_EQ(state.samples->at(172'000'500), 0.5f);
    EXPECT_EQ(state.samples->heldSamples(), band.heldSamples());
    EXPECT_FLOAT_EQ(float(m.cacheAutoGain()), 0.6375f / 0.5f);
}

// Starts of 10.0 and 10.0004 s count as the same and both fall on index 1000. The mirror drops the
// older entry and appends the new one, which is why band 2's segment moves to the front.
TEST_F(ModelFixture, SegmentsAtTheSameStartReplaceEachOtherInTheMirrorAndTheBand) {
    Model& m = build();
    m.loadPluginCache(constant(10, 0.2f), 100.0, 10.0, 1);
    m.loadPluginCache(constant(10, 0.3f), 100.0, 20.0, 2);
    m.loadPluginCache(constant(10, 0.9f), 100.0, 10.0004, 1);

    const auto& mirror = m.learnedSegmentsMirror();
    ASSERT_EQ(mirror.size(), 2u);
    EXPECT_EQ(mirror[0].band, 2) << "a band 2 segment at another start stays";
    EXPECT_EQ(mirror[1].band, 1);
    EXPECT_EQ(mirror[1].startSeconds, 10.0004);
    EXPECT_EQ(mirror[1].samples, constant(10, 0.9f));
    EXPECT_EQ(m.allSamples()[1000], 0.9f) << "the later segment overwrites the earlier";
    EXPECT_EQ(m.learnedSpans().size(), 3u) << "spans are never merged";
}

TEST_F(ModelFixture, BandTwoSegmentLeavesBandOneAlone) {
    Model& m = build();
    // A copy and not a reference, so the later comparison is with the samples as they were before
    // the load.
    const auto band1 = m.allSamples();
    m.loadPluginCache(constant(50, 0.4f), 100.0, 1.0, 2);

    EXPECT_TRUE(m.waveform2HasData());
    EXPECT_EQ(m.dataSource(), Model::DataSource::simulation);
    EXPECT_EQ(m.pluginState(), "idle");
    EXPECT_EQ(m.allSamples(), band1);
    const auto state = m.waveformStore2()->state();
    EXPECT_TRUE(state.isPlugin);
    // 1 s at 100 a second, plus the 50 samples.
    ASSERT_EQ(state.samples->size(), 150u);
    EXPECT_EQ((*state.samples)[100], 0.4f);
    EXPECT_DOUBLE_EQ(state.gain, m.waveform2Gain() * m.cacheAutoGain2());
}

TEST_F(ModelFixture, AnEmptySegmentSwitchesTheBandButAddsNoSpan) {
    Model& m = build();
    m.loadPluginCache({}, 100.0, 3.0, 1);
    EXPECT_EQ(m.dataSource(), Model::DataSource::plugin);
    EXPECT_EQ(m.allSamples(), constant(300, 0.0f)) << "the band reaches the segment's start";
    EXPECT_TRUE(m.learnedSpans().empty());
    EXPECT_EQ(m.learnedSegmentsMirror().size(), 1u);
    // A band of zeros has no peak to scale by, so the gain stays neutral.
    EXPECT_EQ(m.cacheAutoGain(), 1.0);
}

// Each row breaks one limit. A refused segment must leave no trace: samples, mirror, spans and the
// store's generation stay as they were.
TEST_F(ModelFixture, SegmentsOutsideTheBoundsAreDroppedWhole) {
    struct Case {
        const char* what;
        size_t count;
        double rate;
        double start;
    };
    // The last row has one sample fewer than the row above it, but at 1 a second it would grow to
    // 300,000,000 samples at the band's rate of 100.
    const Case cases[] = {
        {"zero rate", 10, 0.0, 0.0},
        {"negative rate", 10, -100.0, 0.0},
        {"rate above 1000", 10, 1000.5, 0.0},
        {"NaN rate", 10, NAN, 0.0},
        {"infinite rate", 10, INFINITY, 0.0},
        {"start of 1e9 s", 10, 100.0, 1e9},
        {"start before -172800 s", 10, 100.0, -172800.5},
        {"NaN start", 10, 100.0, NAN},
        {"too many samples", 3'000'001, 100.0, 0.0},
        {"resampled too long", 3'000'000, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Model& m = build();
        // A first segment fixes band 1's rate at 100 per second, for the resampling case.
        m.loadPluginCache(constant(1, 0.1f), 100.0, 0.0, 1);
        const auto before = m.allSamples();
        const auto generation = m.waveformStore()->state().generation;
        m.loadPluginCache(constant(c.count, 0.5f), c.rate, c.start, 1);
        EXPECT_EQ(m.allSamples(), before);
        EXPECT_EQ(m.learnedSegmentsMirror().size(), 1u);
        EXPECT_EQ(m.learnedSpans().size(), 1u);
        EXPECT_EQ(m.waveformStore()->state().generation, generation);
    }
}

TEST_F(ModelFixture, BoundaryValuesAreAccepted) {
    Model& m = build();
    // Goes to band 2 so that band 1 has no rate yet and can take 1 a second from the next segment.
    // That one then ends at 172,800 + 1 samples.
    m.loadPluginCache(constant(2, 0.5f), 1000.0, 0.0, 2);
    EXPECT_TRUE(m.waveform2HasData());
    m.loadPluginCache(constant(1, 0.5f), 1.0, 172800.0, 1);
    EXPECT_EQ(m.allSamples().size(), 172801u);
}

TEST_F(ModelFixture, SamplesBeforeTimeZeroAreDroppedAndTheRestKeepTheirTimes) {
    Model& m = build();
    std::vector<float> ramp{0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    // At 100 a second, 0.02 s before zero is two samples; the other three cover 0 to 0.03 s.
    m.loadPluginCache(ramp, 100.0, -0.02, 1);

    EXPECT_EQ(m.allSamples(), (std::vector<float>{0.3f, 0.4f, 0.5f}));
    ASSERT_EQ(m.learnedSpans().size(), 1u);
    EXPECT_DOUBLE_EQ(m.learnedSpans()[0].start, 0.0);
    EXPECT_DOUBLE_EQ(m.learnedSpans()[0].end, 0.03);
    EXPECT_EQ(m.learnedSegmentsMirror()[0].samples, (std::vector<float>{0.3f, 0.4f, 0.5f}));

    // Five samples from -1 s end at -0.95 s, so none is left to store.
    m.loadPluginCache(ramp, 100.0, -1.0, 2);
    EXPECT_TRUE(m.waveform2HasData()) << "a segment wholly before 0 still switches the band";
    EXPECT_TRUE(m.waveformStore2()->state().samples->empty());
}

TEST_F(ModelFixture, ASegmentAtAnotherRateIsResampledToTheBandsRate) {
    Model& m = build();
    m.loadPluginCache(constant(100, 0.1f), 100.0, 0.0, 1);

    // Half the rate: each value covers two band samples; times stay.
    m.loadPluginCache({0.2f, 0.4f, 0.6f}, 50.0, 1.0, 1);
    EXPECT_EQ(m.waveformStore()->state().rate, 100.0);
    // Three values at 50 a second become six at 100, after the 100 samples already there. Index
    // 101 lies halfway between 0.2 and 0.4 and is interpolated to 0.3.
    ASSERT_EQ(m.allSamples().size(), 106u);
    EXPECT_FLOAT_EQ(m.allSamples()[100], 0.2f);
    EXPECT_FLOAT_EQ(m.allSamples()[101], 0.3f);
    EXPECT_FLOAT_EQ(m.allSamples()[102], 0.4f);
    EXPECT_DOUBLE_EQ(m.learnedSpans().back().end, 1.06);
    EXPECT_EQ(m.learnedSegmentsMirror().back().samples.size(), 6u) << "the mirror holds it resampled";

    // Four times the rate: the peak of each four survives.
    m.loadPluginCache({0.1f, 0.8f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.7f}, 400.0, 2.0, 1);
    // Eight values become two. Averaging would give 0.275 and 0.25 and hide the peaks.
    ASSERT_EQ(m.allSamples().size(), 202u);
    EXPECT_FLOAT_EQ(m.allSamples()[200], 0.8f);
    EXPECT_FLOAT_EQ(m.allSamples()[201], 0.7f);
}

// Spans of both bands are added up without merging, so 140 to 150 s counts twice. The two results
// place the threshold above 49 and at or below 70 percent; a reel without length is not learned.
TEST_F(ModelFixture, HasLearnedCountsOverlappingSpansEach) {
    Model& m = build();
    m.loadPluginCache(constant(6000, 0.1f), 100.0, 90.0, 1);   // 90..150
    m.loadPluginCache(constant(2000, 0.1f), 100.0, 140.0, 2);  // 140..160
    Reel reel;
    reel.startSeconds = 100.0;
    reel.videoInfo.durationSeconds = 100.0;
    EXPECT_TRUE(m.hasLearned(reel)) << "50 + 20 of 100";
    reel.startSeconds = 121.0;
    EXPECT_FALSE(m.hasLearned(reel)) << "29 + 20 of 100";
    reel.videoInfo.durationSeconds = 0.0;
    EXPECT_FALSE(m.hasLearned(reel));
}

TEST_F(ModelFixture, AReplacedReelIsNamedOnceAndOnlyWhenItsLengthChanged) {
    Model& m = build();
    m.noteReelRemoved(10.0, 60.0, "R1");
    EXPECT_FALSE(m.reelReplacesLearnedVersion(10.5, 60.1, 24.0f));
    // The removed reel is reported once something has been learned, so this load makes the same
    // question succeed.
    m.loadPluginCache(constant(10, 0.1f), 100.0, 10.0, 1);
    EXPECT_EQ(m.reelReplacesLearnedVersion(10.5, 60.1, 24.0f), "R1")
        << "the removed reel stayed while nothing was learned";
    EXPECT_FALSE(m.reelReplacesLearnedVersion(10.5, 60.1, 24.0f)) << "consumed";

    m.noteReelRemoved(10.0, 60.0, "R2");
    // 0.03 s is less than one frame at 24 fps, about 0.042 s, so the length counts as unchanged.
    EXPECT_FALSE(m.reelReplacesLearnedVersion(10.5, 60.03, 24.0f));
    m.noteReelRemoved(10.0, 60.0, "R3");
    EXPECT_FALSE(m.reelReplacesLearnedVersion(11.0, 70.0, 24.0f)) << "a second away: another reel";
    m.noteReelRemoved(10.0, 60.0, "R4");
    EXPECT_EQ(m.reelReplacesLearnedVersion(10.0, 60.05, 0.0f), "R4") << "no rate: 0.04 s frame";
}

TEST_F(ModelFixture, BandNamesFallBackToTheSourceThenTheNumber) {
    Model& m = build();
    EXPECT_EQ(m.defaultBandName(1), "Waveform 1");
    m.setBand2Source("Dialog Bus");
    EXPECT_EQ(m.defaultBandName(2), "Dialog Bus");
    EXPECT_EQ(m.defaultBandName(7), "Dialog Bus") << "any other band reads band 2";

    m.setWaveformNameEditing(2);
    // An empty name is kept while its band is being edited; the default comes in when editing
    // moves to another band or ends.
    m.setWaveformName("", 2);
    m.setWaveformNameEditing(2);
    EXPECT_EQ(m.waveform2Name(), "") << "still editing the same band";
    m.setWaveformNameEditing(1);
    EXPECT_EQ(m.waveform2Name(), "Dialog Bus") << "editing ended empty: the default name";
    m.setWaveformName("", 1);
    m.setWaveformNameEditing(std::nullopt);
    EXPECT_EQ(m.waveform1Name(), "Waveform 1");
}

}  // namespace
}  // namespace qv::test
