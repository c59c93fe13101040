// The session's reel list: offers from the plug-ins, restores, unresolved reels and the
// "reels_changed" line that keeps the plug-ins' copy current.

#include <algorithm>
#include <utility>

#include "app/link/PluginLines.h"
#include "app/model/WaveformViewModel.h"
#include "engine/ScrubDiagLog.h"
#include "engine/base/HostClock.h"
#include "engine/base/NumberText.h"

namespace qv {
namespace {

// How long a first connection waits for a "restore_reels" before the loaded reels are pushed: 2 s.
constexpr int64_t kFirstConnectionVerdictNs = 2 * kNsPerSecond;

// Compares the path text exactly; two spellings of the same file count as different reels.
bool anyReelAt(const std::vector<Reel>& reels, const std::string& path) {
    return std::any_of(reels.begin(), reels.end(),
                       [&](const Reel& reel) { return reel.path == path; });
}

// Keeps the list ordered by start. The sort is stable and the new reel is appended first, so at an
// equal start it lands after those already there: adding 10 to 10, 20 puts it second.
void insertByStart(std::vector<WaveformViewModel::UnresolvedReel>& list,
                   WaveformViewModel::UnresolvedReel reel) {
    list.push_back(std::move(reel));
    std::stable_sort(
        list.begin(), list.end(),
        [](const WaveformViewModel::UnresolvedReel& a, const WaveformViewModel::UnresolvedReel& b) {
            return a.startSeconds < b.startSeconds;
        });
}

}  // namespace

// The silencer is a count, so silenced stretches can nest; sending resumes once it is back at
// zero.
void WaveformViewModel::setupReelListObserver() {
    connect(this, &WaveformViewModel::reelsChanged, this, [this](const std::vector<Reel>& reels) {
        if (reelListObserverSilenced_ == 0) sendReelsToPlugin(reels);
    });
}

void WaveformViewModel::sendReelsToPlugin(const std::vector<Reel>& reels) {
    assertMainThread();
    // A restore sends its result when it ends; the frame-rate hold sends when it is lifted.
    if (restoringReelsGeneration_) return;
    if (isBlockedByFrameRateMismatch_) return;

    std::vector<SavedReelEntry> entries;
    entries.reserve(reels.size() + unresolvedReels_.size());
    for (const Reel& reel : reels)
        entries.push_back(SavedReelEntry{reel.path, reel.startSeconds, reel.durationSeconds()});
    // Reels that failed to reopen stay in the session's list.
    for (const UnresolvedReel& unresolved : unresolvedReels_) {
        // A reel that is loaded again wins over its unresolved entry, so the same path is not sent
        // twice.
        if (!anyReelAt(reels, unresolved.path))
            entries.push_back(SavedReelEntry{unresolved.path, unresolved.startSeconds,
                                             unresolved.durationSeconds});
    }
    // Merges the two groups by start: loaded reels at 0 and 20 with an unresolved one at 10 go out
    // as 0, 10, 20. At equal starts the loaded reel stays first.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SavedReelEntry& a, const SavedReelEntry& b) {
                         return a.startSeconds < b.startSeconds;
                     });
    if (!sendToPlugin) return;
    if (const auto line = pluginlines::reelsChanged(entries)) sendToPlugin(*line);
}

void WaveformViewModel::pushCurrentReelsToPlugins() {
    assertMainThread();
    // An empty list never overwrites the session's list from here.
    if (reels_.empty() && unresolvedReels_.empty()) return;
    sendReelsToPlugin(reels_);
}

void WaveformViewModel::offerReelsRestore(const std::vector<SavedReelEntry>& reels) {
    assertMainThread();
    // Any announcement settles the first-connection wait, even an empty one, and the delayed
    // verdict then does nothing.
    awaitingFirstConnectionReelVerdict_ = false;
    ScrubDiagLog::log(
        "restore_reels reçu du plugin : " + std::to_string(reels.size()) +
        " bobine(s) (meilleure offre jusque-là : " + std::to_string(bestOfferedReelCount_) + ")");
    // Recorded before the size test, so the reconnect verdict also sees a shorter or empty list.
    if (awaitingReconnectVerdict_) reelsAnnouncedSinceReconnect_ = reels;
    // Only a strictly larger offer replaces the pending one: after 3 reels, another 3 is ignored
    // and 5 is taken.
    if (!reels.empty() && int64_t(reels.size()) > bestOfferedReelCount_) {
        bestOfferedReelCount_ = int(reels.size());
        setPendingReelsRestore(reels);
    }
}

void WaveformViewModel::reconcileReelsOnPluginConnect() {
    assertMainThread();
    const bool watching = sessionWatch_->sessionWatchActive();
    // All three have to hold for the wait: no instance listed, no active watch and no earlier
    // offer. Otherwise the session's reels are already in play and the push happens at once.
    if (pluginInstances_.empty() && !watching && bestOfferedReelCount_ < 1) {
        // The first instance of a session: its "restore_reels" is worth waiting for.
        awaitingFirstConnectionReelVerdict_ = true;
        ScrubDiagLog::log("CONNEXION plugin : 1re instance, décision bobines différée de " +
                          numberText(double(kFirstConnectionVerdictNs) / double(kNsPerSecond)) +
                          " s (bobines chargées : " + std::to_string(reels_.size()) + ")");
        afterDelay(kFirstConnectionVerdictNs,
                   [](WaveformViewModel& m) { m.resolveFirstConnectionReelVerdict(); });
        return;
    }
    ScrubDiagLog::log("CONNEXION plugin : push immédiat des bobines (instances=" +
                      std::to_string(pluginInstances_.size()) +
                      " veille=" + (watching ? "true" : "false") +
                      " meilleureOffre=" + std::to_string(bestOfferedReelCount_) +
                      " bobines=" + std::to_string(reels_.size()) + ")");
    pushCurrentReelsToPlugins();
}

void WaveformViewModel::resolveFirstConnectionReelVerdict() {
    assertMainThread();
    // The delayed call is not cancelled when an offer arrives; this flag is what tells it that the
    // matter is settled.
    if (!awaitingFirstConnectionReelVerdict_) {
        ScrubDiagLog::log("Verdict 1re connexion : déjà tranché par une annonce du plugin");
        return;
    }
    awaitingFirstConnectionReelVerdict_ = false;
    ScrubDiagLog::log("Verdict 1re connexion : aucun restore_reels reçu — " +
                      std::to_string(reels_.size()) +
                      " bobine(s) chargée(s) conservée(s), poussée(s) si cadence OK");
    pushCurrentReelsToPlugins();
}

// Lets the next non-empty offer, however short, become the pending one again; a restore already
// pending stays as it is.
void WaveformViewModel::resetReelsRestoreArbitration() {
    assertMainThread();
    bestOfferedReelCount_ = 0;
}

int WaveformViewModel::beginReelsRestore() {
    assertMainThread();
    // Set before the unresolved list is cleared, so a send caused by a slot of that signal is
    // already held back. A second begin takes over: after 4 and then 5, ending 4 changes nothing.
    restoringReelsGeneration_ = ++reelsRestoreCounter_;
    setUnresolvedReels({});
    return *restoringReelsGeneration_;
}

void WaveformViewModel::endReelsRestore(int generation) {
    assertMainThread();
    // A restore that another one superseded ends without a word.
    if (restoringReelsGeneration_ != generation) return;
    // Has to come before the send, which returns at once while a generation is set.
    restoringReelsGeneration_.reset();
    sendReelsToPlugin(reels_);
}

void WaveformViewModel::noteUnresolvedReel(const SavedReelEntry& entry,
                                           UnresolvedReel::Reason reason, int generation,
                                           std::string detail) {
    assertMainThread();
    // Also ignores a late report after the restore has ended, since an empty optional differs from
    // any number.
    if (restoringReelsGeneration_ != generation) return;
    const bool listed =
        std::any_of(unresolvedReels_.begin(), unresolvedReels_.end(),
                    [&](const UnresolvedReel& reel) { return reel.path == entry.path; });
    // Within one restore the first reason for a path is kept, whereas noteReelOffline replaces it.
    if (listed) return;
    // Edited as a copy and handed to the setter, so the change is signalled.
    auto unresolved = unresolvedReels_;
    insertByStart(unresolved, UnresolvedReel{entry.path, entry.startSeconds, entry.durationSeconds,
                                             reason, std::move(detail)});
    setUnresolvedReels(unresolved);
}

void WaveformViewModel::noteReelOffline(const SavedReelEntry& entry, UnresolvedReel::Reason reason,
                                        std::string detail) {
    assertMainThread();
    // What it failed with now replaces what it failed with when it last reopened.
    auto unresolved = unresolvedReels_;
    std::erase_if(unresolved, [&](const UnresolvedReel& reel) { return reel.path == entry.path; });
    insertByStart(unresolved, UnresolvedReel{entry.path, entry.startSeconds, entry.durationSeconds,
                                             reason, std::move(detail)});
    setUnresolvedReels(unresolved);
}

void WaveformViewModel::dropUnresolvedReel(const std::string& path) {
    assertMainThread();
    auto unresolved = unresolvedReels_;
    // An unknown path ends here, without a signal or a send.
    if (std::erase_if(unresolved, [&](const UnresolvedReel& r) { return r.path == path; }) == 0)
        return;
    setUnresolvedReels(unresolved);
    // Without this the plug-ins would keep the dropped reel in their copy of the list.
    sendReelsToPlugin(reels_);
}

// Leaves out entries whose path has been loaded since, as those may still be in unresolvedReels_;
// the order by start is kept.
std::vector<WaveformViewModel::UnresolvedReel> WaveformViewModel::offlineReels() const {
    std::vector<UnresolvedReel> offline;
    for (const UnresolvedReel& reel : unresolvedReels_)
        if (!anyReelAt(reels_, reel.path)) offline.push_back(reel);
    return offline;
}

}  // namespace qv
