// The Learn workflow: accessibility access and its grant watch, the learn of the Pro Tools
// selection, and the progress of the bounce in progress.

#include "app/model/WaveformViewModel.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <memory>
#include <thread>

#include "app/learn/BounceFolderSurvey.h"
#include "app/learn/TrackInputReader.h"
#include "app/model/ProToolsQueries.h"
#include "app/model/PtslClient.h"
#include "app/model/UserDefaults.h"
#include "engine/ScrubDiagLog.h"
#include "platform/accessibility/Accessibility.h"

namespace qv {

// ---- Accessibility access --------------------------------------------------------------------

namespace {
constexpr int64_t kGrantCheckPeriodNs = 700'000'000;
// With the 0.7 s period this bounds the watch: 260 checks spaced 0.7 s apart end it after about
// 182 s, roughly three minutes.
constexpr int kGrantChecks = 260;
const QString kPromptShownKey = QStringLiteral("axPromptShown");
}  // namespace

void WaveformViewModel::relaunchForAccessibility() {
    assertMainThread();
    if (relaunchApplication) relaunchApplication("accessibilité accordée");
}

// The system prompt is requested once; the flag in the defaults sends later requests to the
// settings page instead. Both paths start the grant watch, because neither call here reports what
// the user finally decides.
void WaveformViewModel::requestAccessibilityAccess() {
    assertMainThread();
    emit lowerLearnMaskRequested();
    if (defaults_.boolValue(kPromptShownKey)) {
        if (accessibility_) accessibility_->openAccessibilitySettings();
    } else {
        defaults_.set(kPromptShownKey, true);
        if (accessibility_) accessibility_->isProcessTrusted(ax::TrustPrompt::show);
    }
    watchForAccessibilityGrant();
}

// Each watch gets its own flag, shared between the handle and the pending check. Replacing the
// handle therefore stops the older chain of checks without touching the new one.
void WaveformViewModel::watchForAccessibilityGrant() {
    assertMainThread();
    axGrantWatch_.cancel();
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    axGrantWatch_ = TaskHandle(cancelled);
    armAccessibilityGrantCheck(0, std::move(cancelled));
}

// One check per call: it waits a period, looks, and arms the next check with the count raised by
// one. It ends on a grant, on cancellation, when the summary is gone, or when the checks run out.
void WaveformViewModel::armAccessibilityGrantCheck(int failedChecks,
                                                   std::shared_ptr<std::atomic<bool>> cancelled) {
    afterDelay(kGrantCheckPeriodNs, [failedChecks, cancelled](WaveformViewModel& model) {
        // The watch lives only while the learn summary is shown.
        if (cancelled->load() || !model.learnSummary_) return;
        // A real read is tried before the trust flag is consulted, since the flag alone does not
        // prove that this process can read Pro Tools.
        if (model.accessibility_ && TrackInputReader::canReadProTools(*model.accessibility_)) {
            model.setAxAccessJustGranted(true);
            ScrubDiagLog::log("ACCESSIBILITÉ accordée en direct, confirmée par une lecture réelle");
            return;
        }
        // Reached only after the real read failed, so a positive trust flag here means access is
        // ticked but not usable by the running process, and the user is offered a relaunch.
        if (model.accessibility_ && model.accessibility_->isProcessTrusted(ax::TrustPrompt::none)) {
            model.setAxGrantedNeedsRelaunch(true);
            ScrubDiagLog::log("ACCESSIBILITÉ cochée mais inerte : relance nécessaire");
            return;
        }
        // Counting starts at 0, so the check that fails with failedChecks at 259 is the 260th and
        // arms no further one.
        if (failedChecks + 1 >= kGrantChecks) return;
        model.armAccessibilityGrantCheck(failedChecks + 1, cancelled);
    });
}

// ---- Learning the Pro Tools selection --------------------------------------------------------

void WaveformViewModel::learnSelection() {
    assertMainThread();
    if (batchLearn_ || learnStarting_) return;
    std::optional<ProcessCommand> command =
        ProToolsQueries::command(ptsl::kCheckSelectionArguments);
    if (!command) {
        setLearnSummary(LearnSummary{0, 1, kMissingClientRefusal});
        return;
    }
    // Set before the thread starts, so a second request made while the query is pending is dropped
    // by the guard above.
    setLearnStarting(true);
    // The query blocks its thread for up to the limit; the model may be gone when it answers.
    std::weak_ptr<WaveformViewModel*> weak = alive_;
    MainExecutor& main = main_;
    // The thread must not touch the model: it works on its own command and limits, and carries
    // only the weak pointer for the main thread to test. The executor is captured by reference and
    // has to outlive the query.
    std::thread([weak, &main, command = std::move(*command), limits = ptslQueryLimits_] {
        std::optional<TimeSpan> selection =
            ProToolsQueries::parseSelection(ProToolsQueries::answer(command, limits));
        main.post([weak, selection] {
            const auto alive = weak.lock();
            if (alive && *alive) (*alive)->learnAnsweredSelection(selection);
        });
    }).detach();
}

void WaveformViewModel::learnAnsweredSelection(const std::optional<TimeSpan>& selection) {
    assertMainThread();
    // Must come before learnReels, which returns quietly while learnStarting_ is still set.
    setLearnStarting(false);
    const ProToolsQueries::Placement placement = ProToolsQueries::placeSelection(reels_, selection);
    if (!placement.reel) {
        setLearnSummary(LearnSummary{0, 1, placement.refusal});
        return;
    }
    learnReels({*placement.reel}, placement.bounds);
}

// A client's percentage joins the same path as the file watch: 45.7 is cut to 45 and passed on as
// 0.45.
void WaveformViewModel::noteBounceProgress(double pct) {
    // Whole percents, bounded first: a client's number may be any double (1e300), which no
    // integer holds. NaN stays NaN, and so counts as nothing.
    noteBounceFraction(std::trunc(std::clamp(pct, 0.0, 100.0)) / 100);
}

// ---- Bounce progress ------------------------------------------------------------------------

namespace {
constexpr int64_t kBounceWatchPeriodNs = 400'000'000;
}

void WaveformViewModel::startBounceFileWatch(const std::string& directory, double seconds,
                                             int fileCount) {
    assertMainThread();
    bounceFileWatch_.cancel();
    // Written as a negation so that NaN is turned away along with zero and negative lengths. The
    // previous watch has already been cancelled at this point.
    if (!(seconds > 0)) return;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    bounceFileWatch_ = TaskHandle(cancelled);
    armBounceFileWatchTick(std::make_shared<BounceFolderSurvey>(directory, seconds, fileCount),
                           std::move(cancelled));
}

// The same survey object travels from tick to tick, so whatever it keeps between looks survives
// for the whole watch.
void WaveformViewModel::armBounceFileWatchTick(std::shared_ptr<BounceFolderSurvey> survey,
                                               std::shared_ptr<std::atomic<bool>> cancelled) {
    afterDelay(kBounceWatchPeriodNs, [survey, cancelled](WaveformViewModel& model) {
        // The watch ends when cancelled or when no learn runs any more.
        if (cancelled->load() || !model.batchLearn_) return;
        if (const auto fraction = survey->look()) model.noteBounceFraction(*fraction);
        // The flag is read again after the look and the progress update, so a watch cancelled in
        // between arms no further tick.
        if (!cancelled->load()) model.armBounceFileWatchTick(survey, cancelled);
    });
}

void WaveformViewModel::noteBounceFraction(double fraction) {
    assertMainThread();
    if (!learnCurrentBounds_ || !batchLearn_) return;
    const double clamped = fraction > 1 ? 1 : (fraction >= 0 ? fraction : 0);  // NaN gives 0
    const int bands = learnCurrentBounds_->bandCount > 0 ? learnCurrentBounds_->bandCount : 1;
    // Each band owns an equal share of the reel's bar: halfway through the second of two bands
    // gives (0.5 + 1) / 2 = 0.75.
    const double progress = (clamped + learnCurrentBounds_->bandIndex) / bands;
    // Client percentages and the file watch both report here, so the larger value is kept and the
    // bar never moves back within a reel. learnPlannedReels sets it to 0 again for the next one.
    setLearnReelFraction(std::max(learnReelFraction_.value_or(0), progress));
}

}  // namespace qv
