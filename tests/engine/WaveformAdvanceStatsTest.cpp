#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/WaveformAdvanceStats.h"
#include "engine/base/EngineSettings.h"
#include "tests/engine/CompositorTestFrames.h"

namespace qv {
namespace {

constexpr uint64_t kStatsStartNs = 1'000'000'000'000;
constexpr uint64_t kFrameNs = 16'700'000;

// Frames every 16.7 ms whose target advances in real time: the first sample only stores; the
// second starts the statistics' clock; the first sample more than 2 s after that closes a period
// of 121 samples, and the next period starts empty.
TEST(WaveformAdvanceStats, SumsUpEveryTwoSecondsOfRegularFrames) {
    WaveformAdvanceStats stats;
    std::vector<std::pair<int, WaveformAdvanceStats::Summary>> summaries;
    for (int k = 0; k <= 241; ++k) {
        const uint64_t host = kStatsStartNs + uint64_t(k) * kFrameNs;
        if (auto s = stats.note(double(k) * 0.0167, host)) summaries.emplace_back(k, *s);
    }
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(summaries[0].first, 121);
    EXPECT_EQ(summaries[0].second.count, 121);
    EXPECT_EQ(summaries[1].first, 241);
    EXPECT_EQ(summaries[1].second.count, 120);
    const WaveformAdvanceStats::Summary& s = summaries[0].second;
    EXPECT_NEAR(s.meanRatio, 1.0, 1e-9);
    EXPECT_NEAR(s.median, 16.7, 1e-9);
    EXPECT_NEAR(s.min, 16.7, 1e-9);
    EXPECT_NEAR(s.max, 16.7, 1e-9);
    EXPECT_NEAR(s.standardDeviation, 0.0, 1e-9);
    EXPECT_EQ(s.outliers, 0);
}

// Intervals of 4 ms or less, or of 40 ms or more, and host times that do not move forward are
// only remembered: they add no sample but become the reference of the next one.
TEST(WaveformAdvanceStats, SkipsIntervalsOutsideFourToFortyMilliseconds) {
    WaveformAdvanceStats stats;
    uint64_t host = kStatsStartNs;
    double target = 0;
    const auto frame = [&](uint64_t stepNs, double advance) {
        host += stepNs;
        target += advance;
        return stats.note(target, host);
    };
    stats.note(0, host);
    frame(kFrameNs, 0.0167);  // starts the clock of the statistics
    int counted = 1;
    for (int i = 0; i < 130; ++i) {
        const uint64_t step = i % 3 == 0 ? 4'000'000 : i % 3 == 1 ? 40'000'000 : 20'000'000;
        if (step == 20'000'000) ++counted;
        if (auto s = frame(step, double(step) / 1e9)) {
            EXPECT_EQ(s->count, counted);
            EXPECT_NEAR(s->median, 20.0, 1e-9);
            EXPECT_EQ(s->outliers, 1);  // the 16.7 ms interval is 3.3 ms from the median
            return;
        }
        frame(0, 5.0);  // a time that does not move forward: remembered, not counted
    }
    FAIL() << "no summary";
}

TEST(WaveformAdvanceStats, LineShowsEveryFigureWithItsPrecision) {
    WaveformAdvanceStats::Summary s;
    s.count = 120;
    s.meanRatio = 1.00049;
    s.median = 16.666;
    s.mean = 16.7;
    s.standardDeviation = 0.505;
    s.min = 4.25;
    s.p10 = 16.0;
    s.p90 = 17.126;
    s.max = 39.9;
    s.outliers = 6;
    EXPECT_EQ(s.logLine(),
              "AVANCE-WAVEFORM 120 img | ratio=1.000 | INTERVALLE PREDIT ms: med=16.67 "
              "moy=16.70 ecart-type=0.51 min=4.25 p10=16.00 p90=17.13 max=39.90 | "
              "ecarts>2ms=6 (5%)");
}

TEST(WaveformAdvanceStats, WritesItsLineToTheEngineLogWhileLoggingIsOn) {
    auto settings = std::make_shared<InMemorySettings>();
    settings->set(kDiagnosticLoggingEnabledKey, true);
    EngineSettings::install(settings);
    ScrubDiagLog::clear();
    WaveformAdvanceStats stats;
    for (int k = 0; k <= 121; ++k) stats.note(k * 0.0167, kStatsStartNs + uint64_t(k) * kFrameNs);
    EXPECT_NE(test::logText().find("AVANCE-WAVEFORM 121 img | ratio=1.000 | INTERVALLE PREDIT "
                                   "ms: med=16.70 moy=16.70"),
              std::string::npos)
        << test::logText();
    EngineSettings::install(std::make_shared<InMemorySettings>());
}

}  // namespace
}  // namespace qv
