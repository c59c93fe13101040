// The connection pulse on virtual time: the six steps with their values, durations and curves,
// a change to false that leaves the glow, a second connection within the run whose steps
// interleave with the first's, and the console controller driven by the model's flag.

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "app/ui/console/ConnectionPulse.h"
#include "app/ui/kit/ProTheme.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/VirtualClock.h"
#include "tests/support/Units.h"
#include "tests/ui/ConsoleFixture.h"

namespace qv::ui {
namespace {

using Curve = ConnectionPulse::Curve;
using Step = ConnectionPulse::Step;
using qv::test::kMs;

class ConnectionPulseTest : public ::testing::Test {
protected:
    VirtualClock clock;
    ManualExecutor main{clock};
    // Each published step with the virtual time it came at, relative to the start.
    std::vector<std::pair<int64_t, Step>> published;
    const int64_t start = clock.nowNs();
    ConnectionPulse pulse{main, [this](const Step& step) {
                              published.emplace_back(clock.nowNs() - start, step);
                          },
                          false};
};

TEST_F(ConnectionPulseTest, SixStepsFromTheChangeToTrue) {
    pulse.flashChanged(true);
    // The first step comes at once, before any time passes.
    ASSERT_EQ(published.size(), 1u);
    clock.advance(3000 * kMs);
    const std::vector<std::pair<int64_t, Step>> expected{
        {0, {1.0, 28, 0, Curve::none}},
        {350 * kMs, {1.0, 8, 280 * kMs, Curve::easeInOut}},
        {650 * kMs, {1.0, 32, 280 * kMs, Curve::easeInOut}},
        {950 * kMs, {1.0, 8, 280 * kMs, Curve::easeInOut}},
        {1250 * kMs, {1.0, 32, 280 * kMs, Curve::easeInOut}},
        {1500 * kMs, {0.0, 0, 500 * kMs, Curve::easeOut}},
    };
    EXPECT_EQ(published, expected);
    double peak = 0;
    for (const auto& timed : ConnectionPulse::steps()) peak = std::max(peak, timed.step.glowRadius);
    EXPECT_EQ(peak, ConnectionPulse::kPeakRadius);
}

TEST_F(ConnectionPulseTest, AChangeToFalseOrARepeatedTrueDoesNothing) {
    pulse.flashChanged(false);
    pulse.flashChanged(true);
    clock.advance(400 * kMs);
    ASSERT_EQ(published.size(), 2u);
    // The flag goes down mid-run: the run goes on to its end, nothing new starts.
    pulse.flashChanged(false);
    clock.advance(3000 * kMs);
    EXPECT_EQ(published.size(), 6u);
    EXPECT_EQ(published.back().second.flashOpacity, 0.0);
    // An assignment of true over true is no change.
    pulse.flashChanged(true);
    const size_t before = published.size();
    pulse.flashChanged(true);
    clock.advance(3000 * kMs);
    EXPECT_EQ(published.size(), before + 5);
}

TEST_F(ConnectionPulseTest, ASecondConnectionWithinTheRunInterleaves) {
    pulse.flashChanged(true);
    clock.advance(400 * kMs);
    pulse.flashChanged(false);
    pulse.flashChanged(true);  // at 0.4 s: a second run, the first one not cancelled
    clock.advance(3000 * kMs);
    std::vector<std::pair<int64_t, double>> radii;
    for (const auto& [at, step] : published) radii.emplace_back(at / kMs, step.glowRadius);
    const std::vector<std::pair<int64_t, double>> expected{
        {0, 28},    {350, 8},  {400, 28},  {650, 32},  {750, 8},   {950, 8},
        {1050, 32}, {1250, 32}, {1350, 8}, {1500, 0},  {1650, 32}, {1900, 0},
    };
    EXPECT_EQ(radii, expected);
    // The first run's fade at 1.5 s lands in the middle of the second run, which lights again.
    EXPECT_EQ(published[9].second.flashOpacity, 0.0);
    EXPECT_EQ(published[10].second.flashOpacity, 1.0);
}

TEST_F(ConnectionPulseTest, StepsStillWaitingWhenThePulseGoesDoNothing) {
    int seen = 0;
    {
        ConnectionPulse local{main, [&seen](const Step&) { ++seen; }, false};
        local.flashChanged(true);
    }
    clock.advance(3000 * kMs);
    EXPECT_EQ(seen, 1);
}

class ConsolePulseTest : public test::ConsoleFixture {};

TEST_F(ConsolePulseTest, TheModelsFlashDrivesTheConsolesGlow) {
    buildConsole();
    std::vector<std::pair<int, qreal>> animations;  // duration, radius told after it
    QObject::connect(shared, &ConsoleSharedState::flashChanged, [&] {
        animations.emplace_back(shared->flashAnimationMs(), shared->glowRadius());
    });
    model->triggerConnectionFlash();
    EXPECT_EQ(shared->flashOpacity(), 1.0);
    EXPECT_EQ(shared->glowRadius(), 28);
    EXPECT_EQ(shared->flashAnimationMs(), 0);
    clock.advance(650 * kMs);
    EXPECT_EQ(shared->glowRadius(), 32);
    EXPECT_EQ(shared->flashAnimationMs(), 280);
    EXPECT_EQ(shared->flashAnimationCurve(), ProTheme::easeInOut());
    clock.advance(850 * kMs);
    EXPECT_EQ(shared->flashOpacity(), 0.0);
    EXPECT_EQ(shared->glowRadius(), 0);
    EXPECT_EQ(shared->flashAnimationMs(), 500);
    EXPECT_EQ(shared->flashAnimationCurve(), ProTheme::easeOut());
    // The model lowers its flag at 2.2 s: the glow stays at rest.
    clock.advance(1000 * kMs);
    EXPECT_FALSE(model->pluginConnectionFlash());
    const std::vector<std::pair<int, qreal>> expected{{0, 28},   {280, 8},  {280, 32},
                                                      {280, 8},  {280, 32}, {500, 0}};
    EXPECT_EQ(animations, expected);
}

TEST_F(ConsolePulseTest, TheShownGlowMovesOnTheModelsClockAndThenRests) {
    buildConsole();
    int updates = 0;
    QObject::connect(shared, &ConsoleSharedState::flashShownChanged, [&updates] { ++updates; });
    struct Sample {
        int64_t atMs;
        double opacity;
        double radius;
        // Between updates the values shown may be one update period (33 ms) behind.
        double opacityTolerance;
        double radiusTolerance;
    };
    // The steps' moves: 28 at once; to 8 from 0.35 s, 32 from 0.65 s, 8 from 0.95 s, 32 from
    // 1.25 s (0.28 s, ease-in-out); to nothing from 1.5 s (0.5 s, ease-out), which starts
    // before the last throb has quite reached 32 (31.5 at 1.5 s).
    const double fifthOfFade = 0.3083661;  // the ease-out curve at 0.2 of the time
    const double halfOfFade = 0.6846432;   // and at 0.5
    const std::vector<Sample> samples{
        {0, 1, 28, 0, 0},
        {349, 1, 28, 0, 0},
        {350 + 140, 1, 18, 0, 4},  // half of the move, half of the way
        {630, 1, 8, 0, 0},         // its end
        {1250 + 140, 1, 20, 0, 4},
        {1500, 1, 31.455, 0, 0.01},
        {1500 + 100, 1 - fifthOfFade, 31.455 * (1 - fifthOfFade), 0.09, 3},
        {1500 + 250, 1 - halfOfFade, 31.455 * (1 - halfOfFade), 0.05, 1.6},
        {2000, 0, 0, 0, 0},
    };
    const int64_t start = clock.nowNs();
    model->triggerConnectionFlash();
    for (const Sample& sample : samples) {
        clock.advance(start + sample.atMs * kMs - clock.nowNs());
        EXPECT_NEAR(shared->shownFlashOpacity(), sample.opacity, sample.opacityTolerance + 1e-9)
            << sample.atMs;
        EXPECT_NEAR(shared->shownGlowRadius(), sample.radius, sample.radiusTolerance + 1e-9)
            << sample.atMs;
    }
    // About 30 updates a second while it moves, none once it rests.
    EXPECT_LE(updates, 2 * 30 + 12);
    EXPECT_GE(updates, 40);
    const int atRest = updates;
    clock.advance(10'000 * kMs);
    EXPECT_EQ(updates, atRest);
    EXPECT_EQ(shared->shownFlashOpacity(), 0.0);
}

}  // namespace
}  // namespace qv::ui
