// Band looks: the session's looks, the band settings sent to the session, the idle look.

#include "app/model/WaveformViewModel.h"

namespace qv {

void WaveformViewModel::toggleWaveformExpanded(int) {}

void WaveformViewModel::applySessionBandSettings(const SessionBandSettings&) {}

void WaveformViewModel::pushBandSettingsToSession(int) {}

void WaveformViewModel::swapBandAssignments() {}

void WaveformViewModel::restoreIdleLook() {}

}  // namespace qv
