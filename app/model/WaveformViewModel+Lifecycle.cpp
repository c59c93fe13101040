// Back towards the start state: session gone, reels dropped, learned waveform cleared.

#include "app/model/WaveformViewModel.h"

namespace qv {

void WaveformViewModel::resetToSimulation() {}

void WaveformViewModel::unloadAllReels() {}

void WaveformViewModel::releaseVideoChain() {}

void WaveformViewModel::handleWaveformCleared() {}

}  // namespace qv
