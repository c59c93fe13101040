// The plug-in connections: announcements, heartbeat, flash and the lost-plug-in banner.

#include "app/model/WaveformViewModel.h"

namespace qv {

void WaveformViewModel::handlePluginSocketDisconnected() {}

void WaveformViewModel::pushLearnedStateToPlugins() {}

void WaveformViewModel::pluginConnectionEstablished() {}

void WaveformViewModel::pluginConnectionAnnounced(int, const std::string&, int64_t) {}

void WaveformViewModel::pluginConnectionClosed(int) {}

void WaveformViewModel::acknowledgePluginLostWarning() {}

void WaveformViewModel::triggerConnectionFlash() {}

void WaveformViewModel::refreshHeartbeat() {}

void WaveformViewModel::pluginSocketPathTooLong(const std::string&) {
    pluginSocketPathRefused_ = true;
}

}  // namespace qv
