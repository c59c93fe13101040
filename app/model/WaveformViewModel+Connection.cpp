// The plug-in connections: episodes, reconnection verdicts, announcements, heartbeat, flash, the
// lost-plug-in banner and the end of a session.

#include <algorithm>
#include <set>

#include "app/link/PluginLines.h"
#include "app/model/WaveformViewModel.h"
#include "engine/ReelRouterPort.h"
#include "engine/ScrubDiagLog.h"
#include "engine/base/HostClock.h"
#include "engine/base/InstanceNameRule.h"

namespace qv {
namespace {

// Decides what survives when the plug-in link drops and comes back. A closed socket freezes
// playback, then either starts a session watch, if Pro Tools still runs, or ends the session. A
// connection during the watch is settled by session name, or else by comparing the reel paths
// announced over a short delay; a match sends the kept state again, a mismatch resets it. The
// heartbeat is a separate path that only marks the plug-in disconnected. Handlers belong on the
// main thread, and delayed steps return to the model through afterDelay().
constexpr int64_t kLostBannerDelayNs = 1'500'000'000;
constexpr int64_t kFlashNs = 2'200'000'000;
// Counted from the latest report, not from the start of the connection.
constexpr int64_t kHeartbeatNs = 8 * kNsPerSecond;
constexpr int64_t kReconnectVerdictNs = 2 * kNsPerSecond;
// Counted from the start of the session watch.
constexpr int64_t kFastLossAlertNs = 3 * kNsPerSecond;

}  // namespace

TaskHandle WaveformViewModel::afterDelay(int64_t delayNs,
                                         std::function<void(WaveformViewModel&)> step) {
    // A delayed step can outlive the model, so it holds a weak reference instead of this. The step
    // runs only if the shared cell still exists and its pointer is not null; it receives the model
    // as an argument and need not capture it.
    std::weak_ptr<WaveformViewModel*> weak = alive_;
    return main_.postAfter(delayNs, [weak, step = std::move(step)] {
        const auto alive = weak.lock();
        if (alive && *alive) step(**alive);
    });
}

// ---- Banner, flash, heartbeat ---------------------------------------------------------------

void WaveformViewModel::pluginConnectedChangedFrom(bool old) {
    if (old == pluginConnected_) return;
    // Cancelled on either change, so a plug-in that returns 1 s after its loss never brings up the
    // banner due at 1.5 s.
    pluginLostBannerTask_.cancel();
    if (!pluginConnected_) {
        pluginLostBannerTask_ = afterDelay(
            kLostBannerDelayNs, [](WaveformViewModel& m) { m.setPluginLostBannerVisible(true); });
    } else {
        setPluginLostBannerVisible(false);
    }
}

void WaveformViewModel::triggerConnectionFlash() {
    assertMainThread();
    // A running flash is neither prolonged nor restarted.
    if (pluginConnectionFlash_) return;
    setPluginConnectionFlash(true);
    // The guard above keeps a second trigger from adding another end step while the flash is on.
    afterDelay(kFlashNs, [](WaveformViewModel& m) { m.setPluginConnectionFlash(false); });
}

// Every report only moves the deadline; one check stays armed and re-arms itself for what is
// left. A timer per report would pile up thousands under a plug-in that reports fast.
void WaveformViewModel::refreshHeartbeat() {
    assertMainThread();
    // The deadline moves on each call, even when a check is already armed; that check reads it
    // when it fires.
    heartbeatDeadlineNs_ = main_.now() + kHeartbeatNs;
    if (!heartbeatArmed_) armHeartbeatCheck(kHeartbeatNs);
}

void WaveformViewModel::armHeartbeatCheck(int64_t delayNs) {
    heartbeatArmed_ = true;
    disconnectTask_ = afterDelay(delayNs, [](WaveformViewModel& m) { m.checkHeartbeat(); });
}

void WaveformViewModel::cancelHeartbeat() {
    // The three go together: a flag left true would keep the next refreshHeartbeat() from arming a
    // check, and a check that still runs stops at the missing deadline.
    disconnectTask_.cancel();
    heartbeatArmed_ = false;
    heartbeatDeadlineNs_.reset();
}

void WaveformViewModel::checkHeartbeat() {
    assertMainThread();
    // This check has used up its timer. The flag must drop first, or the refreshHeartbeat() call
    // below would arm nothing.
    heartbeatArmed_ = false;
    if (!heartbeatDeadlineNs_) return;
    // Armed at 0 s for 8 s, with a report at 5 s, the deadline is 13 s; the check at 8 s finds 5 s
    // left and arms itself for just that.
    const int64_t leftNs = *heartbeatDeadlineNs_ - main_.now();
    if (leftNs > 0) {
        armHeartbeatCheck(leftNs);
        return;
    }
    heartbeatDeadlineNs_.reset();
    // Pro Tools sends nothing while it bounces for a learn.
    if (batchLearn_ || learnStarting_) {
        ScrubDiagLog::log("HEARTBEAT expiré PENDANT un Learn : ignoré, le plugin bounce");
        // Silence during a learn buys another full 8 s, and the question is asked again then.
        refreshHeartbeat();
        return;
    }
    ScrubDiagLog::log("HEARTBEAT expiré : plugin marqué déconnecté, waveform apprise CONSERVÉE");
    // Reels and learned waveform are left alone here, and no session watch starts; that belongs to
    // the closing of the socket.
    setPluginConnected(false);
    lastStoppedPluginTime_.reset();
}

// Leaves sameSessionLossAlerted_ set, so an acknowledged warning does not return during the same
// watch.
void WaveformViewModel::acknowledgePluginLostWarning() {
    assertMainThread();
    setPluginLostWarningPending(false);
}

// ---- Connections ----------------------------------------------------------------------------

void WaveformViewModel::pluginConnectionEstablished() {
    assertMainThread();
    // Further connections keep the first start time, so the episode length spans all of them until
    // handlePluginSocketDisconnected() resets it.
    if (!connectionEpisodeStartedAt_) connectionEpisodeStartedAt_ = main_.now();
    // Without a watch there is no earlier loss to settle, and the connection needs no verdict.
    if (!sessionWatch_->sessionWatchActive()) return;

    sessionWatch_->clearMissingStrikes();
    const ProToolsSighting seen = sessionWatch_->sight();
    const std::optional<std::string> atLoss = sessionWatch_->sessionNameAtDisconnect();
    // The name settles it only when a session is seen now and one was recorded at the loss; if
    // either is lacking, the delayed verdict takes over.
    if (seen.kind == ProToolsSighting::Kind::session && atLoss) {
        if (seen.name == *atLoss) {
            endSessionWatch();
            pushLearnedStateToPlugins();
            ScrubDiagLog::log("RECONNEXION dans « " + seen.name + " » : état conservé et re-semé");
        } else {
            endSession("reconnexion depuis « " + seen.name + " », pas « " + *atLoss + " »");
        }
        return;
    }

    // Nothing tells which session this is: the reels it offers in the next 2.0 s decide.
    if (awaitingReconnectVerdict_) return;
    awaitingReconnectVerdict_ = true;
    // Collecting starts empty, so the verdict rests on announcements made after this reconnection.
    // Connections arriving while it is pending join it and do not clear the list.
    reelsAnnouncedSinceReconnect_.reset();
    ScrubDiagLog::log("RECONNEXION sans sonde : décision différée de 2.0 s");
    afterDelay(kReconnectVerdictNs, [](WaveformViewModel& m) { m.decideAfterReconnect(); });
}

void WaveformViewModel::decideAfterReconnect() {
    assertMainThread();
    // The watch's end clears the flag: a verdict settled meanwhile is not taken again.
    if (!awaitingReconnectVerdict_) return;
    awaitingReconnectVerdict_ = false;
    // Moves the list out and leaves the member empty. No announcement at all is treated like an
    // empty list. The local copy also survives endSession(), which clears the member.
    const std::vector<SavedReelEntry> announced =
        std::exchange(reelsAnnouncedSinceReconnect_, std::nullopt)
            .value_or(std::vector<SavedReelEntry>{});

    // Sets make order and duplicates irrelevant. With a and b loaded, announcing b then a matches,
    // announcing only a is a different session, and announcing nothing counts as a match.
    std::set<std::string> announcedPaths;
    for (const SavedReelEntry& entry : announced) announcedPaths.insert(entry.path);
    std::set<std::string> loadedPaths;
    for (const Reel& reel : reels_) loadedPaths.insert(reel.path);

    // Only paths count: the same files at other starts are the same session.
    if (!announcedPaths.empty() && announcedPaths != loadedPaths) {
        endSession("l'instance annonce " + std::to_string(announcedPaths.size()) +
                   " bobine(s) étrangère(s)");
        // Must follow endSession(), which resets the restore arbitration; the announced reels are
        // then the starting point of the new session.
        setPendingReelsRestore(announced);
        return;
    }
    endSessionWatch();
    // An instance that stayed silent may lack the reels, so they are sent along with the learned
    // state.
    pushCurrentReelsToPlugins();
    pushLearnedStateToPlugins();
    ScrubDiagLog::log("RECONNEXION : instance muette ou identique — état conservé et re-semé");
}

// Only asks for the rename. The instance list and band sources stay as they are until the plug-in
// announces the new name and pluginConnectionAnnounced() takes it over.
WaveformViewModel::RenameOutcome WaveformViewModel::renamePluginInstance(const std::string& track,
                                                                         const std::string& name) {
    assertMainThread();
    namespace rule = instancename;
    const auto announces = [this](const std::string& wanted) {
        return std::any_of(pluginInstances_.begin(), pluginInstances_.end(),
                           [&](const PluginInstance& i) { return i.track == wanted; });
    };
    if (!sendToPlugin || !announces(track)) return RenameOutcome::notListed;
    const std::string trimmed(rule::trimmed(name));
    // Compared after trimming and before the name rule, so the current name with spaces around it
    // counts as unchanged, even if the rule would refuse it.
    if (trimmed == track) return RenameOutcome::unchanged;
    switch (rule::judge(trimmed)) {
        case rule::Verdict::accepted:
            break;
        case rule::Verdict::hiddenCharacter:
            return RenameOutcome::hiddenCharacter;
        case rule::Verdict::tooLong:
            return RenameOutcome::tooLong;
        case rule::Verdict::nothingVisible:
            return RenameOutcome::nothingVisible;
    }
    // Bands refer to an instance by track name, so two instances sharing one would make a band's
    // source ambiguous.
    if (announces(trimmed)) return RenameOutcome::taken;
    sendToPlugin(pluginlines::renameInstance(track, trimmed));
    return RenameOutcome::sent;
}

void WaveformViewModel::pluginConnectionAnnounced(int fd, const std::string& track,
                                                  int64_t connectedAtNs) {
    assertMainThread();
    if (track.empty()) return;
    // Edited as a copy, so the new list is put in place through the setter.
    auto instances = pluginInstances_;
    const auto listed = std::find_if(instances.begin(), instances.end(),
                                     [fd](const PluginInstance& i) { return i.id == fd; });
    if (listed == instances.end()) {
        instances.push_back(PluginInstance{fd, track, connectedAtNs});
        // The list stays in order of connection, whatever order the names arrive in; equal times
        // keep their arrival order.
        std::stable_sort(instances.begin(), instances.end(),
                         [](const PluginInstance& a, const PluginInstance& b) {
                             return a.connectedAtNs < b.connectedAtNs;
                         });
        setPluginInstances(instances);
        return;
    }

    // The track was renamed: the instance keeps its place, at most one band follows the name.
    const std::string oldTrack = std::exchange(listed->track, track);
    setPluginInstances(instances);
    // The bands store the name, not the connection, so a band set to the old track would lose its
    // instance. The session is told as well, so its stored source matches.
    if (band1Source_ == oldTrack) {
        setBand1Source(track);
        pushBandSettingsToSession(1);
    } else if (band2Source_ == oldTrack) {
        setBand2Source(track);
        pushBandSettingsToSession(2);
    }
}

void WaveformViewModel::pluginConnectionClosed(int fd) {
    assertMainThread();
    // A host's name lasts as long as the connection that named it.
    if (std::erase_if(pluginHosts_, [fd](const auto& named) { return named.first == fd; }) > 0)
        reportPluginHost();
    const auto listed = std::find_if(pluginInstances_.begin(), pluginInstances_.end(),
                                     [fd](const PluginInstance& i) { return i.id == fd; });
    // A connection that closed before naming a track was never listed and leaves the bands
    // untouched.
    if (listed == pluginInstances_.end()) return;
    // Copied now because the iterator points into the list that setPluginInstances() is about to
    // replace.
    const std::string track = listed->track;
    auto instances = pluginInstances_;
    std::erase_if(instances, [fd](const PluginInstance& i) { return i.id == fd; });
    setPluginInstances(instances);

    const bool stillAnnounced =
        std::any_of(instances.begin(), instances.end(),
                    [&](const PluginInstance& i) { return i.track == track; });
    // Another connection may carry the same track name; the band then still has a source.
    if (stillAnnounced) return;
    if (band1Source_ == track)
        setBand1Source("");
    else if (band2Source_ == track)
        setBand2Source("");
}

void WaveformViewModel::handlePluginSocketDisconnected() {
    assertMainThread();
    // Comes first so that a pending check cannot report the same loss later.
    cancelHeartbeat();
    stopMMCWind();
    if (pluginConnected_) {
        setPluginConnected(false);
        ScrubDiagLog::log(
            "SOCKET fermé : pluginConnected -> false (veille de session démarre séparément)");
    }

    // Without reports the picture would run on: it stops where the session clock stands now,
    // the router's when reels are loaded, else the clock of the gap frames.
    if (isPlaying_) {
        // One host time and one position serve both clocks, so they stop at the same point and a
        // switch between them causes no jump.
        const uint64_t now = hostNow();
        const auto router = reelRouter();
        const double position =
            router ? router->currentPTPosition(now) : fallbackClock_->position(now);
        if (router) router->pause(position, ExternalSeek::no);
        fallbackClock_->stop(position, now, ExternalSeek::no);
        stopFrozenAt_ = position;
        setIsPlaying(false);
        playStartAnchor_.reset();
        playTransitionAt_.reset();
        ScrubDiagLog::log("SOCKET fermé pendant la lecture : waveform et vidéo figées sur place");
    }

    std::optional<double> episodeSeconds;
    // The length is in seconds, so 90,000,000,000 ns gives 90.0. It stays unset when no episode
    // start was recorded.
    if (connectionEpisodeStartedAt_)
        episodeSeconds = double(main_.now() - *connectionEpisodeStartedAt_) / double(kNsPerSecond);
    connectionEpisodeStartedAt_.reset();

    // Pro Tools still running leaves open whether the session goes on, so the state is kept under
    // watch. Otherwise there is nothing to return to and the session ends at once.
    if (sessionWatch_->isProToolsRunning()) {
        beginSessionWatch(episodeSeconds);
        return;
    }
    endSession("Pro Tools déjà absent");
}

// ---- Session watch and session end ----------------------------------------------------------

void WaveformViewModel::beginSessionWatch(std::optional<double> episodeSeconds) {
    // Clears the flags of an earlier watch, so the new one can raise its own loss alert and
    // collect its own announcements.
    endSessionWatch();
    sessionWatch_->beginSessionWatch(episodeSeconds);
}

void WaveformViewModel::endSessionWatch() {
    sessionWatch_->endSessionWatch();
    awaitingReconnectVerdict_ = false;
    reelsAnnouncedSinceReconnect_.reset();
    sameSessionLossAlerted_ = false;
}

void WaveformViewModel::maybeFireFastLossAlert() {
    assertMainThread();
    if (!sessionWatch_->sessionWatchActive() || sameSessionLossAlerted_) return;
    // A live socket means the plug-in is back. If no counter is installed, this test does not hold
    // the alert back.
    if (livePluginSocketCount && livePluginSocketCount() > 0) return;
    // A call made too early returns without scheduling anything, so the alert depends on a later
    // call. At exactly 3 s it fires.
    if (main_.now() - sessionWatch_->sessionWatchStartedNs() < kFastLossAlertNs) return;
    // Latched for the rest of the watch; endSessionWatch() releases it.
    sameSessionLossAlerted_ = true;
    ScrubDiagLog::log("ALERTE rapide (3 s, session confirmée toujours ouverte) : état conservé");
    setPluginLostWarningPending(true);
}

void WaveformViewModel::endSession(const std::string& reason) {
    assertMainThread();
    // A plug-in of the next session may already be connected: the reset's empty reel list and
    // the old session's unresolved reels must not reach it.
    ReelListObserverSilence silence(*this);
    endSessionWatch();
    ScrubDiagLog::log("FIN DE SESSION (" + reason + ")");
    resetReelsRestoreArbitration();
    setUnresolvedReels({});
    // The silence object lives until the function returns, so it covers the changes made by this
    // reset as well.
    resetToSimulation();
}

void WaveformViewModel::pluginServingChanged(const std::string& failure) {
    assertMainThread();
    if (failure == pluginServingFailure_) return;
    // Stored before the signal, so a directly connected slot that reads the member sees the new
    // text. Repeats of the same text emit nothing.
    pluginServingFailure_ = failure;
    emit pluginServingFailureChanged(pluginServingFailure_);
}

}  // namespace qv
