// Waveform intake: samples from the plug-in or a learn into the bands, learned spans.

#include "app/model/WaveformViewModel.h"

namespace qv {

bool WaveformViewModel::hasLearned(const Reel&) const { return false; }

void WaveformViewModel::noteReelRemoved(double, double, const std::string&) {}

std::optional<std::string> WaveformViewModel::reelReplacesLearnedVersion(double, double, float) {
    return std::nullopt;
}

void WaveformViewModel::registerPluginTrack(const std::string&) {}

void WaveformViewModel::setWaveformNameEditing(std::optional<int>) {}

void WaveformViewModel::setWaveformName(const std::string&, int) {}

std::string WaveformViewModel::defaultBandName(int) const { return {}; }

void WaveformViewModel::loadPluginCache(std::vector<float>, double, double, int64_t) {}

}  // namespace qv
