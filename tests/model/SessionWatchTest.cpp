// The session watch on virtual time: cadence, strikes, the young-episode and net rules, the
// scripting client's queries one at a time, and Pro Tools' termination, with Pro Tools' windows
// in the simulated accessibility layer and the client's answers given by the test.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/model/SessionWatch.h"
#include "engine/ScrubDiagLog.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/VirtualClock.h"
#include "platform/accessibility/SimulatedAccessibility.h"

namespace qv {
namespace {

using Titles = std::vector<std::optional<std::string>>;

constexpr pid_t kProToolsPid = 4242;

// Each test sets what the hooks report through plain members, starts the watch and moves the
// virtual clock. The hooks read those members at each call, so changing liveSockets or reelsLoaded
// in the middle of a watch takes effect at its next look.
class SessionWatchTest : public ::testing::Test {
protected:
    VirtualClock clock;
    ManualExecutor main{clock};
    ax::SimulatedAccessibility ax;

    // What the model would do and know.
    std::vector<std::string> endings;
    int confirmations = 0;
    bool reelsLoaded = false;
    std::optional<int> liveSockets = 0;
    bool pluginConnected = false;
    int lossWarnings = 0;
    // Scripting-client queries not answered yet, oldest first.
    std::vector<std::function<void(ProToolsSighting)>> queries;
    int queriesAsked = 0;

    // Declared after the executor, the accessibility layer and the hook state, so it is destroyed
    // before them and never outlives what it refers to.
    std::unique_ptr<SessionWatch> watch;
    const int64_t t0 = clock.nowNs();

    void SetUp() override {
        auto settings = std::make_shared<InMemorySettings>();
        // Logging has to be on for the watch's lines to reach the file that scrubLines() reads,
        // and the file is cleared so that counts start from zero in each test.
        settings->set(kDiagnosticLoggingEnabledKey, true);
        EngineSettings::install(settings);
        ScrubDiagLog::clear();
        SessionWatch::Hooks hooks;
        hooks.endSession = [this](const std::string& reason) {
            // This calls back into the watch from inside its own hook, so the watch has to bear
            // being ended there. The reason is copied only afterwards, so the referenced string
            // must still exist once the watch has ended.
            watch->endSessionWatch();  // as the model does first
            endings.push_back(reason);
        };
        hooks.sessionConfirmed = [this] { ++confirmations; };
        hooks.reelsLoaded = [this] { return reelsLoaded; };
        hooks.livePluginSockets = [this] { return liveSockets; };
        hooks.pluginConnected = [this] { return pluginConnected; };
        hooks.raisePluginLostWarning = [this] { ++lossWarnings; };
        watch = std::make_unique<SessionWatch>(
            main, ax, std::move(hooks), [this](std::function<void(ProToolsSighting)> done) {
                ++queriesAsked;
                queries.push_back(std::move(done));
            });
        ax.launch(std::string(ax::kProToolsBundleIdentifier), kProToolsPid);
    }

    void windows(const Titles& titles) { ax.setWindows(kProToolsPid, titles); }
    // Seconds from the start of the test.
    void at(double seconds) { clock.advanceTo(t0 + std::llround(seconds * 1e9)); }
    double now() const { return double(clock.nowNs() - t0) / 1e9; }
    // Answers the oldest pending query, on the main thread as the real client's answer comes.
    void answer(ProToolsSighting verdict) {
        ASSERT_FALSE(queries.empty());
        // Taken out of the list before it is called, so a query asked as a result is appended
        // behind the remaining ones.
        auto done = std::move(queries.front());
        queries.erase(queries.begin());
        main.post([done = std::move(done), verdict] { done(verdict); });
        clock.runDue();
    }
    static std::vector<std::string> scrubLines() {
        std::ifstream in(ScrubDiagLog::path());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line.size() > 13 ? line.substr(13) : std::string());
        return lines;
    }
    static int scrubCount(const std::string& prefix) {
        int count = 0;
        for (const std::string& line : scrubLines()) count += line.starts_with(prefix);
        return count;
    }
};

TEST_F(SessionWatchTest, TicksEveryHalfSecondThenEveryTwoThenEveryThirty) {
    windows({"Edit: Film"});
    watch->beginSessionWatch(60.0);
    ASSERT_EQ(watch->sessionNameAtDisconnect(), "Film");
    struct Step {
        double at;
        int ticks;
        double interval;
    };
    // Ten ticks at 0.5 s reach 5.0 s, thirteen at 2 s reach 31.0 s, then each takes 30 s: 61, 91
    // and 121 s make 24, 25 and 26. The interval shown right after a tick is the one leading to
    // the next, hence 2.0 already at 5.0 s. Times just before each change check that no tick comes
    // early.
    const Step steps[] = {
        {0.0, 0, 0.5},   {0.49, 0, 0.5},  {0.5, 1, 0.5},   {4.5, 9, 0.5},   {5.0, 10, 2.0},
        {6.99, 10, 2.0}, {7.0, 11, 2.0},  {29.0, 22, 2.0}, {30.99, 22, 2.0}, {31.0, 23, 30.0},
        {60.99, 23, 30.0}, {61.0, 24, 30.0}, {121.0, 26, 30.0},
    };
    for (const Step& s : steps) {
        at(s.at);
        EXPECT_EQ(watch->ticks(), s.ticks) << "at " << s.at;
        EXPECT_EQ(watch->intervalSeconds(), s.interval) << "at " << s.at;
    }
    EXPECT_EQ(confirmations, 26) << "every tick confirms the session seen at the loss";
    EXPECT_TRUE(endings.empty());
    EXPECT_FALSE(watch->teardownFallbackArmed()) << "the windows answer: no net";

    watch->endSessionWatch();
    at(300.0);
    EXPECT_EQ(watch->ticks(), 0);
    EXPECT_EQ(watch->intervalSeconds(), 0.0);
    EXPECT_EQ(confirmations, 26) << "no tick after the end";
}

TEST_F(SessionWatchTest, WindowVerdictsEndTheSession) {
    struct Case {
        const char* name;
        Titles atLoss;
        Titles later;
        bool reelsLoaded;
        double endsAt;  // 0: never within 60 s
        std::string reason;
    };
    // Each case shows one set of windows at the loss and another from the first tick on. In the
    // last one session A has moved from an Edit to a Mix window beside a window of B: the session
    // known at the loss is still found, so B is not taken as its replacement.
    const Case cases[] = {
        {"closed after a long episode", {"Edit: Film"}, {}, false, 0.5, "session fermée"},
        {"replaced", {"Edit: A"}, {"Mix: B"}, false, 0.5, "« B » a remplacé « A »"},
        {"opened where none was", {}, {"Edit: New"}, false, 0.5,
         "la session « New » s'est ouverte"},
        {"still open", {"Edit: A"}, {"Mix: A", "Edit: B"}, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        endings.clear();
        clock.advanceTo(clock.nowNs() + 1000 * kNsPerSecond);
        const double base = now();
        reelsLoaded = c.reelsLoaded;
        windows(c.atLoss);
        watch->beginSessionWatch(60.0);
        windows(c.later);
        at(base + 60.0);
        if (c.endsAt == 0) {
            EXPECT_TRUE(endings.empty());
            EXPECT_TRUE(watch->sessionWatchActive());
            watch->endSessionWatch();
            continue;
        }
        ASSERT_EQ(endings, std::vector<std::string>{c.reason});
        EXPECT_FALSE(watch->sessionWatchActive());
    }
}

TEST_F(SessionWatchTest, AfterAShortEpisodeWithoutReelsNoSessionIsBelievedOnlyAfter15s) {
    windows({});
    watch->beginSessionWatch(4.0);
    EXPECT_TRUE(watch->followsYoungEpisode());
    EXPECT_EQ(watch->missingStrikes(), 1) << "the first sighting counts untested";
    at(0.5);
    EXPECT_EQ(watch->missingStrikes(), 0) << "the first untrusted verdict clears it";
    at(14.99);
    EXPECT_TRUE(endings.empty());
    // Ticks fall at 5, 7, 9, 11, 13 and 15 s here, so the one at 15.0 s is the first whose missing
    // window is believed. It gives strike 1 and the tick at 17.0 s gives strike 2, which ends the
    // session.
    at(15.0);
    EXPECT_EQ(watch->missingStrikes(), 1);
    EXPECT_TRUE(endings.empty());
    at(16.99);
    EXPECT_TRUE(endings.empty());
    at(17.0);
    EXPECT_EQ(endings, std::vector<std::string>{"session fermée"});
    const std::vector<std::string> lines = scrubLines();
    EXPECT_EQ(lines.front(),
              "VEILLE : épisode de connexion de 4.0 s seulement, aucune bobine chargée — "
              "« aucune fenêtre » ne sera cru qu'après 15 s (chargement de session probable)");
    // Fourteen ticks, from 0.5 s to 13 s, reach this same verdict, but only the first two are
    // logged.
    EXPECT_EQ(scrubCount("VEILLE (sonde) : aucune fenêtre de session, mais épisode jeune — pas "
                         "conclu avant 15 s"),
              2)
        << "written on ticks 1 and 2 only";
}

TEST_F(SessionWatchTest, AShortEpisodeWithAReelOrAnUnknownLengthFollowsTheRules) {
    struct Case {
        const char* name;
        std::optional<double> episode;
        bool reelsLoaded;
        bool young;
        double endsAt;
    };
    // The first look at the empty windows is strike 1 and the tick at 0.5 s strike 2, unless the
    // episode counts as young. A loaded reel rules that out even after 4 s, a length of exactly 10
    // s is no longer young, and an unknown length is treated as young and waits until 17 s.
    const Case cases[] = {
        {"short, a reel loaded", 4.0, true, false, 0.5},
        {"unknown length, no reel", std::nullopt, false, true, 17.0},
        {"10 s exactly, no reel", 10.0, false, false, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        endings.clear();
        clock.advanceTo(clock.nowNs() + 1000 * kNsPerSecond);
        const double base = now();
        reelsLoaded = c.reelsLoaded;
        windows({});
        watch->beginSessionWatch(c.episode);
        EXPECT_EQ(watch->followsYoungEpisode(), c.young);
        at(base + c.endsAt - 0.01);
        EXPECT_TRUE(endings.empty());
        at(base + c.endsAt);
        EXPECT_EQ(endings, std::vector<std::string>{"session fermée"});
    }
}

TEST_F(SessionWatchTest, AnOpenPluginSocketStopsStrikesFromCounting) {
    windows({"Edit: Film"});
    watch->beginSessionWatch(60.0);
    windows({});
    liveSockets = 1;
    at(40.0);
    EXPECT_TRUE(endings.empty());
    EXPECT_EQ(watch->missingStrikes(), 0);
    // The last tick was at 31.0 s, so the closing of the socket is noticed only at 61.0 s. Nothing
    // seen while the socket was open is carried over: that tick is strike 1 and the one at 91.0 s
    // strike 2.
    liveSockets = 0;
    at(61.0);
    EXPECT_EQ(watch->missingStrikes(), 1);
    at(91.0);
    EXPECT_EQ(endings, std::vector<std::string>{"session fermée"});
}

TEST_F(SessionWatchTest, WithoutAccessibilityTheClientIsAskedOneQueryAtATime) {
    ax.setTrusted(false);
    watch->beginSessionWatch(60.0);
    EXPECT_TRUE(watch->teardownFallbackArmed());
    at(0.5);
    EXPECT_EQ(queriesAsked, 1);
    EXPECT_TRUE(watch->ptslProbeInFlight());
    at(1.5);
    EXPECT_EQ(queriesAsked, 1) << "ticks while a query runs are skipped";
    EXPECT_EQ(scrubCount("PTSL : sondage déjà en vol, tick ignoré"), 2);
    EXPECT_EQ(scrubCount("VEILLE tick "), 2) << "ticks 1 and 2 only";

    // A session answer disarms the net and keeps the state; the next tick asks again.
    at(1.75);
    answer(ProToolsSighting::session(""));
    EXPECT_FALSE(watch->ptslProbeInFlight());
    EXPECT_FALSE(watch->teardownFallbackArmed());
    EXPECT_EQ(confirmations, 1);
    EXPECT_EQ(scrubCount("PTSL : verdict session(\"\") en 1.25 s"), 1);
    at(2.0);
    EXPECT_EQ(queriesAsked, 2);
    EXPECT_TRUE(watch->teardownFallbackArmed()) << "the next muted tick arms the net again";
    answer(ProToolsSighting::session(""));
    EXPECT_FALSE(watch->teardownFallbackArmed());
    // Left unanswered from here: the net armed by the tick at 2.5 s ends the session.
    at(47.49);
    EXPECT_TRUE(endings.empty());
    at(47.5);
    EXPECT_EQ(endings, std::vector<std::string>{"aucune reconnexion pendant le filet"});
}

TEST_F(SessionWatchTest, TheNetEndsTheSession45sAfterTheFirstUnansweredProbe) {
    struct Case {
        const char* name;
        bool pluginConnected;
        std::optional<int> liveSockets;
        int warnings;
    };
    // The session ends in all four cases; they differ only in the warning. An open socket or a
    // connected plug-in suppresses it, while an unwired link counts like no socket at all.
    const Case cases[] = {
        {"no plug-in", false, 0, 1},
        {"link not wired", false, std::nullopt, 1},
        {"a plug-in connected", true, 0, 0},
        {"a socket open", false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        endings.clear();
        lossWarnings = 0;
        queries.clear();
        clock.advanceTo(clock.nowNs() + 1000 * kNsPerSecond);
        const double base = now();
        pluginConnected = c.pluginConnected;
        liveSockets = c.liveSockets;
        ax.setTrusted(false);
        watch->beginSessionWatch(60.0);
        // A query still pending at 10 s is answered as unavailable, which is no verdict: the net
        // keeps its time, 45 s from the loss.
        at(base + 10.0);
        while (!queries.empty()) answer(ProToolsSighting::unavailable());
        at(base + 44.99);
        EXPECT_TRUE(endings.empty());
        at(base + 45.0);
        EXPECT_EQ(endings, std::vector<std::string>{"aucune reconnexion pendant le filet"});
        EXPECT_EQ(lossWarnings, c.warnings);
    }
    EXPECT_EQ(scrubCount("FILET : 45 s sans verdict de sonde"), 4);
}

TEST_F(SessionWatchTest, WindowVerdictsDoNotDisarmTheNet) {
    ax.setTrusted(false);
    watch->beginSessionWatch(60.0);
    EXPECT_TRUE(watch->teardownFallbackArmed());
    // From the first tick on the windows answer (no session, not believed while a socket is
    // open): no query, and the net stays armed.
    ax.setTrusted(true);
    windows({});
    liveSockets = 1;
    at(44.99);
    EXPECT_EQ(queriesAsked, 0);
    EXPECT_TRUE(endings.empty());
    // The count runs from the muted look at the loss, not from the last tick. Unlike a session
    // answer from the client, window verdicts leave it running, and the open socket holds back
    // only the warning, not the ending.
    at(45.0);
    EXPECT_EQ(endings, std::vector<std::string>{"aucune reconnexion pendant le filet"});
    EXPECT_EQ(lossWarnings, 0) << "a socket is open";
}

TEST_F(SessionWatchTest, TwoTrustedClientVerdictsOfNoSessionEndTheSession) {
    ax.setTrusted(false);
    watch->beginSessionWatch(60.0);
    at(0.5);
    // Answered before the tick at 1.0 s, because a tick that finds a query in flight asks nothing
    // new. The unavailable answer that follows neither adds a strike nor clears this first one.
    answer(ProToolsSighting::noSession());
    EXPECT_EQ(watch->ptslMissingStrikes(), 1);
    at(1.0);
    answer(ProToolsSighting::unavailable());
    EXPECT_EQ(watch->ptslMissingStrikes(), 1) << "unavailable changes no counter";
    at(1.5);
    EXPECT_TRUE(endings.empty());
    answer(ProToolsSighting::noSession());
    EXPECT_EQ(endings, std::vector<std::string>{"PTSL : aucune session ouverte"});
}

TEST_F(SessionWatchTest, AnswersAfterTheWatchEndedAreIgnoredAndFreeTheNextQuery) {
    ax.setTrusted(false);
    watch->beginSessionWatch(60.0);
    at(0.5);
    ASSERT_EQ(queries.size(), 1u);
    watch->endSessionWatch();
    // The new watch inherits the query still in flight from the one before. Its answer gives the
    // new watch no strike, but it does free the place for the query of the tick at 1.5 s.
    watch->beginSessionWatch(60.0);
    at(1.0);
    EXPECT_EQ(queriesAsked, 1) << "still one in flight";
    answer(ProToolsSighting::noSession());
    EXPECT_EQ(watch->ptslMissingStrikes(), 0) << "the answer belonged to the earlier watch";
    EXPECT_FALSE(watch->ptslProbeInFlight());
    EXPECT_EQ(scrubCount("PTSL : réponse arrivée après la fin de la veille, ignorée"), 1);
    at(1.5);
    EXPECT_EQ(queriesAsked, 2);

    // After the watch is gone, an answer finds nothing.
    watch.reset();
    // The completion is still held by the test and runs without its watch; getting through this
    // call is the whole check.
    answer(ProToolsSighting::noSession());
}

TEST_F(SessionWatchTest, ProToolsQuittingEndsAWatchOtherApplicationsDoNot) {
    ax.launch("com.example.Other", 77);
    windows({"Edit: Film"});
    ax.terminate(77);
    // Even a second Pro Tools process may come and go here, since a quit has no effect while no
    // watch runs.
    ax.launch(std::string(ax::kProToolsBundleIdentifier), 4343);
    ax.terminate(4343);
    EXPECT_TRUE(endings.empty()) << "no watch has run yet";

    watch->beginSessionWatch(60.0);
    ax.launch("com.example.Other", 78);
    ax.terminate(78);
    EXPECT_TRUE(endings.empty());
    EXPECT_TRUE(watch->isProToolsRunning());
    ax.terminate(kProToolsPid);
    EXPECT_EQ(endings, std::vector<std::string>{"Pro Tools s'est terminé"});
    EXPECT_FALSE(watch->isProToolsRunning());
}

}  // namespace
}  // namespace qv
