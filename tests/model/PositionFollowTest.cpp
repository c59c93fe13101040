// Position following on virtual time: what reaches the reel router, the card and the logs.

#include <gtest/gtest.h>

#include <random>

#include "engine/TransportClock.h"
#include "tests/model/FollowFixture.h"

namespace qv::test {
namespace {

using Midi = Report::Midi;

// The duration is 0.0 because virtual time stands still while a report is handled. This string
// must stay above kScenarios: objects in one source file are initialised in order, and the table
// copies it.
const std::string kFreeze = "GEL au stop : file carte figée + relais aperçu en 0.0 ms";

// One row of the table: the reports to send and everything they must cause. The lists are compared
// whole and in order, so an extra call or line fails a row just as a missing one does.
struct Scenario {
    const char* name;
    std::optional<double> routerPosition;  // no reel router when empty
    std::vector<Report> reports;
    std::vector<std::string> router;
    std::vector<std::string> card;
    // The logs without the lines that other tests check on their own.
    std::vector<std::string> scrub;
    // In ASecondStopWithinASecondPurgesNothing the rest line measures from the first stop: 10.1 to
    // 10.2 is 100 ms over the 500 + 100 ms in between, or 0.17x.
    std::vector<std::string> sync;
    // A held play does not count as playing. AStoppedReportDropsTheHeldPlay ends on a play that is
    // held again: its 250 ms run from the first stop (100 + 50 + 100), so the stopped report in
    // between cancels the hold without restarting the time.
    bool playingAtEnd;
};

// Each report's first number is the delay in ms since the previous one. In
// PlayJustAfterAStopIsHeldUntilThePositionMoves the play 200 ms after the stop repeats 10.1 and is
// held, 10.12 is still too small an advance, and 10.2 releases it, so the router hears nothing in
// between. In TwoStepsBackInARowRewindWithAFallingPositionAtRateZero the first step, to 9.8, is
// taken as a locate and the second, to 9.6, as a rewind at rate 0. The following 9.7 is passed on
// as 9.6, because a rewind may not climb, and 700 ms later 9.8 plays normally.
const Scenario kScenarios[] = {
    {"StopPausesWhereTheSessionClockStandsAndFreezesTheCard",
     12.0,
     {{0, 10.0, P}, {100, 10.1, P}, {100, 10.2, S}},
     {"updateFromProTools playing 10.0 rate 1.0", "updateFromProTools playing 10.1 rate 1.0",
      "pause 12.0", "discardQueuedPreviewOutput"},
     {"resumeIfFrozen", "freezeForStop"},
     {kFreeze},
     {},
     false},
    {"PlayJustAfterAStopIsHeldUntilThePositionMoves",
     10.1,
     {{0, 10.0, P}, {100, 10.1, S}, {200, 10.1, P}, {50, 10.12, P}, {50, 10.2, P}},
     {"updateFromProTools playing 10.0 rate 1.0", "pause 10.1", "discardQueuedPreviewOutput",
      "updateFromProTools playing 10.2 rate 1.0"},
     {"resumeIfFrozen", "freezeForStop", "resumeIfFrozen"},
     {kFreeze, "PLAY en quarantaine : suit un stop de 200 ms, ni MTC ni avance pour le corroborer",
      "PLAY confirmé (position en marche)"},
     {},
     true},
    {"PlayJustAfterAStopIsConfirmedByResumedMtc",
     10.1,
     {{0, 10.0, P}, {100, 10.1, S}, {200, 10.1, P, 1.0, 0, false, Midi::mtc}},
     {"updateFromProTools playing 10.0 rate 1.0", "pause 10.1", "discardQueuedPreviewOutput",
      "updateFromProTools playing 10.1 rate 1.0"},
     {"resumeIfFrozen", "freezeForStop", "resumeIfFrozen"},
     {kFreeze, "PLAY confirmé (MTC repris)"},
     {},
     true},
    {"PlayHalfASecondAfterAStopIsNotHeld",
     10.1,
     {{0, 10.0, P}, {100, 10.1, S}, {500, 10.1, P}},
     {"updateFromProTools playing 10.0 rate 1.0", "pause 10.1", "discardQueuedPreviewOutput",
      "updateFromProTools playing 10.1 rate 1.0"},
     {"resumeIfFrozen", "freezeForStop", "resumeIfFrozen"},
     {kFreeze},
     {},
     true},
    {"AStoppedReportDropsTheHeldPlay",
     10.1,
     {{0, 10.0, P}, {100, 10.1, S}, {100, 10.1, P}, {50, 10.1, S}, {100, 10.1, P}},
     {"updateFromProTools playing 10.0 rate 1.0", "pause 10.1", "discardQueuedPreviewOutput"},
     {"resumeIfFrozen", "freezeForStop"},
     {kFreeze, "PLAY en quarantaine : suit un stop de 100 ms, ni MTC ni avance pour le corroborer",
      "PLAY en quarantaine : suit un stop de 250 ms, ni MTC ni avance pour le corroborer"},
     {},
     false},
    {"ASecondStopWithinASecondPurgesNothing",
     10.1,
     {{0, 10.0, P}, {100, 10.1, S}, {500, 10.1, P}, {100, 10.2, S}},
     {"updateFromProTools playing 10.0 rate 1.0", "pause 10.1", "discardQueuedPreviewOutput",
      "updateFromProTools playing 10.1 rate 1.0", "pause 10.1"},
     {"resumeIfFrozen", "freezeForStop", "resumeIfFrozen"},
     {kFreeze, "PURGE au stop sautée : battement du transitoire d'arrêt (dernière il y a 600 ms)"},
     {"TICK ARRÊT : avance +100 ms en 600 ms (0.17x) | time=10.200"},
     false},
    {"StopDuringAnMmcLocateGesturePausesButNeitherPurgesNorFreezes",
     10.1,
     {{0, 10.0, P}, {100, 10.1, S, 1.0, 0, false, Midi::locate}},
     {"updateFromProTools playing 10.0 rate 1.0", "pause 10.1"},
     {"resumeIfFrozen"},
     {"PURGE au stop sautée : geste de transport en cours"},
     {},
     false},
    {"WithoutAReelRouterAStopFreezesNothingAndThePlayAfterItIsNotHeld",
     std::nullopt,
     {{0, 10.0, P}, {100, 10.1, S}, {100, 10.1, P}},
     {},
     {"resumeIfFrozen", "resumeIfFrozen"},
     {},
     {},
     true},
    {"ALocateDuringPlayIsOneExternalSeek",
     10.0,
     {{0, 10.0, P}, {100, 10.1, P}, {100, 9.8, P}, {100, 9.9, P}},
     {"updateFromProTools playing 10.0 rate 1.0", "updateFromProTools playing 10.1 rate 1.0",
      "updateFromProTools playing 9.8 rate 1.0 external",
      "updateFromProTools playing 9.9 rate 1.0"},
     {"resumeIfFrozen"},
     {"  recul de départ : -300 ms à +200 ms du play | rate=1.00 | atterrissage=non"},
     {"LOCATE EN LECTURE : 10.100 → 9.800 (-300 ms) — ré-ancrage immédiat, pas un rembobinage"},
     true},
    {"TwoStepsBackInARowRewindWithAFallingPositionAtRateZero",
     10.0,
     {{0, 10.0, P}, {100, 9.8, P}, {100, 9.6, P}, {100, 9.7, P}, {700, 9.8, P}},
     {"updateFromProTools playing 10.0 rate 1.0",
      "updateFromProTools playing 9.8 rate 1.0 external", "updateFromProTools playing 9.6 rate 0.0",
      "updateFromProTools playing 9.6 rate 0.0", "updateFromProTools playing 9.8 rate 1.0"},
     {"resumeIfFrozen"},
     {"  recul de départ : -200 ms à +100 ms du play | rate=1.00 | atterrissage=non",
      "  recul de départ : -200 ms à +200 ms du play | rate=0.00 | atterrissage=non"},
     {"LOCATE EN LECTURE : 10.000 → 9.800 (-200 ms) — ré-ancrage immédiat, pas un rembobinage"},
     true},
    {"ALoopReturnIsAnExternalSeekWatchedForFortyReports",
     10.0,
     {{0, 12.0, P, 1.0, 0, true},
      {100, 12.1, P, 1.0, 0, true},
      {100, 10.1, P, 1.0, 0, true},
      {100, 10.2, P, 1.0, 0, true}},
     {"updateFromProTools playing 12.0 rate 1.0", "updateFromProTools playing 12.1 rate 1.0",
      "updateFromProTools playing 10.1 rate 1.0 external",
      "updateFromProTools playing 10.2 rate 1.0"},
     {"resumeIfFrozen"},
     {"  recul de départ : -2000 ms à +200 ms du play | rate=1.00 | atterrissage=non"},
     {"BOUCLE ARMÉE : saut arrière en lecture 12.100 → 10.100 (-2000 ms) | horloge=10.000",
      "BOUCLE[1] entrée : time=10.100 playing=oui rate=1.00 | horloge=10.000",
      "RETOUR DE BOUCLE annoncé par l'hôte : 12.100 → 10.100 (-2000 ms)",
      "BOUCLE[1] remis au routeur : 10.100 (entrée 10.100, écart +0 ms) | rate=1.000 | "
      "rewinding=non | reconstruction=non",
      "BOUCLE[2] entrée : time=10.200 playing=oui rate=1.00 | horloge=10.000",
      "BOUCLE[2] remis au routeur : 10.200 (entrée 10.200, écart +0 ms) | rate=1.000 | "
      "rewinding=non | reconstruction=non"},
     true},
    {"ANegativeWindHintRewindsAtOnce",
     10.0,
     {{0, 10.0, P}, {100, 10.1, P, 1.0, -1}, {100, 10.2, P, 1.0, 0}, {700, 10.8, P}},
     {"updateFromProTools playing 10.0 rate 1.0", "updateFromProTools playing 10.1 rate 0.0",
      "updateFromProTools playing 10.1 rate 0.0", "updateFromProTools playing 10.8 rate 1.0"},
     {"resumeIfFrozen"},
     {"WIND HINT reçu du plugin | wind=-1 | time=10.1"},
     {},
     true},
    {"AResumeJustBeforeTheFrozenPositionStartsFromIt",
     10.1,
     {{0, 10.0, P}, {100, 10.1, S}, {500, 10.0, P}},
     {"updateFromProTools playing 10.0 rate 1.0", "pause 10.1", "discardQueuedPreviewOutput",
      "updateFromProTools playing 10.1 rate 1.0"},
     {"resumeIfFrozen", "freezeForStop", "resumeIfFrozen"},
     {kFreeze},
     {},
     true},
    {"FarReportsJustAfterAnMmcBurstAreDropped",
     10.0,
     {{0, 10.0, P}, {100, 12.0, P, 1.0, 0, false, Midi::burst}, {100, 12.1, P}, {700, 12.8, P}},
     {"updateFromProTools playing 10.0 rate 1.0", "updateFromProTools playing 12.8 rate 1.0"},
     {"resumeIfFrozen"},
     {},
     {},
     true},
    {"NearReportsJustAfterAnMmcBurstAreFollowed",
     10.0,
     {{0, 10.0, P}, {100, 10.1, P, 1.0, 0, false, Midi::burst}, {100, 10.2, P}},
     {"updateFromProTools playing 10.0 rate 1.0", "updateFromProTools playing 10.1 rate 1.0",
      "updateFromProTools playing 10.2 rate 1.0"},
     {"resumeIfFrozen"},
     {},
     {},
     true},
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// Scenario. Without it a failing row would be printed as raw bytes.
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

// GoogleTest builds a new fixture object for each row, so no row inherits a stop, a hold or a
// rewind from the one before.
class PositionScenario : public FollowFixture, public ::testing::WithParamInterface<Scenario> {};

TEST_P(PositionScenario, RouterCardAndLogs) {
    const Scenario& s = GetParam();
    // The router has to exist before the first report. The position given here is where its
    // session clock stands, which is why the first row expects a pause at 12.0 although the stop
    // reports 10.2.
    if (s.routerPosition) addRouter(*s.routerPosition);
    // Delays accumulate across the list. In FarReportsJustAfterAnMmcBurstAreDropped the reports at
    // 12.0 and 12.1 are swallowed, while 12.8, 800 ms after the burst, gets through.
    sendAll(s.reports);

    // A row without a router has no call list to compare; the card, the logs and the final state
    // are still checked.
    if (router) {
        EXPECT_EQ(routerCalls(), s.router);
    }
    EXPECT_EQ(card->calls, s.card);
    // The fallback clock logs its own corrections.
    EXPECT_EQ(scrubLines({"TICK BRUT", "IPC →", "TransportClock"}), s.scrub);
    EXPECT_EQ(syncLines({"isPlaying ", "playing tick", "DÉRIVE"}), s.sync);
    EXPECT_EQ(model->isPlaying(), s.playingAtEnd);
}

// The row name becomes the last part of the test name, so names must be unique and made of
// characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Follow, PositionScenario, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FollowFixture, ReportsHandTheReceiveTimeToTheRouterAndTheReportedValuesToTheFallbackClock) {
    addRouter(0);
    clock.advance(50 * kNsPerMs);
    // The receive time is 7 ms before now, so the two stamps can be told apart: a fallback clock
    // started from the receive time would read 4.007 below instead of 4.0.
    const int64_t receivedAt = clock.nowNs() - 7 * kNsPerMs;
    model->updateFromPlugin(4.0, true, 0.0, 1.0, 0, false, receivedAt);
    // Read through router->calls(), which keeps the receive time; the expectations on
    // routerCalls() elsewhere carry none.
    EXPECT_EQ(router->calls(), (std::vector<std::string>{"updateFromProTools playing 4.0 rate "
                                                         "1.0 at " +
                                                         std::to_string(receivedAt)}));
    // The fallback clock is stamped with the current host time, not the receive time.
    EXPECT_TRUE(model->fallbackClock().isPlaying());
    EXPECT_DOUBLE_EQ(model->fallbackClock().position(uint64_t(clock.nowNs())), 4.0);
    EXPECT_TRUE(model->pluginConnected());
}

TEST_F(FollowFixture, HeldAndGatedReportsLeaveTheFallbackClockAlone) {
    addRouter(10.1);
    sendAll({{0, 10.0, P}, {100, 10.1, S}});
    // This play comes 100 ms after the stop. Even a jump of almost 10 s does not confirm it on its
    // first report, so the fallback clock stays stopped at 10.1.
    send({100, 20.0, P});  // held in quarantine
    EXPECT_FALSE(model->fallbackClock().isPlaying());
    EXPECT_DOUBLE_EQ(model->fallbackClock().position(uint64_t(clock.nowNs())), 10.1);
}

TEST_F(FollowFixture, TheEditOriginFollowsTheReports) {
    // Called directly, since this test needs to choose the origin, including a missing one. No
    // origin and an origin of 0 are different inputs: the first keeps the last value, the second
    // replaces it.
    model->updateFromPlugin(1.0, false, 3600.0, 1.0, 0, false, clock.nowNs());
    EXPECT_DOUBLE_EQ(model->editOriginSeconds(), 3600.0);
    // A report whose origin the link refused keeps the last one, without a change signal.
    int changes = 0;
    QObject::connect(model.get(), &WaveformViewModel::editOriginSecondsChanged,
                     [&changes](double) { ++changes; });
    model->updateFromPlugin(1.04, false, std::nullopt, 1.0, 0, false, clock.nowNs());
    EXPECT_DOUBLE_EQ(model->editOriginSeconds(), 3600.0);
    // Checked before the next report, which does change the origin.
    EXPECT_EQ(changes, 0);
    // A host without an origin sends none: 0.
    model->updateFromPlugin(1.08, false, 0.0, 1.0, 0, false, clock.nowNs());
    EXPECT_DOUBLE_EQ(model->editOriginSeconds(), 0.0);
}

TEST_F(FollowFixture, DuringABatchLearnReportsOnlyRestoreContact) {
    addRouter(10.0);
    WaveformViewModelTestAccess::setBatchLearn(*model, WaveformViewModel::BatchLearn{{}, 1, 3});
    // Contact must be absent here, or the check after the reports would not show that they
    // restored it.
    ASSERT_FALSE(model->pluginConnected());
    sendAll({{0, 10.0, P}, {100, 10.1, P}});
    EXPECT_TRUE(model->pluginConnected());
    EXPECT_FALSE(model->isPlaying());
    EXPECT_TRUE(router->calls().empty());
    EXPECT_TRUE(card->calls.empty());
    EXPECT_FALSE(model->fallbackClock().isPlaying());

    WaveformViewModelTestAccess::setBatchLearn(*model, std::nullopt);
    // The first report after the learn acts as the start of play. Those sent during it are not
    // replayed, so the router sees 10.2 alone.
    send({100, 10.2, P});
    EXPECT_TRUE(model->isPlaying());
    EXPECT_EQ(routerCalls(),
              (std::vector<std::string>{"updateFromProTools playing 10.2 rate 1.0"}));
}

TEST_F(FollowFixture, WhileThePluginScansReportsKeepTheTransportButMoveNothing) {
    addRouter(10.0);
    model->updatePluginState("scanning");
    // The state message alone is enough to establish contact; no position report has arrived yet.
    EXPECT_TRUE(model->pluginConnected());
    sendAll({{0, 10.0, P}, {100, 10.1, P}});
    // Unlike during a batch learn, the playing state is tracked here, although neither the router
    // nor the fallback clock is touched.
    EXPECT_TRUE(model->isPlaying());
    EXPECT_TRUE(router->calls().empty());
    EXPECT_FALSE(model->fallbackClock().isPlaying());

    model->updatePluginState("idle");
    // The model already counts as playing, so following has to pick up from an ordinary report,
    // with no new start of play to trigger it.
    send({100, 10.2, P});
    EXPECT_EQ(routerCalls(),
              (std::vector<std::string>{"updateFromProTools playing 10.2 rate 1.0"}));
    EXPECT_TRUE(model->fallbackClock().isPlaying());
}

TEST_F(FollowFixture, AStuckPositionIsReconstructedFromThePlayAnchorUntilItAdvances) {
    addRouter(10.0);
    std::vector<bool> stalledSignals;
    QObject::connect(model.get(), &WaveformViewModel::pluginPositionStalledChanged,
                     [&](bool value) { stalledSignals.push_back(value); });
    send({0, 10.0, P});
    // The position wobbles in place for 1.2 s: not yet measured.
    for (int i = 1; i <= 12; ++i) send({100, i % 2 ? 10.01 : 10.0, P});
    EXPECT_FALSE(model->pluginPositionStalled());
    send({100, 10.01, P});  // 1.3 s of play
    EXPECT_TRUE(model->pluginPositionStalled());
    EXPECT_EQ(diagnosticLines(),
              (std::vector<std::string>{"POSITION FIGÉE : 0.010 s d'avance nette en 1.3 s de "
                                        "lecture (transport « playing », position morte qui "
                                        "gigote)."}));
    // The router gets the anchor plus the elapsed play time, 10.0 + 1.3 s, instead of the reported
    // 10.01.
    EXPECT_EQ(routerCalls().back(), "updateFromProTools playing 11.3 rate 1.0");
    // A reconstruction is available only during a stall, so its presence is asserted before it is
    // read. It also extends to later times: 100 ms further on gives 11.4.
    ASSERT_TRUE(model->reconstructedTime(clock.nowNs() + 100 * kNsPerMs));
    EXPECT_DOUBLE_EQ(*model->reconstructedTime(clock.nowNs() + 100 * kNsPerMs), 11.4);

    // 1.4 s after the anchor the true position is also 11.4, so the return to reported positions
    // makes no jump.
    send({100, 11.4, P});  // moving again
    EXPECT_FALSE(model->pluginPositionStalled());
    EXPECT_EQ(routerCalls().back(), "updateFromProTools playing 11.4 rate 1.0");
    EXPECT_FALSE(model->reconstructedTime(clock.nowNs()));
    // The signal fires once on entering the stall and once on leaving it.
    EXPECT_EQ(stalledSignals, (std::vector<bool>{true, false}));
}

TEST_F(FollowFixture, AStoppedReportOrAJumpBackEndsAStall) {
    addRouter(10.0);
    send({0, 10.0, P});
    // The thirteenth repeat falls 1.3 s after the start, the first report late enough to be judged
    // a stall.
    for (int i = 1; i <= 13; ++i) send({100, 10.0, P});
    ASSERT_TRUE(model->pluginPositionStalled());
    // A full second back ends the stall although the transport is still playing, and 9.0 becomes
    // the new starting point. Another 1.3 s without movement is then needed before the next stall.
    send({100, 9.0, P});  // jump back: a new measurement
    EXPECT_FALSE(model->pluginPositionStalled());
    for (int i = 1; i <= 13; ++i) send({100, 9.0, P});
    ASSERT_TRUE(model->pluginPositionStalled());
    send({100, 9.0, S});
    EXPECT_FALSE(model->pluginPositionStalled());
}

// A DAW whose transport keeps `speed` times real time while it reports rate 1, reporting at
// irregular intervals to a real session clock; it stops 10 ms after its last playing report and
// the stop reaches the main thread `hopMs` after it was received (a loaded machine). The picture
// stops on the DAW's stop position, not where the clock had run on to; a stop reported far from
// the motion (a host that returns to where play began), or one that finds the session clock
// already stopped (at the end of the reels), leaves the picture where the clock stands.
TEST_F(FollowFixture, AStopLandsOnTheDawsStopPosition) {
    struct Case {
        double speed;
        int hopMs;
        bool returnsToStart;
        bool clockAlreadyStopped;
    };
    // The first four cases vary speed and delay and must land on the reported stop. The last two
    // each raise one flag and must stay where the clock stands.
    const Case cases[] = {
        {0.96, 60, false, false}, {0.98, 20, false, false}, {1.0, 100, false, false},
        {1.02, 5, false, false},  {0.97, 40, true, false},  {0.97, 40, false, true},
    };
    // The fixed seed makes the intervals the same on each run with a given standard library, so a
    // failure can be repeated.
    std::mt19937 random(79);
    std::uniform_int_distribution<int> intervalMs(20, 46);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "host at " << c.speed << ", hop " << c.hopMs << " ms"
                                        << (c.returnsToStart ? ", returns to start" : "")
                                        << (c.clockAlreadyStopped ? ", clock stopped" : ""));
        clock.advance(1000 * kNsPerMs);  // well after the previous case's stop
        addRouter(0.0);
        // Replaces the router's clock with a real TransportClock, so its position results from the
        // reports and keeps running during the hop.
        router->sessionClock = std::make_shared<TransportClock>(GentleAbsorption::on);
        const int64_t begin = clock.nowNs();
        // Reads 10.0 at begin and moves at the case's speed, while the reports below still claim
        // rate 1.0; this mismatch is what the session clock has to absorb.
        auto daw = [&](int64_t ns) { return 10.0 + c.speed * double(ns - begin) / 1e9; };
        while (clock.nowNs() - begin < 2000 * kNsPerMs) {
            model->updateFromPlugin(daw(clock.nowNs()), true, 0.0, 1.0, 0, false, clock.nowNs());
            clock.advance(intervalMs(random) * kNsPerMs);
        }
        // The loop has already advanced the clock by a random 20 to 46 ms since its last report,
        // so the stop is stamped 30 to 56 ms after it.
        clock.advance(10 * kNsPerMs);
        const int64_t stoppedAt = clock.nowNs();
        // A host that returns to the start reports 10.0, about 2 s behind the motion.
        const double stop = c.returnsToStart ? 10.0 : daw(stoppedAt);
        // Stops the clock 50 ms short of the position about to be reported, so that staying put
        // and landing on the report give different results.
        if (c.clockAlreadyStopped) router->sessionClock->stop(stop - 0.05, 0, ExternalSeek::no);
        clock.advance(c.hopMs * kNsPerMs);
        // Must be read before the stop report, which can move the clock. Virtual time does not
        // advance between the two, so this is exactly what the model finds.
        const double clockBeforeStop = router->sessionClock->position(uint64_t(clock.nowNs()));
        model->updateFromPlugin(stop, false, 0.0, 1.0, 0, false, stoppedAt);

        const std::optional<double> frozen = WaveformViewModelTestAccess::stopFrozenAt(*model);
        // A failed assertion here leaves the whole test, so the remaining cases do not run.
        ASSERT_TRUE(frozen);
        std::vector<std::string> stopCalls;
        // Keeps just the calls that belong to the stop; the playing updates depend on the random
        // intervals.
        for (const std::string& call : routerCalls()) {
            if (call.starts_with("pause") || call.starts_with("updateFromProTools stopped")) {
                stopCalls.push_back(call);
            }
        }
        if (c.returnsToStart || c.clockAlreadyStopped) {
            // Compared exactly, not within a tolerance: the frozen position must be the clock's
            // own value, and the router gets a pause with no stopped update before it.
            EXPECT_EQ(*frozen, clockBeforeStop);
            EXPECT_EQ(stopCalls, std::vector<std::string>{"pause " + numberText(clockBeforeStop)});
        } else {
            EXPECT_EQ(*frozen, stop);
            // The order matters: the router is first moved to the stop position and then paused
            // there. A pause alone would leave the picture where the clock had run on to.
            EXPECT_EQ(stopCalls, (std::vector<std::string>{
                                     "updateFromProTools stopped " + numberText(stop) + " rate 1.0",
                                     "pause " + numberText(stop)}));
        }
        // Reading 1 ms ahead shows that the clock has really stopped; one still running would have
        // moved past the frozen position.
        EXPECT_EQ(router->sessionClock->position(uint64_t(clock.nowNs()) + kNsPerMs), *frozen);
    }
}

}  // namespace
}  // namespace qv::test
