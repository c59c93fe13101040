// The session's reel list: restores offered by the plug-ins, unresolved reels, pushes.

#include "app/model/WaveformViewModel.h"

namespace qv {

std::vector<WaveformViewModel::UnresolvedReel> WaveformViewModel::offlineReels() const {
    return {};
}

int WaveformViewModel::beginReelsRestore() { return 0; }

void WaveformViewModel::endReelsRestore(int) {}

void WaveformViewModel::noteUnresolvedReel(const SavedReelEntry&, UnresolvedReel::Reason, int) {}

void WaveformViewModel::dropUnresolvedReel(const std::string&) {}

void WaveformViewModel::offerReelsRestore(const std::vector<SavedReelEntry>&) {}

void WaveformViewModel::reconcileReelsOnPluginConnect() {}

void WaveformViewModel::resetReelsRestoreArbitration() {}

void WaveformViewModel::pushCurrentReelsToPlugins() {}

void WaveformViewModel::sendReelsToPlugin(const std::vector<SavedReelEntry>&) {}

}  // namespace qv
