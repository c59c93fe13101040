// The plug-in connection lifecycle on virtual time: banner, flash, heartbeat, socket loss,
// reconnection verdicts, re-seed, announcements and the fast loss alert.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/TransportClock.h"
#include "tests/model/LinkLifecycleFixture.h"

namespace qv::test {
namespace {

using Access = WaveformViewModelTestAccess;
using Instance = WaveformViewModel::PluginInstance;

// Records every assignment the two signals report, so a test can check the whole sequence and not
// only the final state. A value set twice in a row therefore shows up as two entries.
class ConnectionLifecycle : public LinkLifecycleFixture {
protected:
    // Values of the banner and the flash in the order they were assigned.
    std::vector<bool> banner;
    std::vector<bool> flash;

    // The base set-up has to run first, because connecting the signals needs the model to exist.
    // The lambdas write to the fixture's vectors through this.
    void SetUp() override {
        LinkLifecycleFixture::SetUp();
        QObject::connect(model.get(), &WaveformViewModel::pluginLostBannerVisibleChanged,
                         [this](bool v) { banner.push_back(v); });
        QObject::connect(model.get(), &WaveformViewModel::pluginConnectionFlashChanged,
                         [this](bool v) { flash.push_back(v); });
    }
};

// Follows one plug-in through three contacts. The loss is declared 8.0 s after the last contact
// and the banner waits another 1.5 s, so a comeback after 1.0 s stays invisible while one after
// 2.0 s interrupts a banner already shown.
TEST_F(ConnectionLifecycle,
       TheHeartbeatMarksASilentPlugInLostAndTheBannerFollowsUnlessItComesBack) {
    contact();
    EXPECT_TRUE(model->pluginConnected());
    after(7.9);
    EXPECT_TRUE(model->pluginConnected());
    after(0.1);
    EXPECT_FALSE(model->pluginConnected()) << "8.0 s without contact";
    EXPECT_EQ(scrubWith("HEARTBEAT").size(), 1u);
    EXPECT_EQ(scrubWith("HEARTBEAT").back(),
              "HEARTBEAT expiré : plugin marqué déconnecté, waveform apprise CONSERVÉE");

    // Back after 1.0 s: the banner never shows.
    after(1.0);
    contact();
    after(1.0);
    EXPECT_TRUE(banner.empty() ||
                std::none_of(banner.begin(), banner.end(), [](bool v) { return v; }));

    // Back after 2.0 s: shown at 1.5 s, hidden at the report.
    after(7.0);
    // The 1.0 s before and these 7.0 s add up to exactly 8.0 s since the second contact. The loss
    // falls on this moment, so the 1.5 s of the banner are counted from here.
    EXPECT_FALSE(model->pluginConnected());
    after(1.4);
    EXPECT_FALSE(model->pluginLostBannerVisible());
    after(0.1);
    EXPECT_TRUE(model->pluginLostBannerVisible());
    after(0.5);
    contact();
    EXPECT_FALSE(model->pluginLostBannerVisible());
    // The first false comes from the very first contact, when the banner was already hidden. The
    // second comes from the return after 1.0 s, and the last two are the showing at 1.5 s and the
    // hiding at 2.0 s.
    EXPECT_EQ(banner, (std::vector<bool>{false, false, true, false}))
        << "hidden at each comeback, shown once";
}

// Uses the private setter directly, so that no heartbeat or socket event takes part. The repeated
// assignments are the point: they must leave a pending banner exactly as it was.
TEST_F(ConnectionLifecycle, AssigningTheValueItAlreadyHasNeitherCancelsNorSchedulesTheBanner) {
    Access::setPluginConnected(*model, true);
    Access::setPluginConnected(*model, false);
    after(1.0);
    Access::setPluginConnected(*model, false);  // would restart the 1.5 s if it rescheduled
    // The first false was set 1.5 s ago at this point. A timer restarted by the second one would
    // be due only at 2.5 s, and the banner would still be hidden.
    after(0.5);
    EXPECT_TRUE(model->pluginLostBannerVisible());

    Access::setPluginConnected(*model, true);
    EXPECT_FALSE(model->pluginLostBannerVisible());
    Access::setPluginConnected(*model, false);
    after(1.0);
    Access::setPluginConnected(*model, false);
    Access::setPluginConnected(*model, true);  // a real change cancels the pending banner
    Access::setPluginConnected(*model, true);
    // Far longer than the 1.5 s delay, so a banner left pending by either of the two false
    // assignments would have shown by now.
    after(5.0);
    EXPECT_FALSE(model->pluginLostBannerVisible());
}

// The flash starts at 0.0 s and contact comes at 1.0 s. The checks at 2.19 s and 2.20 s bracket
// the end; a flash restarted by the contact would still be on until 3.2 s.
TEST_F(ConnectionLifecycle, TheFlashLasts2_2sAndContactDuringItDoesNotProlongIt) {
    learn(1, 0.0, 100);  // a waveform cache while disconnected flashes without connecting
    EXPECT_TRUE(model->pluginConnectionFlash());
    EXPECT_FALSE(model->pluginConnected());
    after(1.0);
    contact();
    EXPECT_TRUE(model->pluginConnected());
    after(1.19);
    EXPECT_TRUE(model->pluginConnectionFlash());
    after(0.01);
    EXPECT_FALSE(model->pluginConnectionFlash());
    // A single true shows that the contact at 1.0 s did not assign the flash a second time.
    EXPECT_EQ(flash, (std::vector<bool>{true, false}));
}

TEST_F(ConnectionLifecycle, ReportsMoveOneHeartbeatCheckInsteadOfArmingATimerEach) {
    contact();
    after(0.01);
    // The baseline is taken after the first contact, so it already contains the heartbeat check
    // which that contact armed. Later reports may move this check but must not add to the count.
    const size_t armed = clock.pendingCount();
    // Ten seconds of a plug-in reporting a thousand times a second.
    for (int tick = 0; tick < 10'000; ++tick) {
        contact();
        // Time moves 10 ms on every tenth report, so 10,000 reports cover 10 s. The last step
        // follows tick 9990 and the nine reports after it take no time, so the 7.9 s below count
        // from the last report.
        if (tick % 10 == 0) after(0.01);
        // An assertion rather than an expectation, so a growing queue stops the test at the first
        // report that exceeds the baseline instead of failing thousands of times.
        ASSERT_LE(clock.pendingCount(), armed) << "report " << tick;
    }
    EXPECT_TRUE(model->pluginConnected());
    after(7.9);
    EXPECT_TRUE(model->pluginConnected()) << "the deadline moved with the last report";
    after(0.1);
    EXPECT_FALSE(model->pluginConnected());
    EXPECT_EQ(scrubWith("HEARTBEAT expiré").size(), 1u);

    // A closed socket leaves no check behind that could fire after a later contact.
    contact();
    after(4.0);
    // A check left over from the contact 4.0 s ago would fall due 4.0 s after the next contact.
    // That lies within the 7.9 s in which the plug-in must stay connected.
    model->handlePluginSocketDisconnected();
    contact();
    after(7.9);
    EXPECT_TRUE(model->pluginConnected());
    after(0.1);
    EXPECT_FALSE(model->pluginConnected());
}

// While a learn runs, an expired check only writes a log line and arms itself again. In 40.0 s
// that happens at 8, 16, 24, 32 and 40 s, which gives the five lines expected.
TEST_F(ConnectionLifecycle, ALearnKeepsTheHeartbeatFromDeclaringThePlugInLost) {
    contact();
    Access::setLearnStarting(*model, true);
    after(40.0);
    EXPECT_TRUE(model->pluginConnected()) << "Pro Tools bounces: nothing arrives";
    EXPECT_EQ(scrubWith("HEARTBEAT expiré PENDANT un Learn").size(), 5u) << "every 8.0 s";

    // The learn ends at 40.0 s, the moment of the fifth expiry. The next check is therefore due at
    // 48.0 s, and with the learn over it declares the loss.
    Access::setLearnStarting(*model, false);
    after(7.9);
    EXPECT_TRUE(model->pluginConnected());
    after(0.1);
    EXPECT_FALSE(model->pluginConnected()) << "8.0 s after the learn's last re-arm";
}

// With a reel loaded, the position to freeze at comes from the router. The model has to store it
// and pause the router at the same value, so the waveform and the video stop at one place.
TEST_F(ConnectionLifecycle, TheSocketClosingDuringPlayFreezesThePictureWhereTheSessionClockStands) {
    loadReels({reel("/m/a.mov", 0.0)});
    router->position = 42.5;
    // Without a running Pro Tools the loss would end the session at once and empty the reel list,
    // and the check on the reels further down could not hold.
    sessionWatch.proToolsRunning = true;
    Access::setIsPlaying(*model, true);
    contact();

    model->handlePluginSocketDisconnected();
    EXPECT_FALSE(model->isPlaying());
    // Compares an optional with a number, so an empty value also fails here and needs no separate
    // check.
    EXPECT_EQ(Access::stopFrozenAt(*model), 42.5);
    EXPECT_EQ(routerCalls(), (std::vector<std::string>{"pause 42.5"}));
    EXPECT_FALSE(model->pluginConnected());
    EXPECT_EQ(scrubWith("SOCKET fermé"),
              (std::vector<std::string>{
                  "SOCKET fermé : pluginConnected -> false (veille de session démarre séparément)",
                  "SOCKET fermé pendant la lecture : waveform et vidéo figées sur place"}));
    EXPECT_EQ(model->reels().size(), 1u) << "the watch decides about the session's state";

    // Stopped: nothing is paused.
    router->clearCalls();
    // Playback was already stopped by the first closing, so a second one must not send the router
    // another pause.
    model->handlePluginSocketDisconnected();
    EXPECT_TRUE(router->calls().empty());
}

// Without reels the fallback clock supplies the position, so the loss has to stop that clock
// itself. Otherwise the waveform would run on with no plug-in behind it.
TEST_F(ConnectionLifecycle, TheSocketClosingDuringPlayWithoutReelsStopsTheGapFramesClock) {
    sessionWatch.proToolsRunning = true;
    // Two playing reports 100 ms apart, with the position moving on by 0.1 s, start the clock.
    // From 10.1 s it runs freely for 0.5 s, which leads to the expected 10.6 s.
    sendAll({{0, 10.0, true}, {100, 10.1, true}});
    ASSERT_TRUE(model->isPlaying());
    after(0.5);

    model->handlePluginSocketDisconnected();
    EXPECT_FALSE(model->isPlaying());
    TransportClock& gapClock = model->fallbackClock();
    EXPECT_FALSE(gapClock.isPlaying());
    const double frozen = gapClock.position(clock.nowNs());
    EXPECT_NEAR(frozen, 10.6, 0.05) << "stopped where it stood, not at the last report";
    ASSERT_TRUE(Access::stopFrozenAt(*model));
    // The frozen position and the clock must agree exactly and not just within the tolerance
    // above, as both describe the same stop. The assertion before this makes reading the optional
    // valid.
    EXPECT_DOUBLE_EQ(*Access::stopFrozenAt(*model), frozen);
    after(5.0);
    EXPECT_DOUBLE_EQ(gapClock.position(clock.nowNs()), frozen) << "the waveform runs no more";
    EXPECT_EQ(scrubWith("SOCKET fermé pendant la lecture").size(), 1u);
}

// The length handed to the watch runs from the first connection of the episode to the loss.
// Connections at 0.0 s and 4.0 s with a loss at 4.5 s give 4.5 s; counting from the second would
// give 0.5 s.
TEST_F(ConnectionLifecycle, TheLastSocketsLossStartsTheWatchWithTheEpisodesLength) {
    sessionWatch.proToolsRunning = true;
    model->handlePluginSocketDisconnected();  // no episode recorded
    accept();
    after(4.0);
    accept();  // a second connection leaves the episode's start alone
    after(0.5);
    model->handlePluginSocketDisconnected();
    std::vector<std::string> begins;
    // The watch records other calls as well, so only those that begin a watch are compared, in
    // their order.
    for (const std::string& call : sessionWatch.calls)
        if (call.starts_with("begin")) begins.push_back(call);
    EXPECT_EQ(begins, (std::vector<std::string>{"begin none", "begin 4.500000"}));
    EXPECT_TRUE(sessionWatch.sessionWatchActive());
}

TEST_F(ConnectionLifecycle, WithProToolsGoneTheSessionEndsAtOnceAndNothingIsSent) {
    loadReels({reel("/m/a.mov", 0.0)});
    learn(1, 0.0, 100);
    // The unresolved reel has to be noted between the begin and the end of a restore and under
    // that restore's generation. It is there so that the test can see the session's end clear this
    // list too.
    const int generation = model->beginReelsRestore();
    model->noteUnresolvedReel({"/m/gone.mov", 300.0, 30.0},
                              WaveformViewModel::UnresolvedReel::Reason::missing, generation);
    model->endReelsRestore(generation);
    // Drops what loading and learning sent, so the check on reels_changed sees only what the
    // closing causes.
    sentLines.clear();

    model->handlePluginSocketDisconnected();
    // Runs the work already due, so that a line sent from a queued task would be caught as well.
    clock.runDue();
    EXPECT_EQ(scrubWith("FIN DE SESSION"),
              (std::vector<std::string>{"FIN DE SESSION (Pro Tools déjà absent)"}));
    EXPECT_TRUE(model->reels().empty());
    EXPECT_TRUE(model->learnedSegmentsMirror().empty());
    EXPECT_TRUE(model->unresolvedReels().empty());
    EXPECT_EQ(model->dataSource(), WaveformViewModel::DataSource::simulation);
    EXPECT_TRUE(linesOf("reels_changed").empty()) << "the plug-in keeps the session's list";
    EXPECT_FALSE(sessionWatch.sessionWatchActive());
}

// A plug-in comes back while the watch runs and the probe names a session.
TEST_F(ConnectionLifecycle, AReconnectionIntoANamedSessionKeepsOrEndsTheStateByName) {
    // The session is called Film when the plug-in is lost. Each case says which name the probe
    // finds on the return, whether the state survives, and the one log line that gives the
    // verdict.
    struct Case {
        const char* name;
        std::string seenNow;
        bool kept;
        std::string logLine;
    };
    const Case cases[] = {
        {"same session", "Film", true, "RECONNEXION dans « Film » : état conservé et re-semé"},
        {"another session", "Autre", false,
         "FIN DE SESSION (reconnexion depuis « Autre », pas « Film »)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new model, an emptied log and a new line capture. Without this
        // the counts of the second case would include those of the first.
        build();
        captureLines();
        router.reset();
        ScrubDiagLog::clear();
        loadReels({reel("/m/a.mov", 0.0)});
        learn(1, 0.0, 100);
        sessionWatch.proToolsRunning = true;
        sessionWatch.sighting = ProToolsSighting::session("Film");
        // The watch takes the session's name at the moment of the loss, so the sighting has to be
        // set before this call and changed only afterwards.
        model->handlePluginSocketDisconnected();
        ASSERT_EQ(sessionWatch.sessionNameAtDisconnect(), "Film");
        sessionWatch.calls.clear();
        sentLines.clear();

        sessionWatch.sighting = ProToolsSighting::session(c.seenNow);
        model->pluginConnectionEstablished();
        clock.runDue();
        // The watch is consulted once and ended in both cases, since a name settles the matter at
        // once. The order counts too: the strikes are cleared before the probe is asked.
        EXPECT_EQ(sessionWatch.calls,
                  (std::vector<std::string>{"clearMissingStrikes", "sight", "end"}));
        EXPECT_FALSE(sessionWatch.sessionWatchActive());
        const auto lines = scrubWith(c.kept ? "RECONNEXION" : "FIN DE SESSION");
        EXPECT_EQ(lines, (std::vector<std::string>{c.logLine}));
        EXPECT_EQ(model->reels().size(), c.kept ? 1u : 0u);
        // The one learned segment goes back to the plug-in only if the state was kept. An ended
        // session has emptied the mirror and has nothing to send.
        EXPECT_EQ(linesOf("store_waveform").size(), c.kept ? 1u : 0u) << "re-seeded";
        EXPECT_TRUE(linesOf("reels_changed").empty());
    }
}

// A plug-in comes back while the watch runs and the probe cannot tell: its offer decides.
TEST_F(ConnectionLifecycle, WithoutAProbeTheOfferWithin2sDecidesWhetherTheSessionGoesOn) {
    using Offer = std::optional<std::vector<SavedReelEntry>>;
    // No offer and an empty offer are separate cases: for the first, offerReelsRestore is not
    // called at all, while for the second it is called with an empty list. Both count as no
    // evidence of another session.
    struct Case {
        const char* name;
        Offer offer;
        bool kept;
    };
    const Case cases[] = {
        {"no offer", std::nullopt, true},
        {"an empty offer", std::vector<SavedReelEntry>{}, true},
        {"the same files at other starts",
         std::vector<SavedReelEntry>{{"/m/b.mov", 0.0, 60.0}, {"/m/a.mov", 900.0, 60.0}}, true},
        {"other files",
         std::vector<SavedReelEntry>{{"/m/a.mov", 0.0, 60.0}, {"/other/x.mov", 60.0, 10.0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        captureLines();
        router.reset();
        ScrubDiagLog::clear();
        loadReels({reel("/m/a.mov", 0.0), reel("/m/b.mov", 600.0)});
        learn(1, 0.0, 100);
        sessionWatch.proToolsRunning = true;
        sessionWatch.sighting = ProToolsSighting::unavailable();
        model->handlePluginSocketDisconnected();

        accept();
        EXPECT_EQ(
            scrubWith("RECONNEXION sans sonde"),
            (std::vector<std::string>{"RECONNEXION sans sonde : décision différée de 2.0 s"}));
        after(1.0);
        // The offer arrives 1.0 s after the connection, halfway through the delay. It must be
        // remembered without bringing the verdict forward, as the check at 1.9 s confirms.
        if (c.offer) model->offerReelsRestore(*c.offer);
        after(0.9);
        EXPECT_TRUE(sessionWatch.sessionWatchActive()) << "no verdict before 2.0 s";
        // Cleared just before the verdict, so the counts below cover only what the verdict itself
        // sends.
        sentLines.clear();
        after(0.1);
        EXPECT_FALSE(sessionWatch.sessionWatchActive());
        clock.runDue();

        if (c.kept) {
            // Only the paths decide here. The offer with b.mov at 0 s and a.mov at 900 s still
            // matches the loaded a.mov at 0 s and b.mov at 600 s, whatever the order and the
            // starts.
            EXPECT_EQ(model->reels().size(), 2u);
            // Here the kept reel list is sent again together with the waveform, unlike after a
            // return into a session recognised by its name.
            EXPECT_EQ(linesOf("reels_changed").size(), 1u);
            EXPECT_EQ(linesOf("store_waveform").size(), 1u);
            EXPECT_EQ(scrubWith("RECONNEXION :"),
                      (std::vector<std::string>{"RECONNEXION : instance muette ou identique — "
                                                "état conservé et re-semé"}));
        } else {
            EXPECT_TRUE(model->reels().empty());
            EXPECT_TRUE(linesOf("reels_changed").empty())
                << "the new session's plug-in hears no reel list";
            // One shared path does not make the session the same: a.mov is in both lists, but
            // x.mov is not loaded. The whole offer then stays pending for the new session.
            EXPECT_EQ(model->pendingReelsRestore(), c.offer) << "offered for restoring";
            EXPECT_EQ(scrubWith("FIN DE SESSION"),
                      (std::vector<std::string>{
                          "FIN DE SESSION (l'instance annonce 2 bobine(s) étrangère(s))"}));
        }
    }
}

// Every connection asks the probe, but only one decision may be pending. Two or three timers would
// each give a verdict at 2.0 s and re-seed the plug-in more than once.
TEST_F(ConnectionLifecycle, OnlyTheFirstConnectionOfAWatchSchedulesAVerdict) {
    sessionWatch.proToolsRunning = true;
    model->handlePluginSocketDisconnected();
    sessionWatch.calls.clear();
    accept();
    accept();
    accept();
    EXPECT_EQ(std::count(sessionWatch.calls.begin(), sessionWatch.calls.end(), "sight"), 3);
    EXPECT_EQ(scrubWith("RECONNEXION sans sonde").size(), 1u);
    after(2.0);
    EXPECT_EQ(scrubWith("RECONNEXION :").size(), 1u);
    // Waits well past the verdict to show that the later connections left no decision of their own
    // behind.
    after(10.0);
    EXPECT_EQ(scrubWith("RECONNEXION :").size(), 1u);
}

// Loads three segments across two bands and expects them in the order of their starts, 12, 30 and
// 100 s, without grouping by band. The two looks come last.
TEST_F(ConnectionLifecycle, TheReseedSendsEverySegmentThenBothLooks) {
    model->pushLearnedStateToPlugins();
    clock.runDue();
    EXPECT_TRUE(sentLines.empty()) << "an empty mirror sends not even the looks";

    model->loadPluginCache({0.123456f, 0.5f}, 100.0, 12.0, 1);
    learn(2, 30.0, 3);
    learn(1, 100.0, 1);
    sentLines.clear();
    model->pushLearnedStateToPlugins();
    EXPECT_TRUE(sentLines.empty()) << "formatted off the main thread first";
    clock.runDue();
    ASSERT_EQ(sentLines.size(), 5u);
    // Samples are written with four decimals, so 0.123456 becomes 0.1235 and 0.5 becomes 0.5000.
    EXPECT_EQ(sentLines[0],
              R"({"type":"store_waveform","band":1,"start":12.0,"samples":[0.1235,0.5000]})");
    EXPECT_EQ(
        sentLines[1],
        R"({"type":"store_waveform","band":2,"start":30.0,"samples":[0.5000,0.5000,0.5000]})");
    EXPECT_EQ(sentLines[2],
              R"({"type":"store_waveform","band":1,"start":100.0,"samples":[0.5000]})");
    EXPECT_TRUE(sentLines[3].starts_with(R"({"type":"set_band_settings","band":1,)"));
    EXPECT_TRUE(sentLines[4].starts_with(R"({"type":"set_band_settings","band":2,)"));
    EXPECT_EQ(scrubWith("RE-SEMIS"),
              (std::vector<std::string>{"RE-SEMIS : 3 segment(s) + look renvoyés au plugin"}));

    sentLines.clear();
    Access::setLearnStarting(*model, true);
    model->pushLearnedStateToPlugins();
    clock.runDue();
    EXPECT_TRUE(sentLines.empty()) << "a learn sends its own segments";
}

// A line carries at most 1,000,000 samples. With 100 samples per second that is 10,000 s, so the
// 2,500,000 samples from 5.0 s are cut into lines that start at 5, 10005 and 20005 s.
TEST_F(ConnectionLifecycle, TheReseedSplitsALongSegmentIntoLinesUnderTheLinkLimit) {
    learn(1, 5.0, 2'500'000);
    sentLines.clear();
    model->pushLearnedStateToPlugins();
    clock.runDue();
    const auto lines = linesOf("store_waveform");
    ASSERT_EQ(lines.size(), 3u);
    const char* starts[] = {R"("start":5.0,)", R"("start":10005.0,)", R"("start":20005.0,)"};
    const size_t counts[] = {1'000'000, 1'000'000, 500'000};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_NE(lines[i].find(starts[i]), std::string::npos) << i;
        // A list of n samples has n - 1 commas, and the fields before it add three more, hence n +
        // 2.
        EXPECT_EQ(size_t(std::count(lines[i].begin(), lines[i].end(), ',')), counts[i] + 2) << i;
        // Each sample takes seven characters with its comma, so a full line is about 7 million
        // characters long, well below this limit.
        EXPECT_LT(lines[i].size(), size_t{16'777'216});
    }
}

TEST_F(ConnectionLifecycle, ARenamedTrackCarriesOneBandSourceAndAClosedInstanceClearsOne) {
    model->setBand1Source("Dialog");
    model->setBand2Source("Dialog");
    model->pluginConnectionAnnounced(7, "Dialog", 200);
    model->pluginConnectionAnnounced(5, "Music", 100);
    model->pluginConnectionAnnounced(9, "Dialog", 200);
    // The list is ordered by time and not by arrival: instance 5 was announced second but has the
    // earliest time. Instances 7 and 9 share the time 200 and keep 7 first.
    EXPECT_EQ(model->pluginInstances(),
              (std::vector<Instance>{{5, "Music", 100}, {7, "Dialog", 200}, {9, "Dialog", 200}}));
    sentLines.clear();

    // The same id with a new name is a rename. Band 1 follows although instance 9 still announces
    // Dialog, and the new time of 999 is ignored.
    model->pluginConnectionAnnounced(7, "Dialog 2", 999);
    EXPECT_EQ(model->pluginInstances(),
              (std::vector<Instance>{{5, "Music", 100}, {7, "Dialog 2", 200}, {9, "Dialog", 200}}))
        << "the instance keeps its place and time";
    EXPECT_EQ(model->band1Source(), "Dialog 2");
    EXPECT_EQ(model->band2Source(), "Dialog") << "only one band follows";
    ASSERT_EQ(sentLines.size(), 1u);
    EXPECT_TRUE(sentLines[0].starts_with(R"({"type":"set_band_settings","band":1,)"));

    model->setBand1Source("Dialog");
    model->pluginConnectionAnnounced(11, "Dialog", 300);
    model->pluginConnectionClosed(42);  // unknown: nothing
    model->pluginConnectionClosed(9);
    EXPECT_EQ(model->band1Source(), "Dialog") << "instance 11 still announces Dialog";
    // With 11 gone no listed instance is called Dialog any more. One closing clears one band only,
    // so band 2 keeps the name.
    model->pluginConnectionClosed(11);
    EXPECT_EQ(model->band1Source(), "") << "band 1 before band 2";
    EXPECT_EQ(model->band2Source(), "Dialog");
    EXPECT_EQ(model->pluginInstances(),
              (std::vector<Instance>{{5, "Music", 100}, {7, "Dialog 2", 200}}));
    EXPECT_EQ(sentLines.size(), 1u) << "closing sends nothing";
}

// The console renames an announced instance by its track; the instance answers with a new hello.
// A name that the plug-in would refuse is not sent, and the outcome says why.
TEST_F(ConnectionLifecycle, ARenameIsSentOnlyForAnAnnouncedTrack) {
    using Outcome = WaveformViewModel::RenameOutcome;
    model->pluginConnectionAnnounced(7, "Quorvelle 1", 100);
    model->pluginConnectionAnnounced(8, "Music", 200);
    // The names are tried on a list that does not change between cases: a rename that was sent
    // alters nothing in the model until the instance announces itself again. The cases therefore
    // do not depend on their order.
    struct Case {
        const char* track;
        std::string name;
        Outcome outcome;
        std::string line;  // sent, if any
    };
    const Case cases[] = {
        {"Quorvelle 1", "Dialogue", Outcome::sent,
         R"({"type":"rename_instance","track":"Quorvelle 1","name":"Dialogue"})"},
        {"Quorvelle 1", "  Music stem  ", Outcome::sent,
         R"({"type":"rename_instance","track":"Quorvelle 1","name":"Music stem"})"},
        {"Quorvelle 1", std::string(64, 'a'), Outcome::sent,
         R"({"type":"rename_instance","track":"Quorvelle 1","name":")" + std::string(64, 'a') +
             R"("})"},
        {"Quorvelle 2", "Dialogue", Outcome::notListed, ""},
        {"Quorvelle 1", "   ", Outcome::nothingVisible, ""},
        {"Quorvelle 1", "", Outcome::nothingVisible, ""},
        {"Quorvelle 1", "\u00A0\u200D", Outcome::nothingVisible, ""},
        {"Quorvelle 1", "Quorvelle 1", Outcome::unchanged, ""},
        {"Quorvelle 1", "Music", Outcome::taken, ""},
        {"Quorvelle 1", std::string(65, 'a'), Outcome::tooLong, ""},
        {"Quorvelle 1", "\u202Eeugolaid", Outcome::hiddenCharacter, ""},
        {"Quorvelle 1", "Dia\nlogue", Outcome::hiddenCharacter, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.track) + " -> \"" + c.name + "\"");
        sentLines.clear();
        // Spaces around the name are removed before it is sent. A length of 64 characters still
        // passes while 65 is refused, and a name of only spaces or invisible characters counts as
        // empty.
        EXPECT_EQ(model->renamePluginInstance(c.track, c.name), c.outcome);
        EXPECT_EQ(sentLines,
                  c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    }
    // The instance's new hello takes its place in the list.
    model->pluginConnectionAnnounced(7, "Dialogue", 100);
    EXPECT_EQ(model->pluginInstances(),
              (std::vector<Instance>{{7, "Dialogue", 100}, {8, "Music", 200}}));
}

// The alert needs three things at once: 3 s of watching, no live socket, and no earlier alert in
// the same watch. The test lifts these conditions one after the other.
TEST_F(ConnectionLifecycle, TheFastLossAlertFiresOnceAfter3sOfAConfirmedSession) {
    int sockets = 0;
    // The callback reads the local variable by reference, so the test can change the number of
    // sockets between calls without setting it again.
    model->livePluginSocketCount = [&] { return sockets; };
    sessionWatch.proToolsRunning = true;
    model->handlePluginSocketDisconnected();

    after(2.5);
    model->maybeFireFastLossAlert();
    EXPECT_FALSE(model->pluginLostWarningPending()) << "too early";
    after(0.5);
    sockets = 1;
    // The time is reached here and only the socket holds the alert back. This refused attempt must
    // not use up the watch's single alert, which fires as soon as the count returns to 0.
    model->maybeFireFastLossAlert();
    EXPECT_FALSE(model->pluginLostWarningPending()) << "a plug-in is connected again";
    sockets = 0;
    model->maybeFireFastLossAlert();
    EXPECT_TRUE(model->pluginLostWarningPending());
    // Acknowledging clears the flag, so the next check can tell an alert raised a second time from
    // one that was just left standing.
    model->acknowledgePluginLostWarning();
    model->maybeFireFastLossAlert();
    EXPECT_FALSE(model->pluginLostWarningPending()) << "once per watch";
    EXPECT_EQ(scrubWith("ALERTE rapide"),
              (std::vector<std::string>{
                  "ALERTE rapide (3 s, session confirmée toujours ouverte) : état conservé"}));

    // A new watch may alert again.
    model->handlePluginSocketDisconnected();
    // The 3 s start again with the new watch, and so does the right to one alert.
    after(3.0);
    model->maybeFireFastLossAlert();
    EXPECT_TRUE(model->pluginLostWarningPending());
}

}  // namespace
}  // namespace qv::test
