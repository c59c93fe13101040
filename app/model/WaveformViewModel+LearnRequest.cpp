// The Learn request: the quiet guards, the refusals published as a summary, the learn state the
// windows show, and the start of the learn's task.

#include <QCoro/QCoroTask>

#include <algorithm>

#include "app/learn/BounceWorkFolder.h"
#include "app/link/InstalledPluginProbe.h"
#include "app/model/SystemWording.h"
#include "app/model/WaveformViewModel.h"
#include "engine/ScrubDiagLog.h"

namespace qv {
namespace {

std::string requestBoolText(bool value) { return value ? "true" : "false"; }

// Log form of the pairings, for example "b1=Dialogue b2=Music"; an empty list gives an empty text.
std::string pairingsText(const std::vector<WaveformViewModel::BandTrack>& pairs) {
    std::string text;
    for (const auto& pair : pairs) {
        if (!text.empty()) text += ' ';
        text += "b" + std::to_string(pair.band) + "=" + pair.track;
    }
    return text;
}

}  // namespace

bool WaveformViewModel::hasAnyLearn() const { return !learnedSegmentsMirror_.empty(); }

std::optional<Uuid> WaveformViewModel::batchLearnActiveReelId() const {
    if (!batchLearn_) return std::nullopt;
    return batchLearn_->reelId;
}

// Counts from 1 while a learn runs, so 0 means that none does.
int WaveformViewModel::batchLearnIndex() const { return batchLearn_ ? batchLearn_->index : 0; }

int WaveformViewModel::batchLearnTotal() const { return batchLearn_ ? batchLearn_->total : 0; }

// The grant watch is cancelled with the summary because its results are shown only there; the two
// access flags are cleared so that they do not reappear with a later summary.
void WaveformViewModel::dismissLearnSummary() {
    assertMainThread();
    setLearnSummary(std::nullopt);
    axGrantWatch_.cancel();
    setAxAccessJustGranted(false);
    setAxGrantedNeedsRelaunch(false);
}

// If either bound is missing, the reels are learned over their full length and the other bound is
// ignored.
void WaveformViewModel::triggerOfflineLearn(std::optional<double> startSeconds,
                                            std::optional<double> endSeconds) {
    assertMainThread();
    if (!startSeconds || !endSeconds) {
        learnReels(reels_, std::nullopt);
        return;
    }
    std::vector<Reel> touched;
    // Overlap is strict at both ends: a reel from 0 to 60 s is not touched by a range of 60 to 90
    // s. When no reel overlaps, learnReels receives an empty list and returns without a summary.
    for (const Reel& reel : reels_)
        if (reel.startSeconds < *endSeconds && reel.endSeconds() > *startSeconds)
            touched.push_back(reel);
    learnReels(touched, TimeSpan{*startSeconds, *endSeconds});
}

void WaveformViewModel::cancelOfflineLearn() { cancelLearnFromPlugin(); }

// Common entry of the learns started here and from a Pro Tools selection. It checks the targets
// and the disk space, resets the state left by the previous learn, then hands the work to runLearn
// and returns at once.
void WaveformViewModel::learnReels(const std::vector<Reel>& reels,
                                   std::optional<TimeSpan> boundsOverride) {
    assertMainThread();
    // One learn at a time: further requests are dropped quietly.
    if (reels.empty() || batchLearn_ || learnStarting_) return;

    const int total = int(reels.size());
    // Every refusal takes this route: logged, published as 0 reels out of the requested total, and
    // with learnStarting_ left clear so that the user can try again.
    const auto refuse = [&](const std::string& reason, const std::string& logLine) {
        ScrubDiagLog::log(logLine);
        setLearnSummary(LearnSummary{0, total, reason});
        setLearnStarting(false);
    };

    // Not a plain read: a band paired with a new track has that pairing recorded in the session
    // here, even if the learn is refused afterwards.
    std::vector<BandTrack> targets = currentLearnTargets(true);
    if (targets.empty()) {
        const bool anyTrack = std::any_of(pluginInstances_.begin(), pluginInstances_.end(),
                                          [](const PluginInstance& i) { return !i.track.empty(); });
        if (!anyTrack) {
            // Instances whose host gives no track name have not named themselves yet: the
            // plug-in is there, so saying it is missing would send the user looking for it.
            const std::string missing =
                pluginInstances_.empty()
                    ? "No Quorvelle plugin found in the session. Insert it on the track you "
                      "want to learn, then try again."
                    : "The Quorvelle plug-in is in the session, but no instance has announced "
                      "its track yet. Wait a moment, then try again.";
            // A note from the installed plug-in probe takes precedence over the general wording,
            // which is used only when the probe has none.
            refuse(InstalledPluginProbe::learnFailureNote(SystemWording::current().daw())
                       .value_or(missing),
                   "LEARN refusé : aucune instance annoncée | " +
                       InstalledPluginProbe::summaryLine());
            return;
        }
        // Taken without the include filter, so the log shows the pairing that the filter emptied.
        const std::vector<BandTrack> pairings = currentLearnTargets(false);
        std::string reason;
        if (!waveform1InLearn_ && !waveform2InLearn_) {
            reason =
                "Both waveforms are excluded from Learn. Turn \"Include in Learn\" back on in a "
                "waveform card, then try again.";
        } else {
            // Exactly one waveform is included here: with both included, the announced track would
            // have produced a target. With only Waveform 1 included, b is "1" and o is "2", the
            // one holding the track.
            const std::string b = waveform1InLearn_ ? "1" : "2";
            const std::string o = waveform1InLearn_ ? "2" : "1";
            reason = "Waveform " + b + " is set to learn, but no plug-in track is assigned " +
                     "to it. The connected track belongs to Waveform " + o + ", which is " +
                     "excluded. Check the plug-in on Waveform " + b + "'s track is loaded, " +
                     "or use the swap button to move the track to Waveform " + b + ".";
        }
        std::string instances;
        for (size_t i = 0; i < pluginInstances_.size(); ++i)
            instances += (i ? "," : "") + pluginInstances_[i].track;
        refuse(reason, "LEARN refusé (cases/appariement) : inclure1=" +
                           requestBoolText(waveform1InLearn_) + " inclure2=" +
                           requestBoolText(waveform2InLearn_) + " appariement=" +
                           pairingsText(pairings) + " instances=" + instances);
        return;
    }

    double worstSeconds = 0;
    for (const Reel& reel : reels) {
        const double length = boundsOverride ? boundsOverride->end - boundsOverride->start
                                             : reel.durationSeconds();
        // Space is checked for the longest single run, not for the sum: reels of 300 s and 900 s
        // ask for 900 s. With an override, each reel has the same length.
        worstSeconds = std::max(worstSeconds, length);
    }
    if (const auto refusal =
            bounceDiskSpaceRefusal(worstSeconds, std::max<int>(1, int(targets.size())))) {
        refuse(*refusal, "LEARN refusé : " + *refusal);
        return;
    }

    // From here until learnPlannedReels sets batchLearn_, this flag alone keeps a second request
    // out.
    setLearnStarting(true);
    const int64_t acceptedAt = main_.now();
    ScrubDiagLog::log(std::string("LEARN chrono : début (transport ") +
                      (isPlaying_ ? "EN LECTURE" : "à l'arrêt") + ")");
    // A cancel left over from an earlier learn would otherwise stop this one before its first
    // reel.
    batchLearnCancelRequested_ = false;
    // A "learn_cancel" heard before this learn does not stop it.
    learnCancelRequested_ = false;
    setLearnSummary(std::nullopt);
    // Start of the duration reported in the summary, so the time spent preparing the plan is
    // included in it.
    learnStartedAt_ = acceptedAt;
    learnAnalysisSeconds_ = 0;
    setLearnSlowDualNoAX(false);
    setLearnProjectedFastSeconds(std::nullopt);
    setAxAccessJustGranted(false);
    setAxGrantedNeedsRelaunch(false);
    axGrantWatch_.cancel();

    // The returned task is not awaited; the learn carries on by itself after this call. It
    // receives the weak pointer because the model can be destroyed before the task gets to run.
    runLearn(alive_, main_, LearnRequest{std::move(targets), acceptedAt, reels, boundsOverride});
}

}  // namespace qv
