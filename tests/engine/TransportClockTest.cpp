#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ScrubDiagLog.h"
#include "engine/TransportClock.h"
#include "engine/base/EngineSettings.h"

namespace qv {
namespace {

constexpr uint64_t kStartNs = 1'000'000'000'000;  // an arbitrary host time, 1000 s

uint64_t at(double secondsAfterStart) {
    return kStartNs + static_cast<uint64_t>(std::llround(secondsAfterStart * 1e9));
}

// Sets a clock playing at `rate` from media 10 s at the start time.
void startPlaying(TransportClock& clock, double rate) {
    clock.update(true, 10.0, rate, at(0), ExternalSeek::no);
}

TEST(TransportClock, StartsStoppedAtZeroWithRateOne) {
    TransportClock clock(GentleAbsorption::on);
    EXPECT_FALSE(clock.isPlaying());
    EXPECT_EQ(clock.currentRate(), 1.0);
    EXPECT_EQ(clock.position(at(5)), 0.0);
    EXPECT_FALSE(clock.isInActiveScrubStream());
}

TEST(TransportClock, ExtrapolatesAndReadsNoEarlierThanItsAnchor) {
    TransportClock clock(GentleAbsorption::on);
    startPlaying(clock, 1.0);
    EXPECT_DOUBLE_EQ(clock.position(at(0.5)), 10.5);
    EXPECT_DOUBLE_EQ(clock.position(at(2)), 12.0);
    EXPECT_EQ(clock.position(at(-3)), 10.0);  // no backward extrapolation
    EXPECT_EQ(clock.position(0), 10.0);

    TransportClock slow(GentleAbsorption::on);
    startPlaying(slow, 0.5);
    EXPECT_DOUBLE_EQ(slow.position(at(2)), 11.0);
}

TEST(TransportClock, ReportsInsideTheDeadBandLeaveTheAnchorAlone) {
    TransportClock clock(GentleAbsorption::on);
    startPlaying(clock, 1.0);
    const double jitter[] = {0.019, -0.019, 0.01, -0.005, 0.0, 0.0199, -0.0199, 0.015, -0.012, 0.0};
    for (int i = 0; i < 10; ++i) {
        const double t = 0.033 * (i + 1);
        clock.update(true, 10.0 + t + jitter[i], 1.0, at(t), ExternalSeek::no);
        // An external seek inside the dead band is not even registered for scrub detection.
        clock.update(true, 10.0 + t + jitter[i], 1.0, at(t), ExternalSeek::yes);
    }
    // Still extrapolating from the first report, exactly.
    EXPECT_EQ(clock.position(at(1)), 10.0 + 1.0);
    EXPECT_FALSE(clock.isInActiveScrubStream());
}

// One report at 0.5 s after a clock started at 10 s: what happens to a difference `diff`.
TEST(TransportClock, CorrectionsAreIgnoredAbsorbedOrSnapped) {
    enum class Outcome { ignored, absorbed, snapped };
    struct Case {
        const char* name;
        double rate;
        GentleAbsorption gentle;
        double diff;
        ExternalSeek seek;
        Outcome outcome;
        double tau;  // for absorbed cases
    };
    const auto on = GentleAbsorption::on;
    const auto off = GentleAbsorption::off;
    const auto no = ExternalSeek::no;
    const auto yes = ExternalSeek::yes;
    const Case cases[] = {
        {"forward 0.1 s fades with 0.35 s", 1.0, on, 0.1, no, Outcome::absorbed, 0.35},
        {"40 ms fades gently with 1.5 s", 1.0, on, 0.04, no, Outcome::absorbed, 1.5},
        {"40 ms without gentle absorption", 1.0, off, 0.04, no, Outcome::absorbed, 0.35},
        {"25 ms fades with 1.25 s", 1.0, on, 0.025, no, Outcome::absorbed, 1.25},
        {"59 ms is still gentle", 1.0, on, 0.059, no, Outcome::absorbed, 1.5},
        {"61 ms is not", 1.0, on, 0.061, no, Outcome::absorbed, 0.35},
        {"gentle needs a rate above 0.5", 0.5, on, 0.04, no, Outcome::absorbed, 0.35},
        {"0.2499 s is absorbed", 1.0, on, 0.2499, no, Outcome::absorbed, 0.35},
        {"0.25 s snaps", 1.0, on, 0.25, no, Outcome::snapped, 0},
        {"0.3 s snaps", 1.0, on, 0.3, no, Outcome::snapped, 0},
        {"small backward step at rate 1 is ignored", 1.0, on, -0.1, no, Outcome::ignored, 0},
        {"backward 0.2499 s is ignored", 1.0, on, -0.2499, no, Outcome::ignored, 0},
        {"backward step at rate 0.5 is absorbed", 0.5, on, -0.1, no, Outcome::absorbed, 0.35},
        {"backward 0.25 s snaps", 1.0, on, -0.25, no, Outcome::snapped, 0},
        {"backward 0.3 s snaps", 1.0, on, -0.3, no, Outcome::snapped, 0},
        {"external seek of 30 ms snaps", 1.0, on, 0.03, yes, Outcome::snapped, 0},
        {"external seek backward snaps", 1.0, on, -0.1, yes, Outcome::snapped, 0},
        {"external seek of 10 ms is ignored", 1.0, on, 0.01, yes, Outcome::ignored, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransportClock clock(c.gentle);
        startPlaying(clock, c.rate);
        const double predicted = 10.0 + 0.5 * c.rate;
        const double reported = predicted + c.diff;
        clock.update(true, reported, c.rate, at(0.5), c.seek);
        EXPECT_TRUE(clock.isPlaying());
        EXPECT_EQ(clock.currentRate(), c.rate);
        const double later = 0.5 + 2.0;
        switch (c.outcome) {
            case Outcome::ignored:
                EXPECT_DOUBLE_EQ(clock.position(at(0.5)), predicted);
                EXPECT_DOUBLE_EQ(clock.position(at(later)), 10.0 + later * c.rate);
                break;
            case Outcome::snapped:
                EXPECT_DOUBLE_EQ(clock.position(at(0.5)), reported);
                EXPECT_DOUBLE_EQ(clock.position(at(later)), reported + 2.0 * c.rate);
                break;
            case Outcome::absorbed: {
                // No jump at the report; the difference fades with the time constant.
                EXPECT_NEAR(clock.position(at(0.5)), predicted, 1e-12);
                const double oneTau = 0.5 + c.tau;
                EXPECT_NEAR(clock.position(at(oneTau)),
                            reported + c.tau * c.rate - c.diff * std::exp(-1.0), 1e-9);
                // Gone once below 0.5 ms: the clock then reads the report's line exactly.
                const double gone = c.tau * std::log(std::abs(c.diff) / 0.0005) + 1e-6;
                // (Reading clears a vanished residual, so the earlier time is read first.)
                EXPECT_GT(std::abs(clock.position(at(0.5 + gone - 2e-3)) -
                                   (reported + c.rate * (gone - 2e-3))),
                          0.0004);
                const double goneElapsed = static_cast<double>(at(0.5 + gone) - at(0.5)) / 1e9;
                EXPECT_EQ(clock.position(at(0.5 + gone)), reported + c.rate * goneElapsed);
                break;
            }
        }
    }
}

TEST(TransportClock, SuccessiveAbsorbsCarryTheUndecayedResidual) {
    TransportClock clock(GentleAbsorption::on);
    startPlaying(clock, 1.0);
    clock.update(true, 10.5 + 0.1, 1.0, at(0.5), ExternalSeek::no);  // residual -0.1
    const double before = clock.position(at(0.6));
    // Another 0.1 s ahead of the new line: the clock again does not jump.
    clock.update(true, 10.7 + 0.1, 1.0, at(0.6), ExternalSeek::no);
    EXPECT_NEAR(clock.position(at(0.6)), before, 1e-12);
}

TEST(TransportClock, RateChangeBehindTheClockHoldsUntilOvertaken) {
    TransportClock clock(GentleAbsorption::on);
    startPlaying(clock, 1.0);
    // At 1 s the clock reads 11.0; the new report says 10.8 at half speed.
    clock.update(true, 10.8, 0.5, at(1.0), ExternalSeek::no);
    EXPECT_EQ(clock.currentRate(), 0.5);
    struct Case {
        double t;
        double expected;
    };
    const Case cases[] = {
        {1.0, 11.0}, {1.2, 11.0},   // the new motion reads 10.9: held
        {1.4, 11.0},                // reaches the floor, which then goes
        {1.6, 11.1}, {1.3, 10.95},  // floor gone: an earlier time is no longer held
    };
    for (const Case& c : cases) EXPECT_NEAR(clock.position(at(c.t)), c.expected, 1e-9) << c.t;
}

TEST(TransportClock, RateChangeKeepsAnUnpassedFloor) {
    TransportClock clock(GentleAbsorption::on);
    startPlaying(clock, 1.0);
    clock.update(true, 10.8, 0.5, at(1.0), ExternalSeek::no);  // floor 11.0
    // Another change of rate before the motion passed the floor: the floor stays 11.0.
    clock.update(true, 10.8, 0.25, at(1.1), ExternalSeek::no);
    EXPECT_NEAR(clock.position(at(1.1)), 11.0, 1e-9);
    EXPECT_NEAR(clock.position(at(1.5)), 11.0, 1e-9);   // the new motion reads 10.9
    EXPECT_NEAR(clock.position(at(2.1)), 11.05, 1e-9);  // passed at 1.9
    EXPECT_NEAR(clock.position(at(3.1)), 11.3, 1e-9);
}

TEST(TransportClock, RateChangeAheadOfTheClockMovesAtOnce) {
    TransportClock clock(GentleAbsorption::on);
    startPlaying(clock, 1.0);
    clock.update(true, 11.2, 2.0, at(1.0), ExternalSeek::no);
    EXPECT_NEAR(clock.position(at(1.0)), 11.2, 1e-12);
    EXPECT_NEAR(clock.position(at(1.5)), 12.2, 1e-12);
}

TEST(TransportClock, StopHoldsThePositionAndKeepsTheRate) {
    TransportClock clock(GentleAbsorption::on);
    startPlaying(clock, 0.5);
    clock.update(true, 10.25 + 0.1, 0.5, at(0.5), ExternalSeek::no);  // absorbed: a residual
    clock.stop(20.0, at(1.0), ExternalSeek::no);
    EXPECT_FALSE(clock.isPlaying());
    EXPECT_EQ(clock.currentRate(), 0.5);
    EXPECT_EQ(clock.position(at(1.0)), 20.0);
    EXPECT_EQ(clock.position(at(9.0)), 20.0);

    // Starting again drops any residual and floor.
    clock.update(true, 20.0, 1.0, at(10.0), ExternalSeek::no);
    EXPECT_DOUBLE_EQ(clock.position(at(11.0)), 21.0);
}

TEST(TransportClock, RapidExternalSeeksFormAScrubStream) {
    struct Step {
        double t;
        double media;
        bool playing;  // a seek while stopped goes through stop(), while playing through update()
        bool streak;
    };
    const Step steps[] = {
        {0.0, 5.0, false, false},    // the first seek only records itself
        {0.1, 6.0, false, true},     // 1 s away, 0.1 s later
        {0.4, 7.0, false, false},    // 0.3 s later
        {0.45, 7.03, false, false},  // within 0.05 s of the last distinct position: unchanged
        {0.5, 7.5, false, true},     // 0.1 s after the last distinct seek
        {0.6, 7.52, false, true},    // unchanged
        {0.3, 9.0, false, false},    // earlier than the last distinct seek
        {0.35, 12.0, true, true},    // a start with a seek
        {0.45, 14.0, true, true},    // a snap while playing registers too
        {1.0, 20.0, true, false},   {1.1, 21.0, true, true},
    };
    TransportClock clock(GentleAbsorption::on);
    for (const Step& s : steps) {
        if (s.playing) {
            clock.update(true, s.media, 1.0, at(s.t), ExternalSeek::yes);
        } else {
            clock.stop(s.media, at(s.t), ExternalSeek::yes);
        }
        EXPECT_EQ(clock.isInActiveScrubStream(), s.streak) << s.t << " " << s.media;
    }
    // Reports that are not external seeks never touch the flag.
    clock.stop(30.0, at(1.01), ExternalSeek::no);
    clock.update(true, 40.0, 1.0, at(1.02), ExternalSeek::no);
    clock.update(true, 45.0, 1.0, at(1.03), ExternalSeek::no);
    EXPECT_TRUE(clock.isInActiveScrubStream());
}

TEST(TransportClock, IgnoresNonFiniteReports) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        bool playing;
        double media;
        double rate;
    };
    const Case cases[] = {
        {true, nan, 1.0},  {true, 10.5, nan}, {true, inf, 1.0},  {true, 10.5, -inf},
        {false, nan, 1.0}, {true, -inf, 2.0}, {false, 3.0, inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.playing << " " << c.media << " " << c.rate);
        TransportClock clock(GentleAbsorption::on);
        startPlaying(clock, 1.0);
        clock.update(c.playing, c.media, c.rate, at(0.5), ExternalSeek::yes);
        EXPECT_TRUE(clock.isPlaying());
        EXPECT_EQ(clock.currentRate(), 1.0);
        EXPECT_DOUBLE_EQ(clock.position(at(1.0)), 11.0);
    }
    TransportClock clock(GentleAbsorption::on);
    startPlaying(clock, 1.0);
    clock.stop(nan, at(0.5), ExternalSeek::yes);
    EXPECT_TRUE(clock.isPlaying());
    EXPECT_DOUBLE_EQ(clock.position(at(1.0)), 11.0);
}

TEST(TransportClock, GentleAbsorptionSettingDefaultsToOn) {
    InMemorySettings settings;
    EXPECT_EQ(TransportClock::gentleAbsorptionFrom(settings), GentleAbsorption::on);
    settings.set("transportGentleAbsorption", false);
    EXPECT_EQ(TransportClock::gentleAbsorptionFrom(settings), GentleAbsorption::off);
    settings.set("transportGentleAbsorption", true);
    EXPECT_EQ(TransportClock::gentleAbsorptionFrom(settings), GentleAbsorption::on);
}

// A host whose transport keeps `speed` times real time while it says it plays at rate 1, reporting
// at irregular intervals (20 to 46 ms) with up to 3 ms of delivery delay, located once while
// rolling. Read every millisecond, the clock must never be ahead of the last report carried
// forward at the host's true speed, and never more than one frame behind the host.
TEST(TransportClock, FollowsAHostSlowerOrFasterThanRealTimeWithoutLeadingIt) {
    constexpr double kLocateAt = 3.0;
    constexpr double kMeasuredFrom = 0.6;  // the host's rate is measured by then
    constexpr double kOneFrame = 1.0 / 30.0;
    const double speeds[] = {0.96, 0.98, 1.0, 1.02};
    for (const double speed : speeds) {
        SCOPED_TRACE(testing::Message() << "host at " << speed << " of real time");
        std::mt19937 random(79);
        std::uniform_real_distribution<double> interval(0.020, 0.046);
        std::uniform_real_distribution<double> delivery(0.0, 0.003);
        double hostMedia = 10.0;
        double hostSince = 0.0;
        auto truth = [&](double t) { return hostMedia + speed * (t - hostSince); };

        TransportClock clock(GentleAbsorption::on);
        double lastMedia = truth(0.0);
        double lastAt = 0.0;
        clock.update(true, lastMedia, 1.0, at(0.0), ExternalSeek::no);
        double nextReport = interval(random);
        bool located = false;
        double worstLead = -1.0;
        double worstLag = -1.0;
        for (int ms = 1; ms <= 6000; ++ms) {
            const double t = ms / 1000.0;
            if (!located && t >= kLocateAt) {
                located = true;
                hostMedia = 40.0;
                hostSince = t;
                lastMedia = hostMedia;
                lastAt = t;
                clock.update(true, lastMedia, 1.0, at(t), ExternalSeek::yes);
                nextReport = t + interval(random);
            } else if (nextReport <= t) {
                // Sent at `nextReport` minus the delivery delay, stamped on arrival.
                lastMedia = truth(nextReport - delivery(random));
                lastAt = t;
                clock.update(true, lastMedia, 1.0, at(t), ExternalSeek::no);
                nextReport += interval(random);
            }
            const double read = clock.position(at(t));
            if (t < kMeasuredFrom) continue;
            worstLead = std::max(worstLead, read - (lastMedia + speed * (t - lastAt)));
            worstLag = std::max(worstLag, truth(t) - read);
        }
        EXPECT_LE(worstLead, 0.0005);
        EXPECT_LE(worstLag, kOneFrame);
        EXPECT_NEAR(clock.hostRateRatio(), speed, 0.005);
    }
}

// A host that is measured slow keeps that rate across a locate, starts again from rate 1 after a
// stop, and is never measured outside its bounds.
TEST(TransportClock, TheMeasuredHostRateIsBoundedAndKeptAcrossALocate) {
    struct Case {
        const char* name;
        double speed;
        double expectedRatio;
    };
    const Case cases[] = {
        {"slow host", 0.97, 0.97},
        {"far too slow: bounded", 0.5, TransportClock::kMinHostRatio},
        {"far too fast: bounded", 1.5, TransportClock::kMaxHostRatio},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransportClock clock(GentleAbsorption::on);
        for (int i = 0; i <= 30; ++i) {
            const double t = 0.033 * i;
            clock.update(true, 10.0 + c.speed * t, 1.0, at(t), ExternalSeek::no);
        }
        EXPECT_NEAR(clock.hostRateRatio(), c.expectedRatio, 1e-6);
        clock.update(true, 50.0, 1.0, at(1.0), ExternalSeek::yes);
        EXPECT_NEAR(clock.hostRateRatio(), c.expectedRatio, 1e-6);
        EXPECT_NEAR(clock.position(at(1.1)), 50.0 + 0.1 * c.expectedRatio, 1e-9);
        clock.stop(50.0, at(1.2), ExternalSeek::no);
        EXPECT_EQ(clock.hostRateRatio(), 1.0);
    }
}

class TransportClockLogTest : public testing::Test {
protected:
    void SetUp() override {
        settings_ = std::make_shared<InMemorySettings>();
        settings_->set(kDiagnosticLoggingEnabledKey, true);
        EngineSettings::install(settings_);
        ScrubDiagLog::clear();
    }
    void TearDown() override { EngineSettings::install(std::make_shared<InMemorySettings>()); }

    static std::vector<std::string> lines() {
        std::ifstream in(ScrubDiagLog::path());
        std::vector<std::string> result;
        for (std::string line; std::getline(in, line);) {
            result.push_back(line.size() > 13 ? line.substr(13) : line);  // drop "HH:mm:ss.SSS "
        }
        return result;
    }

    std::shared_ptr<InMemorySettings> settings_;
};

TEST_F(TransportClockLogTest, WritesAbsorbAndSnapLines) {
    TransportClock clock(GentleAbsorption::on);
    startPlaying(clock, 1.0);
    clock.update(true, 10.54, 1.0, at(0.5), ExternalSeek::no);          // anchor 10.54 at 0.5
    clock.update(true, 10.94 + 0.3, 1.0, at(0.9), ExternalSeek::no);    // anchor 11.24 at 0.9
    clock.update(true, 11.34 + 0.03, 1.0, at(1.0), ExternalSeek::yes);  // anchor 11.37 at 1.0
    clock.update(true, 11.47 - 0.1, 1.0, at(1.1), ExternalSeek::no);    // ignored: no line
    const std::vector<std::string> expected = {
        "TransportClock reanchor ABSORBÉ | hostNs=1000500000000 | diff=0.0400 | "
        "predicted=10.5000 | (aucun saut, résorbé en τ=1.50s, pointe 2.7%)",
        "TransportClock reanchor SNAP | hostNs=1000900000000 | diff=0.3000 | predicted=10.9400 | "
        "mediaPosition=11.2400 | isExternalSeek=false",
        "TransportClock reanchor SNAP | hostNs=1001000000000 | diff=0.0300 | predicted=11.3400 | "
        "mediaPosition=11.3700 | isExternalSeek=true",
    };
    EXPECT_EQ(lines(), expected);
}

TEST_F(TransportClockLogTest, WritesNothingWhileLoggingIsOff) {
    settings_->set(kDiagnosticLoggingEnabledKey, false);
    TransportClock clock(GentleAbsorption::on);
    startPlaying(clock, 1.0);
    clock.update(true, 10.54, 1.0, at(0.5), ExternalSeek::no);
    clock.update(true, 12.0, 1.0, at(0.9), ExternalSeek::no);
    EXPECT_TRUE(lines().empty());
}

TEST_F(TransportClockLogTest, WritesStatisticsEvery300Corrections) {
    TransportClock clock(GentleAbsorption::on);
    startPlaying(clock, 1.0);
    double anchorT = 0.0;
    double anchorMedia = 10.0;
    double t = 0.0;
    auto correction = [&](double diff, ExternalSeek seek) {
        t += 0.1;
        const double reported = anchorMedia + (t - anchorT) + diff;
        clock.update(true, reported, 1.0, at(t), seek);
        if (seek == ExternalSeek::yes) {  // a snap moves the anchor
            anchorT = t;
            anchorMedia = reported;
        }
    };
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 200; ++i) correction(0.06, ExternalSeek::yes);
        for (int i = 0; i < 99; ++i) correction(-0.1, ExternalSeek::no);  // ignored steps
        for (int i = 0; i < 5; ++i) correction(0.01, ExternalSeek::no);   // dead band: not counted
        int bias = 0;
        for (const std::string& line : lines()) bias += line.starts_with("TransportClock BIAIS");
        EXPECT_EQ(bias, round) << "299 corrections write no statistics line";
        correction(-0.1, ExternalSeek::no);
    }
    std::vector<std::string> biasLines;
    for (const std::string& line : lines()) {
        if (line.starts_with("TransportClock BIAIS")) biasLines.push_back(line);
    }
    const std::string expected =
        "TransportClock BIAIS | 300 ticks | écart moyen +6.7 ms | arrière ignorés 100 (33%, "
        "moyenne -100.0 ms)";
    // The counters restart from 0 after each line, so the second round reads the same.
    EXPECT_EQ(biasLines, (std::vector<std::string>{expected, expected}));
}

}  // namespace
}  // namespace qv
