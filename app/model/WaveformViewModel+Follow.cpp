// Following the plug-in's transport positions and the frame-rate hold.

#include "app/model/WaveformViewModel.h"

namespace qv {

bool WaveformViewModel::pluginStalledNeedsBanner() const { return false; }

void WaveformViewModel::updateFromPlugin(double, bool, double, double, int, bool, int64_t) {}

void WaveformViewModel::resumeFollowingProTools() {}

void WaveformViewModel::updatePluginState(const std::string&) {}

void WaveformViewModel::acknowledgeFrameRateHoldNotice() {}

void WaveformViewModel::refreshFrameRateMismatchBlock() {}

std::optional<TimecodeConvention> WaveformViewModel::reelTimecodeConvention() const {
    return std::nullopt;
}

void WaveformViewModel::updateSessionFrameRate(int64_t, bool, bool) {}

}  // namespace qv
