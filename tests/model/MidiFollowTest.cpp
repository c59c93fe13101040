// Following Machine Control and MIDI Time Code on virtual time: locates, bursts, the stop echo,
// winds, the MTC measurement, the soft landing, the start-window diagnostics and the passive
// MIDI configuration check.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "app/model/Observe.h"
#include "tests/link/MidiBytes.h"
#include "tests/model/FollowFixture.h"
#include "tests/support/Units.h"

namespace qv::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using qv::test::kMs;

// Commands enter in two ways: as raw bytes through the listener, which also tests the decoding, or
// straight through the follower's callbacks. Both only post tasks to the main thread, so each
// helper runs the due ones before it returns.
class MidiFollowTest : public FollowFixture {
protected:
    // Bytes on the listener's port, then the main-thread tasks they posted.
    void midiSend(const Bytes& bytes) {
        midiInput->send(bytes);
        clock.runDue();
    }
    void locateTo(double seconds) {
        midi.onLocate(seconds);
        clock.runDue();
    }
    void wind(int direction) {
        midi.onWind(direction);
        clock.runDue();
    }
    // The positions of the router's stopped reports (locates and wind ticks), in order.
    std::vector<double> stoppedPositions() const {
        // Reads the leading words of each recorded call, as in "updateFromProTools stopped 10.0
        // rate 1.0 external". Playing reports and calls of another shape are passed over.
        std::vector<double> positions;
        for (const std::string& call : router->calls()) {
            std::istringstream in(call);
            std::string name, state;
            double position = 0;
            if (in >> name >> state >> position && name == "updateFromProTools" &&
                state == "stopped") {
                positions.push_back(position);
            }
        }
        return positions;
    }
    // Wind ticks are 1/30 s apart, so this step times 30 is the speed: a step of 0.533 s means 16
    // s/s. With fewer than two positions there is no step and the result is 0.
    double lastStep() const {
        const auto p = stoppedPositions();
        return p.size() < 2 ? 0.0 : p[p.size() - 1] - p[p.size() - 2];
    }
};

// ---- Locates -----------------------------------------------------------------------------------

TEST_F(MidiFollowTest, StoppedLocateHandsTheTargetOnAndResumesTheCard) {
    addRouter(5.0);
    // This report gives the model the edit origin of 3600 that it needs to turn time code into a
    // session position.
    model->updateFromPlugin(5.0, S, 3600.0, 1.0, 0, false, clock.nowNs());
    // Following is switched off so that the check further down can show that a locate switches it
    // on again.
    model->setFollowProTools(false);
    router->clearCalls();
    SyncDiagnosticLog::clear();

    // 01:00:10:00 at 25 frames a second, edit origin 3600.
    midiSend(locate(1, 1, 0, 10, 0));
    // The time code is 3610 s, and 3610 - 3600 = 10.0 is handed on. The first log line keeps the
    // raw 3610.
    EXPECT_THAT(routerCalls(), ElementsAre("updateFromProTools stopped 10.0 rate 1.0 external"));
    EXPECT_THAT(card->calls, ElementsAre("resumeIfFrozen"));
    EXPECT_TRUE(model->followProTools());
    EXPECT_THAT(syncLines(), ElementsAre("MMC LOCATE: 3610.0s",
                                         "MMC locate handler | isPlaying=false | mmc raw=10.0 | "
                                         "sessionClock before=5.0"));
    EXPECT_EQ(model->midiDiagnosticSnapshot().lastMMCLocate, clock.nowNs());
}

TEST_F(MidiFollowTest, WithoutARouterALocateStillResumesTheCard) {
    locateTo(12.0);
    EXPECT_THAT(card->calls, ElementsAre("resumeIfFrozen"));
    EXPECT_THAT(syncLines(), IsEmpty());
}

TEST_F(MidiFollowTest, WhilePlayingOnlyABurstOfLocatesMovesThePicture) {
    addRouter(10.0);
    // The entries give the milliseconds to let pass, the position, and whether the transport plays
    // or is stopped.
    send({0, 10.0, P});
    router->clearCalls();
    card->calls.clear();

    // The locates come at 0, 100 and 200 ms. Two are not yet a burst, and the third moves the
    // picture to its own target, 22.0.
    locateTo(20.0);
    clock.advance(100 * kMs);
    locateTo(21.0);
    EXPECT_THAT(routerCalls(), IsEmpty()) << "single locates are left to position following";
    clock.advance(100 * kMs);
    locateTo(22.0);
    EXPECT_THAT(routerCalls(), ElementsAre("updateFromProTools stopped 22.0 rate 1.0 external"));
    EXPECT_THAT(card->calls, ElementsAre("resumeIfFrozen"));

    // The burst has passed: a single locate is bookkeeping again.
    router->clearCalls();
    // After this pause the earlier locates no longer count towards a burst, so the next one stands
    // alone.
    clock.advance(300 * kMs);
    locateTo(23.0);
    EXPECT_THAT(routerCalls(), IsEmpty());
}

TEST_F(MidiFollowTest, TheStopsOwnEchoIsIgnoredAndTeachesTheOvershoot) {
    addRouter(10.1);
    sendAll({{0, 10.0, P}, {100, 10.1, S}});  // the card froze at 10.1
    router->clearCalls();
    card->calls.clear();
    SyncDiagnosticLog::clear();

    // The two echoes come 200 and 400 ms after the stop, and both name 10.0, which is 100 ms
    // before the frozen position.
    clock.advance(200 * kMs);
    locateTo(10.0);
    clock.advance(200 * kMs);
    locateTo(10.0);
    EXPECT_THAT(routerCalls(), IsEmpty());
    EXPECT_THAT(card->calls, IsEmpty()) << "the card stays frozen";
    // The learned overshoot moves 35 percent of the way to the 100 ms measured each time: from 0
    // to 35, then 35 + 0.35 × 65 = 57.75, logged as 58.
    const std::vector<std::string> echoes = {
        "MMC locate ignoré : écho du stop (écart -100 ms) | dépassement appris 35 ms",
        "MMC locate ignoré : écho du stop (écart -100 ms) | dépassement appris 58 ms"};
    EXPECT_EQ(syncLines({"MMC locate handler"}), echoes);

    // A locate further away, or the same one more than a second after the stop, is applied.
    clock.advance(100 * kMs);
    // This comes only 500 ms after the stop, but it lies 200 ms from the frozen position, so
    // distance alone makes it a real locate.
    locateTo(10.3);
    EXPECT_THAT(routerCalls(), ElementsAre("updateFromProTools stopped 10.3 rate 1.0 external"));
    // A second play and stop freeze the card at 10.1 again, so the next locate repeats the earlier
    // echo with only its delay changed.
    sendAll({{100, 10.3, P}, {100, 10.1, S}});
    router->clearCalls();
    clock.advance(1000 * kMs);
    locateTo(10.0);
    EXPECT_THAT(routerCalls(), ElementsAre("updateFromProTools stopped 10.0 rate 1.0 external"));
}

// ---- Winds -------------------------------------------------------------------------------------

TEST_F(MidiFollowTest, FastForwardDoublesItsSpeedEverySecondUpToSixty) {
    addRouter(100.0);
    // The reported position becomes the router's own, so that successive wind ticks can build on
    // one another.
    router->positionFollowsReports = true;
    midiSend(mmc(0x04));
    clock.advance(kNsPerSecond);
    // Thirty ticks of 1/30 s: 8 s/s doubled to 16 s/s, about 11.7 s further.
    ASSERT_EQ(stoppedPositions().size(), 30u);
    // The speed rises before each step, so tick k moves 8 × 2^(k/30) / 30 s. The thirty steps add
    // up to 11.675 s, counted from 100.
    EXPECT_NEAR(stoppedPositions().back(), 111.675, 0.001);
    EXPECT_NEAR(lastStep() * 30, 16.0, 1e-3);

    clock.advance(2 * kNsPerSecond);
    // The cap is reached where 8 × 2^t = 60, at t = 2.907 s. Three seconds have passed here, so
    // the last step is already a capped one.
    EXPECT_NEAR(lastStep() * 30, 60.0, 1e-3) << "capped from about 2.9 s";
    clock.advance(kNsPerSecond);
    EXPECT_NEAR(lastStep() * 30, 60.0, 1e-3);

    // A stop ends the wind; the timer fires no more.
    midiSend(mmc(0x01));
    const size_t ticks = stoppedPositions().size();
    clock.advance(kNsPerSecond);
    EXPECT_EQ(stoppedPositions().size(), ticks);
}

TEST_F(MidiFollowTest, AReversalGoesOnAtTheSpeedReached) {
    addRouter(100.0);
    router->positionFollowsReports = true;
    wind(+1);
    clock.advance(kNsPerSecond);
    // The wind has run for one second and reached 16 s/s. The single tick that follows goes
    // backwards at 16 × 2^(1/30), about 16.37 s/s, because only the direction changes.
    wind(-1);
    clock.advance(kNsPerSecond / 30);
    // About 16 s/s backwards, not a fresh 8 s/s.
    EXPECT_NEAR(lastStep() * 30, -16.0 * std::exp2(1.0 / 30), 1e-3);
}

TEST_F(MidiFollowTest, RewindStopsAtZero) {
    addRouter(5.0);
    router->positionFollowsReports = true;
    wind(-1);
    // Rewinding from 5.0 at 8 s/s and rising reaches zero after about half a second, so most of
    // these ticks would pass it without the limit.
    clock.advance(2 * kNsPerSecond);
    const auto positions = stoppedPositions();
    ASSERT_FALSE(positions.empty());
    for (const double p : positions) EXPECT_GE(p, 0.0);
    EXPECT_EQ(positions.back(), 0.0);
}

TEST_F(MidiFollowTest, AWindWithoutAnEndStopsItselfAfterThirtySeconds) {
    addRouter(0.0);
    router->positionFollowsReports = true;
    wind(+1);
    clock.advance(10 * kNsPerSecond);
    wind(+1);  // a further wind command starts the thirty seconds again
    clock.advance(31 * kNsPerSecond);
    // Ticks every 1/30 s; the first one more than 30 s after the last command stops.
    EXPECT_EQ(stoppedPositions().size(), 300u + 900u);
    EXPECT_THAT(scrubLines(),
                Contains("WIND MMC : arrêt de sécurité après 30 s sans commande de fin"));
    const size_t ticks = stoppedPositions().size();
    clock.advance(kNsPerSecond);
    EXPECT_EQ(stoppedPositions().size(), ticks);
}

TEST_F(MidiFollowTest, ALocateOrAPlayReportEndsAWind) {
    addRouter(50.0);
    router->positionFollowsReports = true;
    wind(+1);
    clock.advance(kNsPerSecond / 2);
    locateTo(20.0);
    // The last stopped report is the one from the locate. It is still the last a second later, so
    // no further wind tick has followed it.
    EXPECT_EQ(stoppedPositions().back(), 20.0);
    clock.advance(kNsPerSecond);
    EXPECT_EQ(stoppedPositions().back(), 20.0);

    wind(-1);
    clock.advance(kNsPerSecond / 2);
    // A playing report is not counted among the stopped positions, so the count taken next holds
    // only the wind's ticks and the earlier locate.
    send({0, 18.0, P});
    const size_t ticks = stoppedPositions().size();
    clock.advance(kNsPerSecond);
    EXPECT_EQ(stoppedPositions().size(), ticks);
}

TEST_F(MidiFollowTest, WithoutARouterWindTicksDoNothingTheSafetyStopIncluded) {
    wind(+1);
    // Well past the limit nothing is logged, so a tick without a router returns before it looks at
    // the elapsed time.
    clock.advance(31 * kNsPerSecond);
    EXPECT_THAT(scrubLines(), IsEmpty());
    // The first tick with a router is more than 30 s after the command: it stops the wind.
    addRouter(10.0);
    clock.advance(kNsPerSecond);
    // The late tick ends the wind before it reports a position, so the new router is never called.
    EXPECT_THAT(routerCalls(), IsEmpty());
    EXPECT_THAT(scrubLines(),
                ElementsAre("WIND MMC : arrêt de sécurité après 30 s sans commande de fin"));
}

// ---- MTC ---------------------------------------------------------------------------------------

TEST_F(MidiFollowTest, MtcAtHalfSpeedIsMeasuredAndHandedOnWithThePluginsNextReport) {
    addRouter(10.0);
    // Play for two seconds first, so no soft landing starts.
    for (int i = 0; i < 20; ++i) send({100, 10.0 + 0.1 * i, P});
    router->clearCalls();

    // One frame of 25 frames a second time code every 80 ms.
    for (const int frame : {300, 301, 302, 303}) {
        for (const Bytes& qf : quarterFrames(1, 0, 0, frame / 25, frame % 25)) {
            // Eight messages make up a cycle, which covers two frames, or 80 ms, at normal speed.
            // Here the time code moves one frame, 40 ms, in each 80 ms cycle, which is half speed.
            clock.advance(10 * kMs);
            midiSend(qf);
        }
    }
    // 1 + (0.5 - 1) × 0.8 = 0.6, then 0.52 and 0.504.
    const auto snapshot = model->midiDiagnosticSnapshot();
    // Four cycles give three measurements, each closing 80 percent of the gap to 0.5. The
    // remaining 0.504 is reported as exactly 0.5.
    EXPECT_EQ(snapshot.mtcRate, 0.5);
    EXPECT_EQ(snapshot.lastMTCRateUpdate, clock.nowNs());

    // The cycle of frame 303 is stamped with the previous cycle's time: 80 ms ago.
    send({0, 12.1, P});
    // Frame 303 is 12.12 s. Carried on for 80 ms at half speed it gives 12.16, and that is handed
    // on in place of the plug-in's own 12.1.
    EXPECT_THAT(routerCalls(), ElementsAre("updateFromProTools playing " +
                                           numberText(12.12 + 0.5 * 0.08) + " rate 0.5"));
}

TEST_F(MidiFollowTest, ADropToHalfSpeedJustAfterPlayLandsSoftly) {
    addRouter(10.0);
    sendAll({{0, 10.0, P}, {100, 10.1, P}, {100, 10.2, P}});
    router->clearCalls();
    ScrubDiagLog::clear();

    // MTC says half speed from 10.0, 0.2 behind what was handed on.
    std::vector<double> handed;
    std::vector<std::string> rates;
    for (int k = 0; k <= 21; ++k) {
        if (k > 0) clock.advance(100 * kMs);
        // Each round adds 0.05 s of time code in 100 ms, while the plug-in goes on reporting
        // normal speed. The picture has to follow the time code.
        midi.onRateUpdate(0.5, 10.0 + 0.05 * k, uint64_t(clock.nowNs()));
        clock.runDue();
        send({0, 10.3 + 0.1 * k, P});
    }
    for (const std::string& call : routerCalls()) {
        std::istringstream in(call);
        std::string name, state, rateWord, rate;
        double position = 0;
        in >> name >> state >> position >> rateWord >> rate;
        handed.push_back(position);
        // The rate is kept as text, so the comparison also covers how it is written.
        rates.push_back(rate);
    }
    // Ends the test on a wrong count, because the checks below index up to 21.
    ASSERT_EQ(handed.size(), 22u);
    EXPECT_THAT(scrubLines(),
                Contains("ATTERRISSAGE demi-vitesse : écart 200 ms | rate capturé=0.500 "
                         "→ drain à 0.400×"));
    // The picture keeps its lead, which drains at 0.1 s a second, moving at 0.4 meanwhile.
    EXPECT_NEAR(handed[0], 10.2, 1e-9);
    EXPECT_EQ(rates[0], "0.4");
    for (int k = 1; k < 20; ++k) {
        // The time code stands at 10.0 + 0.05k and the lead at 0.2 - 0.01k, which together make
        // 10.2 + 0.04k. Each 100 ms therefore moves the picture 0.04 s, matching the rate of 0.4.
        EXPECT_NEAR(handed[size_t(k)], 10.2 + 0.04 * k, 1e-9) << k;
        EXPECT_EQ(rates[size_t(k)], "0.4") << k;
    }
    // Two seconds on, what remains is 0.002 s or less: the landing ends.
    EXPECT_NEAR(handed[20], 11.0, 1e-9);
    EXPECT_EQ(rates[20], "0.5");
    EXPECT_EQ(rates[21], "0.5");
}

TEST_F(MidiFollowTest, ALandingThatWouldGoBackTooFarIsAbandoned) {
    addRouter(10.0);
    sendAll({{0, 10.0, P}, {100, 10.1, P}, {100, 10.2, P}});
    router->clearCalls();
    midi.onRateUpdate(0.5, 10.0, uint64_t(clock.nowNs()));
    clock.runDue();
    send({0, 10.3, P});  // lands: 10.2 handed at 0.4
    // MTC falls back: keeping the picture at 10.2 would need a lead of 0.45.
    clock.advance(100 * kMs);
    midi.onRateUpdate(0.5, 9.75, uint64_t(clock.nowNs()));
    clock.runDue();
    send({0, 10.4, P});
    // The second report drops the lead and takes the time code's 9.75 at its own rate, so the
    // picture jumps back once instead of being held.
    EXPECT_THAT(routerCalls(), ElementsAre("updateFromProTools playing 10.2 rate 0.4",
                                           "updateFromProTools playing 9.75 rate 0.5"));
}

TEST_F(MidiFollowTest, TheStartWindowCountsBackwardCorrectionsAndSumsUpOnce) {
    addRouter(10.0);
    // The play starts at 10.0. The report after 200 ms falls from 10.1 to 10.05 and the one after
    // 400 ms from 10.15 to 10.12, which makes the corrections of 50 and 30 ms.
    sendAll({{0, 10.0, P}, {100, 10.1, P}, {100, 10.05, P}, {100, 10.15, P}, {100, 10.12, P}});
    // Twenty-two more reports reach 2.6 s after the play, just past the 2.5 s window, so the
    // summary is due.
    for (int i = 1; i <= 22; ++i) send({100, 10.12 + 0.1 * i, P});
    const auto lines = scrubLines();
    EXPECT_THAT(lines, Contains("  recul de départ : -50 ms à +200 ms du play | rate=1.00 | "
                                "atterrissage=non"));
    EXPECT_THAT(lines, Contains("  recul de départ : -30 ms à +400 ms du play | rate=1.00 | "
                                "atterrissage=non"));
    const std::string summary =
        "FENÊTRE DE DÉPART : 1er rate ≠ 1.0 à jamais (resté à 1.0) | corrections arrière : 2, "
        "cumul 80 ms, max 50 ms sur les 2,5 premières secondes";
    // Counted instead of merely found, because a second summary would pass a plain search.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), summary), 1);
}

// ---- The passive MIDI configuration check ------------------------------------------------------

TEST_F(MidiFollowTest, ThreeUnexplainedStoppedMovesRaiseTheWarningOnce) {
    std::vector<bool> warnings;
    observe(model.get(), &WaveformViewModel::midiConfigWarningPendingChanged,
            [&](bool value) { warnings.push_back(value); });
    // Connection at 10.0; moves in its first 5 s do not count.
    sendAll({{0, 10.0, S}, {1000, 11.0, S}, {4100, 11.0, S}});
    // The first move comes 5.2 s after the connection. The steps are 1.0, 1.0, 1.5 and 1.5 s; the
    // third raises the warning and the fourth is no longer logged.
    sendAll({{100, 12.0, S}, {100, 13.0, S}, {100, 14.5, S}, {100, 16.0, S}});
    EXPECT_THAT(
        diagnosticLines(),
        ElementsAre("MMC check: mouvement inexpliqué 1/3 (delta=1.000s, MMC déjà reçu depuis le "
                    "lancement=false, dernier MMC il y a=jamais)",
                    "MMC check: mouvement inexpliqué 2/3 (delta=1.000s, MMC déjà reçu depuis le "
                    "lancement=false, dernier MMC il y a=jamais)",
                    "MMC check: mouvement inexpliqué 3/3 (delta=1.500s, MMC déjà reçu depuis le "
                    "lancement=false, dernier MMC il y a=jamais)",
                    "MMC check: avertissement déclenché"));
    // Observing delivers the current value first, hence the leading false. The single true after
    // it shows that the warning was raised once.
    EXPECT_THAT(warnings, ElementsAre(false, true));
    model->acknowledgeMIDIConfigWarning();
    // Three more moves of 1 s would be enough for a new warning if the count could start again
    // after the acknowledgement.
    sendAll({{100, 17.0, S}, {100, 18.0, S}, {100, 19.0, S}});
    EXPECT_FALSE(model->midiConfigWarningPending()) << "at most once a run";
}

TEST_F(MidiFollowTest, ALocateExplainsTheMovesAfterItAndResetsTheCount) {
    sendAll({{0, 10.0, S}, {5100, 10.0, S}, {100, 11.0, S}, {100, 12.0, S}});
    locateTo(20.0);
    // The jump to 20.0 is the locate's own. The move to 21.0 comes 2.2 s after the locate and
    // starts again at 1/3, the next makes 2/3, and the last step of 0.01 s is too small to count.
    sendAll({{100, 20.0, S}, {2100, 21.0, S}, {100, 22.0, S}, {100, 22.01, S}});
    EXPECT_THAT(
        diagnosticLines(),
        ElementsAre("MMC check: mouvement inexpliqué 1/3 (delta=1.000s, MMC déjà reçu depuis le "
                    "lancement=false, dernier MMC il y a=jamais)",
                    "MMC check: mouvement inexpliqué 2/3 (delta=1.000s, MMC déjà reçu depuis le "
                    "lancement=false, dernier MMC il y a=jamais)",
                    "MMC check: mouvement inexpliqué 1/3 (delta=1.000s, MMC déjà reçu depuis le "
                    "lancement=true, dernier MMC il y a=2.2s)",
                    "MMC check: mouvement inexpliqué 2/3 (delta=1.000s, MMC déjà reçu depuis le "
                    "lancement=true, dernier MMC il y a=2.3s)"));
    EXPECT_FALSE(model->midiConfigWarningPending());
}

TEST_F(MidiFollowTest, MovesJustAfterAStopAreNotCounted) {
    addRouter(10.0);
    // The stop comes after the first 5 s. The move to 11.0 follows it by 200 ms and is skipped,
    // while the one to 12.0 follows by 400 ms and counts as the first.
    sendAll({{0, 10.0, S}, {5100, 10.0, P}, {100, 10.1, S}, {200, 11.0, S}, {200, 12.0, S}});
    EXPECT_THAT(
        diagnosticLines(),
        ElementsAre("MMC check: mouvement inexpliqué 1/3 (delta=1.000s, MMC déjà reçu depuis le "
                    "lancement=false, dernier MMC il y a=jamais)"));
}

}  // namespace
}  // namespace qv::test
