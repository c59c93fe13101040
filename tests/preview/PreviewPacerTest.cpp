/*
 * Checks the preview pacer by feeding it made-up times, so nothing here waits on a real display or
 * clock. A test drives refresh callbacks and the draw, hand-over and presentation reports by hand,
 * then reads the decision returned by `vsync`, the learned values, a cadence snapshot or the lines
 * written to the sync log. Refresh times and the summary's `now` are separate arguments, and many
 * tests put them seconds apart on purpose. Counters are mostly read through a summary, which needs
 * an open window, a noted draw and two seconds between flushes, in that order.
 */
#include "engine/preview/PreviewPacer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/base/EngineSettings.h"
#include "tests/preview/PreviewTestSupport.h"

namespace qv {
namespace {

using test::startSyncLog;
using test::syncLinesStartingWith;

// Rounded up from 16,666,666.67 ns, so expected sums carry the rounding: two periods are
// 33,333,334, not 33,333,333.
constexpr uint64_t k60HzPeriodNs = 16'666'667;

// With regularisation off a target follows the refresh time it was given, plus any lead, so a test
// can work out targets without the snapping rules.
PreviewPacingSettings plain() {
    PreviewPacingSettings s;
    s.regularizePresentationClock = false;
    return s;
}

class PacerTest : public ::testing::Test {
protected:
    // Several tests compare the whole set of logged lines or count them exactly, so the log is
    // started before each test body. The tests outside this fixture do not look at the log.
    void SetUp() override { startSyncLog(); }

    // Callbacks `count` times, `periodNs` apart from `startNs`; each fired draw ends at once.
    static int feed(PreviewPacer& pacer, uint64_t startNs, uint64_t periodNs, int count) {
        // Each draw that fires is ended with no hand-over before the next callback, so
        // back-pressure cannot refuse one. The count returned therefore shows the effect of the
        // divisor alone.
        int fired = 0;
        for (int i = 0; i < count; ++i) {
            const auto step = pacer.vsync(startNs + uint64_t(i) * periodNs);
            if (step.fire) {
                ++fired;
                pacer.drawFinished(step.drawId, false);
            }
        }
        return fired;
    }

    // Starts the summary window at `now`, then gives one draw and asks 2 s later.
    CadenceSnapshot summarize(PreviewPacer& pacer, uint64_t& now) {
        // On a fresh pacer this call only opens the window and keeps what was counted earlier, so
        // events reported before `summarize` still show up in its snapshot. On a second use `now`
        // is where the last window ended, so no time has passed and the call returns nothing.
        pacer.flushCadenceStatsIfDue(now, 0);
        // A window without a draw gives no summary, so one is added here. Tests that use this
        // helper must allow for that extra draw.
        pacer.noteDrawn(0);
        // `now` belongs to the caller and moves on, so a second call continues from the window
        // that this one closes.
        now += PreviewPacer::kSummaryIntervalNs;
        auto snapshot = pacer.flushCadenceStatsIfDue(now, 0);
        EXPECT_TRUE(snapshot.has_value());
        // The helper returns a value, so it cannot use ASSERT_TRUE, which needs a void function.
        // An absent snapshot is reported above and replaced by an empty one instead of being
        // dereferenced.
        return snapshot.value_or(CadenceSnapshot{});
    }
};

// ---------------------------------------------------------------------------------------------
// Settings

TEST(PreviewPacingSettingsTest, ReadsKeysWithDefaultsAndClampsTheLead) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, InMemorySettings::Value>> stored;
        PreviewPacingSettings expected;
    };
    // Expected values are in the order regularise, lead, render off main, present at time. A lead
    // is held between 0 and 2, and one above 0 turns present at time on even where the stored key
    // says false. A lead of -1 becomes 0 and so leaves it off.
    const Case cases[] = {
        {"absent keys", {}, {true, 0, true, false}},
        {"switched off",
         {{"regularizePresentationClock", false}, {"previewRenderOffMainThread", false}},
         {false, 0, false, false}},
        {"present at time alone", {{"previewPresentAtTime", true}}, {true, 0, true, true}},
        {"lead 1 forces present at time",
         {{"previewLeadFrames", int64_t(1)}, {"previewPresentAtTime", false}},
         {true, 1, true, true}},
        {"lead 5 is 2", {{"previewLeadFrames", int64_t(5)}}, {true, 2, true, true}},
        {"lead -1 is 0", {{"previewLeadFrames", int64_t(-1)}}, {true, 0, true, false}},
    };
    for (const Case& c : cases) {
        InMemorySettings settings;
        for (const auto& [key, value] : c.stored) settings.set(key, value);
        const auto s = PreviewPacingSettings::read(settings);
        EXPECT_EQ(s.regularizePresentationClock, c.expected.regularizePresentationClock) << c.name;
        EXPECT_EQ(s.presentationLeadFrames, c.expected.presentationLeadFrames) << c.name;
        EXPECT_EQ(s.renderOffMainThread, c.expected.renderOffMainThread) << c.name;
        EXPECT_EQ(s.presentAtTargetTime, c.expected.presentAtTargetTime) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Divisor and period learning

TEST_F(PacerTest, DivisorKeepsAboutSixtyDrawsASecond) {
    struct Case {
        double hz;
        uint64_t divisor;
    };
    // The divisor is 16,666,667 ns over the period, rounded, and at least 1. At 165 Hz the ratio
    // is 2.75, giving 3 and 55 draws a second; at 144 Hz it is 2.4, giving 2 and 72 draws. At 24
    // Hz it is 0.4, which would round to 0 without the lower bound.
    const Case cases[] = {{24, 1}, {30, 1},  {48, 1},  {50, 1},  {59.94, 1}, {60, 1}, {75, 1},
                          {90, 2}, {100, 2}, {120, 2}, {144, 2}, {165, 3},   {240, 4}};
    for (const Case& c : cases) {
        const auto period = uint64_t(std::llround(1e9 / c.hz));
        PreviewPacer pacer("console", plain());
        const int rate = int(std::lround(c.hz));
        // One second of refreshes after the first interval has taught the period.
        feed(pacer, 1'000'000'000, period, 2);
        EXPECT_EQ(pacer.renderDivisor(), c.divisor) << c.hz << " Hz";
        // Starts exactly one period after the last teaching callback, so the join is an ordinary
        // interval and does not disturb the learned period. The tolerance of one draw below covers
        // where the second falls in the divisor's cycle.
        const int fired = feed(pacer, 1'000'000'000 + 2 * period, period, rate);
        EXPECT_NEAR(fired, c.hz / double(c.divisor), 1.0) << c.hz << " Hz";
    }
}

TEST_F(PacerTest, DivisorChangeIsLoggedOnce) {
    PreviewPacer pacer("console", plain());
    // Six callbacks make five intervals that all lead to a divisor of 2, yet only the change from
    // 1 to 2 may write a line.
    feed(pacer, 1'000'000'000, 11'111'111, 6);
    EXPECT_EQ(syncLinesStartingWith("PreviewMTKView[console] écran"),
              std::vector<std::string>{"PreviewMTKView[console] écran 90.0 Hz → rendu 1 image sur "
                                       "2 | avance de présentation : 0 image(s)"});
    // At 60 Hz the divisor stays 1: nothing to say.
    PreviewPacer sixty("popout", plain());
    feed(sixty, 1'000'000'000, k60HzPeriodNs, 6);
    EXPECT_TRUE(syncLinesStartingWith("PreviewMTKView[popout] écran").empty());
}

TEST_F(PacerTest, LongIntervalCountsAJumpWithoutChangingThePeriod) {
    PreviewPacer pacer("console", plain());
    // The summary's clock runs apart from the refresh times, which stay near 1 s here while `now`
    // starts at 10 s.
    uint64_t now = 10'000'000'000;
    feed(pacer, 1'000'000'000, k60HzPeriodNs, 2);
    ASSERT_DOUBLE_EQ(pacer.refreshPeriodNs(), double(k60HzPeriodNs));
    summarize(pacer, now);  // leaves the learning interval behind

    // 60 ms after the last callback that `feed` made. This is too long to teach a period, but it
    // still enters the interval statistics, as a jump and as the window's sole interval.
    pacer.vsync(1'000'000'000 + k60HzPeriodNs + 60'000'000);
    EXPECT_DOUBLE_EQ(pacer.refreshPeriodNs(), double(k60HzPeriodNs));
    const CadenceSnapshot s = summarize(pacer, now);
    EXPECT_EQ(s.outputTimeJumps, 1);
    EXPECT_EQ(s.otDeltaCount, 1);
    EXPECT_DOUBLE_EQ(s.otDeltaMinMs, 60.0);
    EXPECT_DOUBLE_EQ(s.otDeltaMaxMs, 60.0);
    EXPECT_DOUBLE_EQ(s.otDeltaSumMs / double(s.otDeltaCount), 60.0);
}

TEST_F(PacerTest, IntervalsInsideTheWindowRefineThePeriod) {
    PreviewPacer pacer("console", plain());
    pacer.vsync(1'000'000'000);
    pacer.vsync(1'000'000'000 + 16'000'000);
    // The first usable interval is taken whole, as there is nothing to blend it with. Later ones
    // weigh a tenth: 17 ms after 16 ms gives 1.7 + 14.4 = 16.1 ms.
    EXPECT_DOUBLE_EQ(pacer.refreshPeriodNs(), 16'000'000.0);
    pacer.vsync(1'000'000'000 + 16'000'000 + 17'000'000);
    EXPECT_DOUBLE_EQ(pacer.refreshPeriodNs(), 0.1 * 17'000'000 + 0.9 * 16'000'000);
    // 2 ms and less, or 50 ms and more, teach nothing; an earlier output time neither.
    const double learned = pacer.refreshPeriodNs();
    // Both limits are exclusive, so the test lands exactly on them: 2 ms after 1.033 s, then 50 ms
    // after 1.035 s. The third callback goes back in time, where an unsigned difference would be
    // huge if it were taken as an interval.
    pacer.vsync(1'033'000'000 + 2'000'000);
    pacer.vsync(1'035'000'000 + 50'000'000);
    pacer.vsync(1'000'000'000);
    EXPECT_DOUBLE_EQ(pacer.refreshPeriodNs(), learned);
}

// ---------------------------------------------------------------------------------------------
// Targets

TEST(PreviewPacerRulesTest, RegularisedTargetsAdvanceByWholePeriods) {
    struct Case {
        uint64_t measured;
        uint64_t expected;
    };
    // The last target is 1,000,000,000. The distance to the measured time is rounded to whole
    // periods, at least one: 30 ms is 1.8 periods, so two are added, while 10 ms backwards still
    // moves one period on. At 40 ms either way the distance exceeds two periods (33.3 ms) and the
    // measured time is returned as it is.
    const Case cases[] = {
        {1'016'700'000, 1'016'666'667},  // one period
        {1'030'000'000, 1'033'333'334},  // two periods
        {990'000'000, 1'016'666'667},    // never less than one period
        {1'040'000'000, 1'040'000'000},  // more than two periods away: resynchronised
        {960'000'000, 960'000'000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PreviewPacer::regularizedTarget(c.measured, 1'000'000'000, 16'666'667),
                  c.expected)
            << c.measured;
    }
    // A last target of 0 means there is none yet, so the measured time passes through unsnapped.
    EXPECT_EQ(PreviewPacer::regularizedTarget(1'016'700'000, 0, 16'666'667), 1'016'700'000u);
}

TEST(PreviewPacerRulesTest, LeadAndDivisorRules) {
    // The lead is period times divisor times lead frames, cut down to whole nanoseconds:
    // 8,333,333.3 x 2 is 16,666,666.6 and gives 16,666,666. With no period learned yet the result
    // is 0, so targets are not moved.
    EXPECT_EQ(PreviewPacer::leadNs(8'333'333.3, 2, 1), 16'666'666u);
    EXPECT_EQ(PreviewPacer::leadNs(16'666'667, 1, 2), 33'333'334u);
    EXPECT_EQ(PreviewPacer::leadNs(16'666'667, 1, 0), 0u);
    EXPECT_EQ(PreviewPacer::leadNs(0, 1, 2), 0u);
    // 90 Hz: 16,666,667 / 11,111,111 is just above 1.5.
    EXPECT_EQ(PreviewPacer::divisorFor(11'111'111), 2u);
    EXPECT_EQ(PreviewPacer::divisorFor(50'000'000), 1u);
}

TEST_F(PacerTest, JitteredOutputTimesGiveEvenlySpacedTargets) {
    // Relies on the default settings, which have regularisation on; the second pacer gets the same
    // times without it for comparison.
    PreviewPacingSettings regular;
    PreviewPacer snapped("console", regular);
    PreviewPacer raw("popout", plain());
    uint64_t previousSnapped = 0;
    uint64_t previousRaw = 0;
    double widestRawGap = 0;
    // Steady output times teach the period, then they jitter by ±3 ms.
    for (int i = 0; i < 40; ++i) {
        const int64_t jitter = i < 20 ? 0 : i % 2 == 0 ? 3'000'000 : -3'000'000;
        // A negative jitter wraps when cast to unsigned, and the addition wraps back, so the sum
        // is still 3 ms earlier.
        const uint64_t h = 1'000'000'000 + uint64_t(i) * k60HzPeriodNs + uint64_t(jitter);
        const auto a = snapped.vsync(h);
        const auto b = raw.vsync(h);
        snapped.drawFinished(a.drawId, false);
        raw.drawFinished(b.drawId, false);
        // From 21 on, both the current and the previous time are jittered. Raw gaps then alternate
        // between about 10.67 and 22.67 ms, 6 ms off the period, which is why the raw pacer must
        // exceed 5 ms while the snapped one stays within 1 ms.
        if (i >= 21) {
            EXPECT_NEAR(double(a.targetNs - previousSnapped), double(k60HzPeriodNs), 1'000'000) << i;
            widestRawGap = std::max(widestRawGap,
                                    std::fabs(double(b.targetNs - previousRaw) - double(k60HzPeriodNs)));
        }
        previousSnapped = a.targetNs;
        previousRaw = b.targetNs;
    }
    EXPECT_GT(widestRawGap, 5'000'000);
}

TEST_F(PacerTest, LeadMovesTargetsByDrawnFrames) {
    PreviewPacingSettings s = plain();
    s.presentationLeadFrames = 1;
    PreviewPacer pacer("console", s);
    // 120 Hz: N = 2, so one drawn frame is two refreshes.
    feed(pacer, 1'000'000'000, 8'333'333, 3);
    // Continues the series that `feed` left at index 2, so the interval is again one refresh. The
    // expected lead is 8,333,333 x 2 x 1 = 16,666,666 ns.
    const uint64_t h = 1'000'000'000 + 3 * 8'333'333;
    const auto step = pacer.vsync(h);
    ASSERT_TRUE(step.fire);
    EXPECT_NEAR(double(step.targetNs - h), 16'666'666, 1);
}

// ---------------------------------------------------------------------------------------------
// Presentation feedback and prediction

TEST_F(PacerTest, PresentationFeedbackLearnsTheIntervalAndCountsLateFrames) {
    struct Case {
        const char* name;
        std::vector<uint64_t> presented;
        double period;
        int64_t late;
        double lateMaxMs;
    };
    const uint64_t t0 = 1'000'000'000;
    // The period starts at 16,666,667 ns and, unlike the refresh period, the first interval is
    // already blended in: 30 ms gives 3,000,000 + 15,000,000.3. Intervals teach only strictly
    // between 4 and 40 ms, but lateness is judged apart from that, so 40 ms counts as late without
    // changing the period. A time before the last one is neither late nor learned from.
    const Case cases[] = {
        {"first only sets the reference", {t0}, 16'666'667, 0, 0},
        {"4 ms exactly teaches nothing", {t0, t0 + 4'000'000}, 16'666'667, 0, 0},
        {"40 ms exactly teaches nothing and is late", {t0, t0 + 40'000'000}, 16'666'667, 1, 40},
        {"30 ms", {t0, t0 + 30'000'000}, 18'000'000.3, 1, 30},
        {"on time",
         {t0, t0 + 16'000'000, t0 + 33'000'000},
         0.1 * 17e6 + 0.9 * (0.1 * 16e6 + 0.9 * 16'666'667),
         0,
         0},
        {"earlier time is only a new reference", {t0, t0 - 5'000'000}, 16'666'667, 0, 0},
    };
    for (const Case& c : cases) {
        PreviewPacer pacer("console", plain());
        for (uint64_t p : c.presented) pacer.notePresentedHandler(p);
        EXPECT_NEAR(pacer.displayPeriodNs(), c.period, 1e-6) << c.name;
        uint64_t now = 100'000'000'000;
        const CadenceSnapshot s = summarize(pacer, now);
        // Every presentation counts, including the first and one that goes back in time, whether
        // or not it taught an interval.
        EXPECT_EQ(s.presentedCount, int64_t(c.presented.size())) << c.name;
        EXPECT_EQ(s.presentedGaps, c.late) << c.name;
        EXPECT_DOUBLE_EQ(s.presentedGapMaxMs, c.lateMaxMs) << c.name;
    }
}

TEST_F(PacerTest, HandlerCallsWithoutATimeCountAsNeverShown) {
    PreviewPacer pacer("console", plain());
    // A time of 0 is a handler call for a frame that did not reach the screen. It adds to the
    // handler calls but not to the presentations.
    pacer.notePresentedHandler(0);
    pacer.notePresentedHandler(2'000'000'000);
    uint64_t now = 100'000'000'000;
    const CadenceSnapshot s = summarize(pacer, now);
    EXPECT_EQ(s.handlerCalls, 2);
    EXPECT_EQ(s.neverShown, 1);
    EXPECT_EQ(s.presentedCount, 1);
}

TEST_F(PacerTest, PredictionIsTheFirstPresentationSlotAfterNow) {
    struct Case {
        const char* name;
        uint64_t lastPresented;  // 0: no feedback yet
        uint64_t now;
        uint64_t expected;
    };
    // Slots lie one display period apart from the last presentation, and the answer is strictly
    // after `now`: at 1.020 s the slot at 1.0167 s has passed, so 1.0333 s is next. If `now` is
    // before the last presentation, or there has been none, the answer is simply `now` plus one
    // period.
    const Case cases[] = {
        {"one slot passed", 1'000'000'000, 1'020'000'000, 1'033'333'334},
        {"now at the last presentation", 1'000'000'000, 1'000'000'000, 1'016'666'667},
        {"now before the last presentation", 1'000'000'000, 990'000'000, 1'006'666'667},
        {"no feedback", 0, 5'000'000'000, 5'016'666'667},
    };
    for (const Case& c : cases) {
        PreviewPacer pacer("console", plain());
        if (c.lastPresented) pacer.notePresented(c.lastPresented);
        EXPECT_EQ(pacer.predictedPresentationNs(c.now), c.expected) << c.name;
    }
}

// Pictures handed over reach the screen some time after their targets; the draws pick their
// pictures for the median of the last delays, once there are enough of them.
TEST_F(PacerTest, ScreenLatencyIsTheMedianOfTheLastDelays) {
    constexpr int64_t ms = 1'000'000;
    struct Case {
        const char* name;
        std::vector<int64_t> delays;  // presented less the target; a value under -1 s: no hand-over
        uint64_t expected;
    };
    // Of these 23 delays the last fifteen are seven of 20 ms and eight of 40 ms, so the middle one
    // is 40 ms. A median over all of them would give 20 ms.
    std::vector<int64_t> twentyThenForty(15, 20 * ms);
    twentyThenForty.insert(twentyThenForty.end(), 8, 40 * ms);
    // Five delays are needed before the result leaves 0. In the stall case the sorted delays are
    // 29, 30, 30, 31 and the capped 100 ms, so the median stays 30 ms, where a mean would be
    // pulled up. In the case without hand-overs only the final presentation yields a delay, which
    // is too few.
    const Case cases[] = {
        {"four delays are not enough", {30 * ms, 30 * ms, 30 * ms, 30 * ms}, 0},
        {"five are", {30 * ms, 30 * ms, 30 * ms, 30 * ms, 30 * ms}, 30 * ms},
        {"a stall moves the median by one place",
         {30 * ms, 31 * ms, 29 * ms, 30 * ms, 900 * ms},
         30 * ms},
        {"a stall counts as at most 100 ms",
         {900 * ms, 900 * ms, 900 * ms, 900 * ms, 900 * ms},
         100 * ms},
        {"shown before their targets: nothing added",
         {-5 * ms, -5 * ms, -5 * ms, -5 * ms, -5 * ms},
         0},
        {"presentations without a hand-over measure nothing",
         {-2'000 * ms, -2'000 * ms, -2'000 * ms, -2'000 * ms, -2'000 * ms, 30 * ms},
         0},
        {"only the last fifteen count", twentyThenForty, 40 * ms},
    };
    for (const Case& c : cases) {
        PreviewPacer pacer("console", plain());
        uint64_t target = 10'000'000'000;
        uint64_t drawId = 0;
        for (int64_t delay : c.delays) {
            target += 40 * uint64_t(ms);
            if (delay > -1'000 * ms) {
                // A delay needs all three steps in this order: the hand-over ties the target to a
                // draw id, the take makes that draw the one on screen, and the presentation gives
                // the time to compare.
                pacer.noteHandedOver(++drawId, target);
                pacer.frameTaken(drawId);
            }
            pacer.notePresented(delay > -1'000 * ms ? uint64_t(int64_t(target) + delay) : target);
        }
        EXPECT_EQ(pacer.screenLatencyNs(), c.expected) << c.name;
    }
}

// A presentation shows the frame that the screen side took last: a frame handed over after it
// and not yet taken is not in that picture.
TEST_F(PacerTest, APresentationMeasuresTheFrameTakenLast) {
    PreviewPacer pacer("console", plain());
    uint64_t target = 10'000'000'000;
    for (uint64_t id = 1; id <= 5; ++id) {
        pacer.noteHandedOver(2 * id, target);
        pacer.frameTaken(2 * id);
        // Handed over later but not taken before the presentation. Measuring against this newest
        // frame would give 25 - 16.67 = 8.33 ms instead of 25 ms. Five rounds are run because
        // fewer delays would leave the latency at 0.
        pacer.noteHandedOver(2 * id + 1, target + 16'666'667);
        pacer.notePresented(target + 25'000'000);
        target += 40'000'000;
    }
    EXPECT_EQ(pacer.screenLatencyNs(), 25'000'000u);
}

// ---------------------------------------------------------------------------------------------
// Back-pressure

TEST_F(PacerTest, AtMostOneDrawIsPending) {
    // Events after one fired draw; `true` when the next refresh may fire again.
    enum Event { finished, finishedHandedOver, taken, staleTaken, cleared };
    struct Case {
        const char* name;
        std::vector<Event> events;
        bool firesAgain;
    };
    // A draw stays pending until it has ended and, if it handed a frame over, until that frame was
    // taken. The two can arrive in either order, as the screen side may take a frame before the
    // draw reports its end, so an early take must be remembered. A take on its own does not free a
    // draw that is still running, and a take with an older id frees nothing.
    const Case cases[] = {
        {"still running", {}, false},
        {"finished", {finished}, true},
        {"handed over, not taken", {finishedHandedOver}, false},
        {"handed over and taken", {finishedHandedOver, taken}, true},
        {"taken before the draw ended", {taken, finishedHandedOver}, true},
        {"taken while still running", {taken}, false},
        {"a take of an older draw", {finishedHandedOver, staleTaken}, false},
        {"source stopped", {cleared}, true},
    };
    for (const Case& c : cases) {
        PreviewPacer pacer("console", plain());
        const auto first = pacer.vsync(1'000'000'000);
        ASSERT_TRUE(first.fire) << c.name;
        for (Event e : c.events) {
            switch (e) {
                case finished:
                    pacer.drawFinished(first.drawId, false);
                    break;
                case finishedHandedOver:
                    pacer.drawFinished(first.drawId, true);
                    break;
                case taken:
                    pacer.frameTaken(first.drawId);
                    break;
                case staleTaken:
                    pacer.frameTaken(first.drawId - 1);
                    break;
                case cleared:
                    pacer.clearPending();
                    break;
            }
        }
        // One 60 Hz interval gives a divisor of 1, so only the pending draw can keep this refresh
        // from firing.
        const auto next = pacer.vsync(1'000'000'000 + k60HzPeriodNs);
        EXPECT_EQ(next.fire, c.firesAgain) << c.name;
        // True in both outcomes: either the first draw still holds the slot, or the refresh has
        // just fired a new one.
        EXPECT_EQ(pacer.drawPending(), true) << c.name;
        uint64_t now = 100'000'000'000;
        const CadenceSnapshot s = summarize(pacer, now);
        EXPECT_EQ(s.skipPending, c.firesAgain ? 0 : 1) << c.name;
        // A refused refresh is counted too, so the total is 2 whichever way the case goes.
        EXPECT_EQ(s.vsyncs, 2) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Summary

TEST_F(PacerTest, SummaryLineCarriesEveryCounter) {
    PreviewPacer pacer("console", plain());
    // Opens the window at 1 s. The second argument is merely printed, as `lien=`, and the later
    // flush passes it again.
    pacer.flushCadenceStatsIfDue(1'000'000'000, 2);
    const auto first = pacer.vsync(5'000'000'000);
    pacer.vsync(5'000'000'000 + k60HzPeriodNs);  // dropped: the first draw still runs
    pacer.noteDispatch(1'000'000);
    pacer.noteDrawableAcquired(500'000);
    pacer.noteDrawn(2'000'000);
    pacer.noteDrawTime(3'000'000);
    pacer.drawFinished(first.drawId, false);
    pacer.notePresentedHandler(0);
    // The two pairs give delays of 10 and 27.5 ms, hence the mean of 18.75 and maximum of 27.50 in
    // the line. Two delays are fewer than the five needed, so the correction stays 0.00. The
    // presentations are 30 ms apart, which makes the second one late.
    pacer.noteHandedOver(7, 5'990'000'000);
    pacer.frameTaken(7);
    pacer.notePresentedHandler(6'000'000'000);
    pacer.noteHandedOver(8, 6'002'500'000);
    pacer.frameTaken(8);
    pacer.notePresentedHandler(6'030'000'000);
    pacer.setLastSeenWindowDisplay(1);

    // One nanosecond short of two seconds. The refusal must leave the counters and the window's
    // start alone, since the next call reports 2.5 s and all the events above.
    EXPECT_FALSE(pacer.flushCadenceStatsIfDue(2'999'999'999, 2).has_value());
    const auto s = pacer.flushCadenceStatsIfDue(3'500'000'000, 2);
    ASSERT_TRUE(s.has_value());
    // The text is compared in full, so any change to wording, order or rounding in the summary has
    // to be made here as well. The draw rate is one draw over 2.5 s, 0.4 a second.
    const std::string expected =
        "CADENCE[console] 2.5s | ecran 60.0Hz div=1 lien=2 fen=1 | vsyncs=2 dessines=1 (0.4/s) "
        "| sautes: pending=1 divisor=0 | INSTANT_PREDIT ms: min=16.67 moy=16.67 max=16.67 "
        "(sauts=0) | handler=3 JAMAIS_AFFICHEES=1 | presentes=2 dont RETARDES=1 (max 30.0ms) "
        "| dispatch moy=1.00 max=1.00 | drawable moy=0.50 max=0.50 | provider moy=2.00 max=2.00 "
        "| draw moy=3.00 max=3.00 | ECRAN_APRES_CIBLE ms: moy=18.75 max=27.50 correction=0.00";
    EXPECT_EQ(s->line, expected);
    EXPECT_EQ(syncLinesStartingWith("CADENCE["), std::vector<std::string>{expected});

    // The counters start again; without any interval the minimum reads 0.00.
    pacer.noteDrawn(0);
    // The new window starts at the last summary, 3.5 s, so this is exactly 2.0 s. The learned
    // refresh rate, the divisor and the window's display are state, not counters, and carry over
    // into the second line.
    const auto next = pacer.flushCadenceStatsIfDue(5'500'000'000, 0);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->line,
              "CADENCE[console] 2.0s | ecran 60.0Hz div=1 lien=0 fen=1 | vsyncs=0 dessines=1 "
              "(0.5/s) | sautes: pending=0 divisor=0 | INSTANT_PREDIT ms: min=0.00 moy=0.00 "
              "max=0.00 (sauts=0) | handler=0 JAMAIS_AFFICHEES=0 | presentes=0 dont RETARDES=0 "
              "(max 0.0ms) | dispatch moy=0.00 max=0.00 | drawable moy=0.00 max=0.00 | provider "
              "moy=0.00 max=0.00 | draw moy=0.00 max=0.00 | ECRAN_APRES_CIBLE ms: moy=0.00 "
              "max=0.00 correction=0.00");
}

TEST_F(PacerTest, NoSummaryBeforeTwoSecondsOrWithoutDraws) {
    PreviewPacer pacer("console", plain());
    // The first call only starts the window, draws or not.
    pacer.noteDrawn(0);
    EXPECT_FALSE(pacer.flushCadenceStatsIfDue(1'000'000'000, 0).has_value());
    EXPECT_FALSE(pacer.flushCadenceStatsIfDue(2'999'999'999, 0).has_value());
    // Exactly two seconds is enough, and the draw noted before the window opened is the one that
    // lets this summary out.
    EXPECT_TRUE(pacer.flushCadenceStatsIfDue(3'000'000'000, 0).has_value());
    // A window without draws writes nothing, however long.
    feed(pacer, 4'000'000'000, k60HzPeriodNs, 10);
    EXPECT_FALSE(pacer.flushCadenceStatsIfDue(9'000'000'000, 0).has_value());
    pacer.noteDrawn(0);
    // Just 1 ns after the refused call, so a summary here shows that the refusal did not restart
    // the window. The ten refreshes counted before it are still there too.
    const auto s = pacer.flushCadenceStatsIfDue(9'000'000'001, 0);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->vsyncs, 10);
    EXPECT_EQ(syncLinesStartingWith("CADENCE[").size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Retarget

TEST_F(PacerTest, RetargetLearnsTheCadenceAgain) {
    PreviewPacer pacer("console", plain());
    // 16,666,667 / 4,166,667 is a hair under 4, so the divisor depends on rounding; cutting the
    // fraction off would give 3.
    feed(pacer, 1'000'000'000, 4'166'667, 3);
    ASSERT_EQ(pacer.renderDivisor(), 4u);
    pacer.retarget();
    EXPECT_EQ(pacer.renderDivisor(), 1u);
    // A period of 0 means not learned, which puts the divisor back to 1 until two new callbacks
    // have arrived.
    EXPECT_EQ(pacer.refreshPeriodNs(), 0.0);
    EXPECT_EQ(syncLinesStartingWith("PreviewMTKView[console] changement d'écran").size(), 1u);

    // The first callback after it has no interval; the second teaches the period again.
    const uint64_t t = 2'000'000'000;
    pacer.vsync(t);
    EXPECT_EQ(pacer.renderDivisor(), 1u);
    pacer.vsync(t + 4'166'667);
    EXPECT_EQ(pacer.renderDivisor(), 4u);
    // The rate is the same as before the retarget, yet the line appears a second time, because the
    // divisor went back to 1 and then changed to 4 again.
    EXPECT_EQ(syncLinesStartingWith("PreviewMTKView[console] écran 240.0 Hz").size(), 2u);

    // Back to 60 Hz: N stays 1, no divisor line.
    pacer.retarget();
    feed(pacer, 3'000'000'000, k60HzPeriodNs, 3);
    EXPECT_EQ(pacer.renderDivisor(), 1u);
    // This prefix also covers lines for other rates, so an unchanged count shows that 60 Hz wrote
    // none. The retarget lines begin differently and are not counted.
    EXPECT_EQ(syncLinesStartingWith("PreviewMTKView[console] écran").size(), 2u);
}

}  // namespace
}  // namespace qv
