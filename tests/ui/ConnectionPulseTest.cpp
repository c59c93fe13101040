// The connection pulse on virtual time: the six steps with their values, durations and curves,
// a change to false that leaves the glow, a second connection within the run whose steps
// interleave with the first's, and the console controller driven by the model's flag.

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "app/ui/ProTheme.h"
#include "app/ui/console/ConnectionPulse.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/VirtualClock.h"
#include "tests/ui/ConsoleFixture.h"
#include "tests/support/Units.h"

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
    QObject::connect(controller.get(), &ProConsoleController::flashChanged, [&] {
        animations.emplace_back(controller->flashAnimationMs(), controller->glowRadius());
    });
    model->triggerConnectionFlash();
    EXPECT_EQ(controller->flashOpacity(), 1.0);
    EXPECT_EQ(controller->glowRadius(), 28);
    EXPECT_EQ(controller->flashAnimationMs(), 0);
    clock.advance(650 * kMs);
    EXPECT_EQ(controller->glowRadius(), 32);
    EXPECT_EQ(controller->flashAnimationMs(), 280);
    EXPECT_EQ(controller->flashAnimationCurve(), ProTheme::easeInOut());
    clock.advance(850 * kMs);
    EXPECT_EQ(controller->flashOpacity(), 0.0);
    EXPECT_EQ(controller->glowRadius(), 0);
    EXPECT_EQ(controller->flashAnimationMs(), 500);
    EXPECT_EQ(controller->flashAnimationCurve(), ProTheme::easeOut());
    // The model lowers its flag at 2.2 s: the glow stays at rest.
    clock.advance(1000 * kMs);
    EXPECT_FALSE(model->pluginConnectionFlash());
    const std::vector<std::pair<int, qreal>> expected{{0, 28},   {280, 8},  {280, 32},
                                                      {280, 8},  {280, 32}, {500, 0}};
    EXPECT_EQ(animations, expected);
}

}  // namespace
}  // namespace qv::ui
