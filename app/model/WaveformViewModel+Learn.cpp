// The Learn workflow: targets, refusals, bounces and their analysis, progress.

#include "app/model/WaveformViewModel.h"

#include <QProcess>

namespace qv {

bool WaveformViewModel::bandIncludedInLearn(int) const { return false; }

bool WaveformViewModel::hasAnyLearn() const { return false; }

std::optional<Uuid> WaveformViewModel::batchLearnActiveReelId() const { return std::nullopt; }

int WaveformViewModel::batchLearnIndex() const { return 0; }

int WaveformViewModel::batchLearnTotal() const { return 0; }

void WaveformViewModel::dismissLearnSummary() {}

void WaveformViewModel::triggerOfflineLearn(std::optional<double>, std::optional<double>) {}

void WaveformViewModel::ingestBounce(const std::string&, const std::vector<std::string>&, double) {}

void WaveformViewModel::relaunchForAccessibility() {}

void WaveformViewModel::requestAccessibilityAccess() {}

void WaveformViewModel::learnSelection() {}

void WaveformViewModel::noteBounceProgress(double) {}

void WaveformViewModel::cancelOfflineLearn() {}

void WaveformViewModel::learnReels(const std::vector<Reel>&, std::optional<TimeSpan>) {}

void WaveformViewModel::cancelBatchLearn() {}

std::vector<std::string> WaveformViewModel::ignoredPluginTracks() const { return {}; }

std::vector<WaveformViewModel::BandTrack> WaveformViewModel::bandsExcludedFromLearn() const {
    return {};
}

std::vector<WaveformViewModel::BandTrack> WaveformViewModel::currentLearnTargetsPreview(
    bool) const {
    return {};
}

std::vector<WaveformViewModel::BandTrack> WaveformViewModel::currentLearnTargets(bool) const {
    return {};
}

void WaveformViewModel::cancelLearnFromPlugin() {
    learnCancelRequested_ = true;
    if (!learnProcess_) return;
    // Forgotten now and deleted once it has ended, so the main thread never waits for it.
    QProcess* process = learnProcess_.release();
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->terminate();
}

}  // namespace qv
