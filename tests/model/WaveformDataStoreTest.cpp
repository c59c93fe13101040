/*
 * Checks how stored samples become bar heights. A sample band holds them in chunks; the store
 * interpolates between them for a window placed around the playhead, or for a slice with a given
 * start and step that its tile source returns. Both multiply by the gain and cap at 1, but a band
 * that is not from the plug-in, or a request without a usable span, gives the window a fixed
 * witness picture instead. New samples and gain raise a generation number, which the tile source
 * reports live from the store it keeps alive.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/model/WaveformDataStore.h"
#include "engine/SimulatedWaveform.h"

namespace qv {
namespace {

using Style = WaveformDataStore::WitnessStyle;

std::shared_ptr<WaveformDataStore> pluginStore(std::vector<float> samples, double rate,
                                               double gain = 1.0, double playheadRatio = 0.25) {
    auto store = WaveformDataStore::create(Style::speech);
    store->update(std::move(samples), rate, true);
    // Counts as a second generation after the update, even when the gain stays at 1, so a store
    // from here starts at generation 2.
    store->setGain(gain);
    store->setPlayheadRatio(playheadRatio);
    return store;
}

// The chunked band against a plain array written the same way, across chunk edges, overwrites
// that lower the peak and writes far past the end.
TEST(SampleBand, ReadsAsThePlainArrayWrittenAlike) {
    constexpr size_t kChunk = SampleBand::kChunkSamples;
    struct Write {
        size_t first;
        size_t count;
        float value;
    };
    // Chosen for the edges: the second write crosses from chunk 0 into chunk 1, the third covers
    // it with 0.2 so that the peak must fall from 0.9 back to 0.5, and the fourth leaves chunks 2
    // to 4 unwritten.
    const std::vector<Write> writes = {
        {10, 5, 0.5f},
        {kChunk - 3, 7, 0.9f},      // across the first edge
        {kChunk - 3, 7, 0.2f},      // over it again: the peak falls
        {5 * kChunk + 1, 2, 0.4f},  // chunks between stay unwritten
        {3, 1, -0.5f},
    };
    SampleBand band;
    std::vector<float> plain;
    for (const Write& w : writes) {
        band.write(w.first, std::vector<float>(w.count, w.value));
        // The gap before a far write is filled with zeros, so unwritten chunks of the band have to
        // read as 0 to match.
        if (plain.size() < w.first + w.count) plain.resize(w.first + w.count, 0.0f);
        std::fill_n(plain.begin() + long(w.first), w.count, w.value);
        SCOPED_TRACE(w.first);
        ASSERT_EQ(band.size(), plain.size());
        EXPECT_TRUE(band == plain);
        EXPECT_EQ(band.peak(), *std::max_element(plain.begin(), plain.end()));
    }
    EXPECT_EQ(band.at(-1), 0.0f);
    EXPECT_EQ(band.at(int64_t(plain.size())), 0.0f);
    // Chunk 0 is held whole. Chunk 1 is held up to its 4th sample, since kChunk - 3 + 7 = kChunk +
    // 4, and chunk 5 up to its 3rd, since 1 + 2 = 3.
    EXPECT_EQ(band.heldSamples(), kChunk + 4 + 3) << "the chunks written, not the extent";
    const SampleBand copy = band;
    band.write(0, std::vector<float>(3, 1.0f));
    EXPECT_EQ(copy[0], 0.0f) << "a copy keeps its samples when the band is written";
    EXPECT_EQ(band[0], 1.0f);
}

TEST(WaveformDataStore, StartsEmptyAndCountsGenerationsOfSamplesAndGainOnly) {
    auto store = WaveformDataStore::create(Style::music);
    auto s = store->state();
    EXPECT_TRUE(s.samples->empty());
    EXPECT_EQ(s.rate, 100.0);
    EXPECT_FALSE(s.isPlugin);
    EXPECT_EQ(s.playheadRatio, 1.0 / 3.0);
    EXPECT_EQ(s.gain, 1.0);
    EXPECT_EQ(s.generation, 0);
    store->update({0.5f}, 50.0, true);
    EXPECT_EQ(store->state().generation, 1);
    store->setPlayheadRatio(0.4);
    EXPECT_EQ(store->state().generation, 1);
    store->setGain(2.0);
    EXPECT_EQ(store->state().generation, 2);
}

// Samples 0.1, 0.2, ... 0.5 at 10 per second; gain 1; playhead at a quarter of the span.
TEST(WaveformDataStore, WindowInterpolatesAroundThePlayhead) {
    auto store = pluginStore({0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, 10.0);
    // span 0.4 s, 4 bars: start = 0.2 - 0.1 = 0.1 s; t = 0.1, 0.2, 0.3, 0.4 -> p = 1, 2, 3, 4.
    const WaveformWindow w = store->window(0.2, 4, 0.4);
    ASSERT_EQ(w.values.size(), 4u);
    EXPECT_FLOAT_EQ(w.values[0], 0.2f);
    EXPECT_FLOAT_EQ(w.values[1], 0.3f);
    EXPECT_FLOAT_EQ(w.values[2], 0.4f);
    EXPECT_FLOAT_EQ(w.values[3], 0.5f);
    // Bars are centred in equal shares of the width: with 4 bars the first centre lies at 0.5 / 4
    // = 0.125 and the next ones 1 / 4 further.
    EXPECT_FLOAT_EQ(w.firstOffsetFraction, 0.125f);
    EXPECT_FLOAT_EQ(w.stepFraction, 0.25f);

    // Half-way positions: p = 1.5, 2.5 and, past the end, 4.5 (fading to 0) and 5.5 (0).
    const WaveformWindow mid = store->window(0.25, 4, 0.4);  // start 0.15: p = 1.5 ... 4.5
    EXPECT_NEAR(mid.values[0], 0.25f, 1e-6);
    EXPECT_NEAR(mid.values[1], 0.35f, 1e-6);
    EXPECT_NEAR(mid.values[3], 0.25f, 1e-6) << "the last sample fades to 0 over one period";
    EXPECT_EQ(store->window(0.65, 1, 0.4).values[0], 0.0f) << "p = 5.5: after the end";
}

TEST(WaveformDataStore, WindowAndSliceTreatPositionsBeforeZeroDifferently) {
    // One bar at t: start = t - span * ratio = t with ratio 0; p = rate * t.
    auto store = pluginStore({0.4f, 0.6f}, 10.0, 1.0, 0.0);
    const auto slice = store->tileSource().slice;
    // p = -0.5: the window truncates to k = 0 and extends the line through samples 0 and 1;
    // the slice floors to k = -1 and rises from 0 to sample 0.
    EXPECT_NEAR(store->window(-0.05, 1, 1.0).values[0], 0.4f + 0.2f * -0.5f, 1e-6);
    // At p = -0.5 the two therefore disagree: the window gives 0.4 - 0.1 = 0.3 and the slice 0.5 *
    // 0.4 = 0.2.
    EXPECT_NEAR(slice(-0.05, 0.1, 1)[0], 0.2f, 1e-6);
    // p = -1.5: the window uses k = -1: (p + 1) * sample 0, a negative value kept as it is.
    EXPECT_NEAR(store->window(-0.15, 1, 1.0).values[0], -0.5f * 0.4f, 1e-6);
}

TEST(WaveformDataStore, ValuesAreCappedAtOneAndNeverClampedBelow) {
    auto store = pluginStore({0.7f, 0.7f}, 10.0, 2.0, 0.0);
    EXPECT_EQ(store->window(0.0, 1, 1.0).values[0], 1.0f);
    EXPECT_EQ(store->tileSource().slice(0.0, 0.1, 1)[0], 1.0f);
    // A NaN makes an ordering comparison false, so the result hangs on the order of operands in
    // the cap: std::min(1.0f, v) yields 1, while std::min(v, 1.0f) would yield the NaN.
    auto nan = pluginStore({std::numeric_limits<float>::quiet_NaN()}, 10.0, 1.0, 0.0);
    EXPECT_EQ(nan->window(0.0, 1, 1.0).values[0], 1.0f) << "a NaN value reads 1";
}

TEST(WaveformDataStore, DegenerateRequestsGiveTheWitnessPicture) {
    struct Case {
        const char* name;
        bool isPlugin;
        std::vector<float> samples;
        int count;
        double span;
        int expectedCount;
    } cases[] = {
        {"simulated band", false, {0.5f, 0.5f}, 8, 10.0, 8},
        {"plug-in band with no samples", true, {}, 8, 10.0, 8},
        {"zero span", true, {0.5f}, 8, 0.0, 8},
        {"negative span", true, {0.5f}, 8, -3.0, 8},
        {"NaN span", true, {0.5f}, 8, std::nan(""), 8},
        {"count 0", false, {}, 0, 10.0, 1},
        {"negative count", false, {}, -5, 10.0, 1},
    };
    for (Style style : {Style::speech, Style::music}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            auto store = WaveformDataStore::create(style);
            store->update(c.samples, 100.0, c.isPlugin);
            store->setGain(1.5);
            auto expected = style == Style::music
                                ? SimulatedWaveform::musicWitness(c.expectedCount, c.span)
                                : SimulatedWaveform::witness(c.expectedCount, c.span);
            for (float& v : expected) v = std::min(v * 1.5f, 1.0f);
            const WaveformWindow w = store->window(123.0, c.count, c.span);
            EXPECT_EQ(w.values, expected);
            EXPECT_EQ(w.values, store->window(-7.0, c.count, c.span).values)
                << "a simulated band does not scroll";
            EXPECT_FLOAT_EQ(w.firstOffsetFraction, 0.5f / float(c.expectedCount));
            EXPECT_FLOAT_EQ(w.stepFraction, 1.0f / float(c.expectedCount));
        }
    }
}

// One store asked in turn for other widths, spans and gains: each answer is the picture of that
// request, never the one kept from the request before.
TEST(WaveformDataStore, TheSimulatedPictureFollowsEachChangeOfWidthSpanAndGain) {
    // Width, span and gain first change one at a time, so a kept picture compared on too few of
    // them would show. The repeated second request must give the same result, and the one after
    // NaN must not inherit from it; NaN is unequal even to itself.
    struct Request {
        int count;
        double span;
        double gain;
    } requests[] = {{8, 10.0, 1.0}, {8, 10.0, 1.0}, {16, 10.0, 1.0}, {16, 4.0, 1.0},
                    {16, 4.0, 2.5}, {8, 10.0, 1.0}, {8, std::nan(""), 1.0}, {8, 10.0, 1.0}};
    auto store = WaveformDataStore::create(Style::music);
    double at = 0.0;
    for (const Request& r : requests) {
        SCOPED_TRACE(std::to_string(r.count) + " columns, span " + std::to_string(r.span) +
                     ", gain " + std::to_string(r.gain));
        store->setGain(r.gain);
        std::vector<float> expected = SimulatedWaveform::musicWitness(r.count, r.span);
        for (float& v : expected) v = std::min(v * float(r.gain), 1.0f);
        EXPECT_EQ(store->window(at, r.count, r.span).values, expected);
        at += 1.5;
    }
}

TEST(WaveformDataStore, TileSourceReportsAGenerationOnlyForRealSamples) {
    auto store = WaveformDataStore::create(Style::speech);
    const WaveformTileSource source = store->tileSource();
    EXPECT_FALSE(source.generation());
    store->update(std::vector<float>{}, 100.0, true);
    EXPECT_FALSE(source.generation()) << "real but empty";
    store->update({0.5f}, 100.0, true);
    EXPECT_EQ(source.generation(), 2);
    store->setGain(1.2);
    EXPECT_EQ(source.generation(), 3);
    // A slice of no bars is empty, whereas window() raises a count of 0 or less to one bar.
    EXPECT_TRUE(source.slice(0.0, 0.01, 0).empty());
    EXPECT_TRUE(source.slice(0.0, 0.01, -4).empty());
}

TEST(WaveformDataStore, PositionsThatCannotBeIndicesReadZero) {
    auto store = pluginStore({0.5f, 0.5f}, 10.0, 1.0, 0.0);
    const double inf = std::numeric_limits<double>::infinity();
    // Converting a double that does not fit the integer type is undefined in C++, so such a
    // position has to be caught before it becomes an index; 1e300 is finite and still far out of
    // range.
    for (double t : {inf, -inf, std::nan(""), 1e300, -1e300}) {
        EXPECT_EQ(store->window(t, 1, 1.0).values[0], 0.0f) << t;
        EXPECT_EQ(store->tileSource().slice(t, 0.1, 1)[0], 0.0f) << t;
    }
}

TEST(WaveformDataStore, SliceOfTheSimulatedCurveReadsItsSamples) {
    auto store = WaveformDataStore::create(Style::speech);
    std::vector<float> samples;
    for (int i = 0; i < 6000; ++i) samples.push_back(SimulatedWaveform::amplitude(i / 100.0));
    store->update(samples, 100.0, false);
    // 12.0 s at 100 samples per second is index 1200, and a step of 0.01 s is one sample. The band
    // is marked as simulated, yet the slice reads its samples, where window() would draw the
    // witness.
    const std::vector<float> slice = store->tileSource().slice(12.0, 0.01, 300);
    ASSERT_EQ(slice.size(), 300u);
    for (int k = 0; k < 300; ++k)
        EXPECT_NEAR(slice[size_t(k)], std::min(samples[size_t(1200 + k)], 1.0f), 1e-5) << k;
}

TEST(WaveformDataStore, TheTileSourceKeepsTheStoreAlive) {
    WaveformTileSource source;
    {
        auto store = pluginStore({0.25f, 0.25f}, 10.0);
        // The store's own pointer goes away at the closing brace; from there on only the source's
        // share keeps it.
        source = store->tileSource();
    }
    EXPECT_EQ(source.generation(), 2);
    EXPECT_FLOAT_EQ(source.slice(0.0, 0.1, 1)[0], 0.25f);
}

}  // namespace
}  // namespace qv
