// The Learn workflow: the progress of the bounce in progress.

#include "app/model/WaveformViewModel.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "app/learn/BounceFolderSurvey.h"

namespace qv {

// Accessibility access and the selection learn are built with the Pro Tools reads.
void WaveformViewModel::relaunchForAccessibility() {}

void WaveformViewModel::requestAccessibilityAccess() {}

void WaveformViewModel::learnSelection() {}

void WaveformViewModel::noteBounceProgress(double pct) { noteBounceFraction(pct / 100); }

// ---- Bounce progress ------------------------------------------------------------------------

namespace {
constexpr int64_t kBounceWatchPeriodNs = 400'000'000;
}

void WaveformViewModel::startBounceFileWatch(const std::string& directory, double seconds,
                                             int fileCount) {
    assertMainThread();
    bounceFileWatch_.cancel();
    if (!(seconds > 0)) return;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    bounceFileWatch_ = TaskHandle(cancelled);
    armBounceFileWatchTick(std::make_shared<BounceFolderSurvey>(directory, seconds, fileCount),
                           std::move(cancelled));
}

void WaveformViewModel::armBounceFileWatchTick(std::shared_ptr<BounceFolderSurvey> survey,
                                               std::shared_ptr<std::atomic<bool>> cancelled) {
    afterDelay(kBounceWatchPeriodNs, [survey, cancelled](WaveformViewModel& model) {
        // The watch ends when cancelled or when no learn runs any more.
        if (cancelled->load() || !model.batchLearn_) return;
        if (const auto fraction = survey->look()) model.noteBounceFraction(*fraction);
        if (!cancelled->load()) model.armBounceFileWatchTick(survey, cancelled);
    });
}

void WaveformViewModel::noteBounceFraction(double fraction) {
    assertMainThread();
    if (!learnCurrentBounds_ || !batchLearn_) return;
    const double clamped = fraction > 1 ? 1 : (fraction >= 0 ? fraction : 0);  // NaN gives 0
    const int bands = learnCurrentBounds_->bandCount > 0 ? learnCurrentBounds_->bandCount : 1;
    const double progress = (clamped + learnCurrentBounds_->bandIndex) / bands;
    setLearnReelFraction(std::max(learnReelFraction_.value_or(0), progress));
}

}  // namespace qv
