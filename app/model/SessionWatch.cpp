/*
 * Watches whether the Pro Tools session is still open and reports the end through
 * hooks_.endSession. A timer drives tick(), which reads the window titles; when they are
 * unavailable it asks the scripting client and arms a 45 s fallback. Each source counts its own
 * missing verdicts, and two are needed to end the session. Deferred callbacks reach the object
 * through a weak pointer to alive_, so they do nothing once it is destroyed. beginSessionWatch()
 * resets all state, and its watch number tells late client answers apart.
 */
#include "app/model/SessionWatch.h"

#include <cmath>

#include "app/model/ProToolsSessionProbe.h"
#include "engine/ScrubDiagLog.h"
#include "engine/base/NumberText.h"
#include "platform/accessibility/Accessibility.h"

namespace qv {

namespace {

// applyCadence() takes the last phase whose start has passed, so the phases must stay in ascending
// order of afterSeconds.
struct WatchPhase {
    double afterSeconds;
    double intervalSeconds;
};
// Ticks every 0.5 s for the first 5 s, every 2.0 s until 30 s, then every 30 s.
constexpr WatchPhase kWatchPhases[] = {{0, 0.5}, {5, 2.0}, {30, 30.0}};

// A connection episode shorter than this, with no reel loaded, looks like a session still
// loading: a missing session window is not believed before kYoungEpisodeTrustSeconds.
constexpr double kYoungEpisodeSeconds = 10.0;
constexpr double kYoungEpisodeTrustSeconds = 15.0;
constexpr int64_t kTeardownFallbackNs = 45 * kNsPerSecond;
constexpr int kStrikesToEnd = 2;

using Kind = ProToolsSighting::Kind;

// Both tests are needed: the weak pointer fails once the cell is freed, and the inner pointer is
// null when the watch was destroyed while a running callback still held the cell.
template <typename Fn>
auto withWatch(const std::weak_ptr<SessionWatch*>& weak, Fn&& fn) {
    const auto alive = weak.lock();
    if (alive && *alive) fn(**alive);
}

}  // namespace

SessionWatch::SessionWatch(MainExecutor& main, ax::Accessibility& accessibility, Hooks hooks,
                           SessionQuery query)
    : main_(main),
      accessibility_(accessibility),
      hooks_(std::move(hooks)),
      query_(std::move(query)),
      alive_(std::make_shared<SessionWatch*>(this)),
      startedNs_(main.now()) {}

SessionWatch::~SessionWatch() {
    *alive_ = nullptr;
    timer_.cancel();
    fallback_.cancel();
}

bool SessionWatch::isProToolsRunning() {
    return ax::firstRunningApplication(accessibility_, ax::kProToolsBundleIdentifier).has_value();
}

ProToolsSighting SessionWatch::sight() { return ProToolsSessionProbe::sight(accessibility_); }

double SessionWatch::secondsSinceStart() const {
    return double(main_.now() - startedNs_) / double(kNsPerSecond);
}

// Starting again while a watch is active is allowed: the old timers are cancelled and the counters
// cleared before the first sighting.
void SessionWatch::beginSessionWatch(std::optional<double> episodeSeconds) {
    endSessionWatch();
    active_ = true;
    ++watchNumber_;

    followsYoungEpisode_ = false;
    // An unknown duration counts as short. An episode of 4 s with no reel loaded is young; one of
    // 12 s is not, whatever is loaded.
    if (!episodeSeconds || *episodeSeconds < kYoungEpisodeSeconds) {
        followsYoungEpisode_ = !hooks_.reelsLoaded();
        if (followsYoungEpisode_) {
            ScrubDiagLog::log("VEILLE : épisode de connexion de " +
                              fixedText(episodeSeconds.value_or(0), 1) +
                              " s seulement, aucune bobine chargée — « aucune fenêtre » ne sera "
                              "cru qu'après " +
                              fixedText(kYoungEpisodeTrustSeconds, 0) +
                              " s (chargement de session probable)");
        }
    }

    // Registered once and kept from one watch to the next; proToolsTerminated() ignores events
    // that come while no watch is active.
    if (!terminationObserver_) {
        std::weak_ptr<SessionWatch*> weak = alive_;
        terminationObserver_ =
            accessibility_.observeTerminations([weak](const ax::RunningApplication& app) {
                if (app.bundleIdentifier != ax::kProToolsBundleIdentifier) return;
                withWatch(weak, [](SessionWatch& watch) { watch.proToolsTerminated(); });
            });
    }

    const ProToolsSighting seen = sight();
    switch (seen.kind) {
        case Kind::unavailable:
            ScrubDiagLog::log("VEILLE : sonde indisponible — filet de " +
                              std::to_string(kTeardownFallbackNs / kNsPerSecond) + " s");
            armTeardownFallback();
            break;
        case Kind::noSession:
            // Counted without the trust test; the next trusted verdict confirms it.
            missingStrikes_ = 1;
            ScrubDiagLog::log(
                "VEILLE : plus de fenêtre de session — confirmation au prochain sondage");
            break;
        case Kind::session:
            // This name is the reference for later ticks: the same name confirms the session, a
            // different one ends it.
            nameAtDisconnect_ = seen.name;
            ScrubDiagLog::log("VEILLE : « " + seen.name +
                              " » toujours ouverte — état conservé tant qu'elle l'est");
            break;
    }

    // The start time is set before applyCadence(), which measures from it. An interval of 0
    // matches no phase, so the first timer is sure to be armed.
    startedNs_ = main_.now();
    intervalSeconds_ = 0;
    applyCadence();
}

void SessionWatch::endSessionWatch() {
    active_ = false;
    timer_.cancel();
    timer_ = TaskHandle();
    fallback_.cancel();
    fallback_ = TaskHandle();
    missingStrikes_ = 0;
    ptslMissingStrikes_ = 0;
    ticks_ = 0;
    intervalSeconds_ = 0;
    nameAtDisconnect_.reset();
    followsYoungEpisode_ = false;
    // A scripting-client query in flight runs on; its answer is ignored.
}

void SessionWatch::clearMissingStrikes() {
    missingStrikes_ = 0;
    ptslMissingStrikes_ = 0;
}

void SessionWatch::applyCadence() {
    const double elapsed = secondsSinceStart();
    double interval = kWatchPhases[0].intervalSeconds;
    for (const WatchPhase& phase : kWatchPhases) {
        if (phase.afterSeconds <= elapsed) interval = phase.intervalSeconds;
    }
    // When the phase is unchanged, the timer already armed is left alone. At 7 s elapsed the
    // phases starting at 0 and 5 s both qualify and the later one gives 2.0 s.
    if (interval == intervalSeconds_) return;
    intervalSeconds_ = interval;
    timer_.cancel();
    scheduleFiring(std::llround(interval * double(kNsPerSecond)));
}

void SessionWatch::scheduleFiring(int64_t periodNs) {
    std::weak_ptr<SessionWatch*> weak = alive_;
    timer_ = main_.postAfter(periodNs, [weak, periodNs] {
        withWatch(weak, [periodNs](SessionWatch& watch) {
            // The next firing is armed first, so a tick that changes the cadence or ends the
            // watch cancels it.
            watch.scheduleFiring(periodNs);
            watch.tick();
        });
    });
}

void SessionWatch::tick() {
    ++ticks_;
    applyCadence();

    const ProToolsSighting seen = sight();
    switch (seen.kind) {
        case Kind::unavailable:
            // Logged for the first two ticks only, so a probe that stays silent does not fill the
            // log.
            if (ticks_ <= 2) {
                ScrubDiagLog::log("VEILLE tick " + std::to_string(ticks_) +
                                  " : accessibilité muette, appel PTSL");
            }
            armTeardownFallback();
            askPTSLForSession();
            break;
        case Kind::noSession:
            if (!noSessionVerdictIsTrustworthy("sonde")) break;
            // If the watch began with no session window, one strike is already counted and a first
            // trusted tick ends it, about 0.5 s after the start.
            if (++missingStrikes_ >= kStrikesToEnd) hooks_.endSession("session fermée");
            break;
        case Kind::session:
            // With no name recorded at the start, a session seen now is reported as newly opened.
            if (!nameAtDisconnect_) {
                hooks_.endSession("la session « " + seen.name + " » s'est ouverte");
            } else if (seen.name == *nameAtDisconnect_) {
                missingStrikes_ = 0;
                hooks_.sessionConfirmed();
            } else {
                hooks_.endSession("« " + seen.name + " » a remplacé « " + *nameAtDisconnect_ +
                                  " »");
            }
            break;
    }
}

// Applies to both sources. A verdict that is not trusted also clears both strike counts, so
// counting starts over once verdicts are trusted again.
bool SessionWatch::noSessionVerdictIsTrustworthy(const std::string& source) {
    const std::optional<int> sockets = hooks_.livePluginSockets();
    // A live plug-in socket contradicts a missing session. When the number of sockets is unknown,
    // this test is passed over.
    if (sockets && *sockets > 0) {
        clearMissingStrikes();
        return false;
    }
    // After a young episode, missing windows at 11 and 13 s leave no strike. Ticks at 15 and 17 s
    // are trusted, so the session ends at the second of them.
    if (followsYoungEpisode_ && secondsSinceStart() < kYoungEpisodeTrustSeconds) {
        clearMissingStrikes();
        if (ticks_ < 3) {
            ScrubDiagLog::log("VEILLE (" + source +
                              ") : aucune fenêtre de session, mais épisode jeune — pas conclu "
                              "avant " +
                              fixedText(kYoungEpisodeTrustSeconds, 0) + " s");
        }
        return false;
    }
    return true;
}

void SessionWatch::askPTSLForSession() {
    // One query at a time: ticks can come every 0.5 s while an earlier query is still running.
    if (ptslInFlight_) {
        ScrubDiagLog::log("PTSL : sondage déjà en vol, tick ignoré");
        return;
    }
    if (!active_) return;
    ptslInFlight_ = true;
    const int64_t startedAt = main_.now();
    const uint64_t watch = watchNumber_;
    std::weak_ptr<SessionWatch*> weak = alive_;
    auto answered = [weak, startedAt, watch](ProToolsSighting verdict) {
        withWatch(weak, [&](SessionWatch& self) { self.takePTSLVerdict(verdict, startedAt, watch); });
    };
    if (query_) {
        // The query must answer exactly once, on the main thread. Without an answer ptslInFlight_
        // stays set and no further query is made.
        query_(std::move(answered));
    } else {
        ProToolsSessionProbe::sightViaPTSL(main_, std::move(answered));
    }
}

void SessionWatch::takePTSLVerdict(const ProToolsSighting& verdict, int64_t startedAt,
                                   uint64_t watch) {
    // Cleared before the test for a late answer, because the flag is shared by successive watches:
    // if watch 3 asked and watch 4 is now active, the answer is dropped but watch 4 can ask again.
    ptslInFlight_ = false;
    // An answer to a watch that has ended (another one may have begun since) decides nothing.
    if (!active_ || watch != watchNumber_) {
        ScrubDiagLog::log("PTSL : réponse arrivée après la fin de la veille, ignorée");
        return;
    }
    ScrubDiagLog::log("PTSL : verdict " + sightingText(verdict) + " en " +
                      fixedText(double(main_.now() - startedAt) / double(kNsPerSecond), 2) +
                      " s");
    switch (verdict.kind) {
        case Kind::session:
            ptslMissingStrikes_ = 0;
            fallback_.cancel();
            // An empty handle is what armTeardownFallback() tests for, so the next unavailable
            // tick can arm a full new delay.
            fallback_ = TaskHandle();
            hooks_.sessionConfirmed();
            break;
        case Kind::noSession:
            if (!noSessionVerdictIsTrustworthy("PTSL")) break;
            if (++ptslMissingStrikes_ >= kStrikesToEnd)
                hooks_.endSession("PTSL : aucune session ouverte");
            break;
        case Kind::unavailable:
            break;
    }
}

void SessionWatch::armTeardownFallback() {
    // A fallback already armed keeps its deadline: repeated unavailable ticks do not push the 45 s
    // back.
    if (fallback_.isValid()) return;
    std::weak_ptr<SessionWatch*> weak = alive_;
    fallback_ = main_.postAfter(kTeardownFallbackNs, [weak] {
        withWatch(weak, [](SessionWatch& watch) {
            if (!watch.fallback_.isValid()) return;
            ScrubDiagLog::log("FILET : " + std::to_string(kTeardownFallbackNs / kNsPerSecond) +
                              " s sans verdict de sonde");
            watch.completeTeardown("aucune reconnexion pendant le filet", true);
        });
    });
}

// hooks_ is used again after endSession returns, so that hook must not destroy the watch. The
// warning is skipped when a plug-in is connected or a socket is live; an unknown number of sockets
// counts as none.
void SessionWatch::completeTeardown(const std::string& cause, bool notifyLoss) {
    hooks_.endSession(cause);
    if (!notifyLoss || hooks_.pluginConnected()) return;
    const std::optional<int> sockets = hooks_.livePluginSockets();
    if (!sockets || *sockets <= 0) hooks_.raisePluginLostWarning();
}

void SessionWatch::proToolsTerminated() {
    if (!active_) return;
    hooks_.endSession("Pro Tools s'est terminé");
}

}  // namespace qv
