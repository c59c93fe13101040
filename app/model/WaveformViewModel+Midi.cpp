// Following Machine Control and MIDI Time Code.

#include "app/model/WaveformViewModel.h"

namespace qv {

void WaveformViewModel::handleMMCLocate(double) {}

void WaveformViewModel::handleMTCRateUpdate(double, double, uint64_t) {}

void WaveformViewModel::handleMMCWind(int) {}

void WaveformViewModel::stopMMCWind() {}

bool WaveformViewModel::isInMMCBurst() { return false; }

double WaveformViewModel::softLandedPosition(double position, double, uint64_t) {
    softLandingSlope_.reset();
    return position;
}

void WaveformViewModel::noteStartWindowTick(double, double, uint64_t) {}

void WaveformViewModel::checkMIDIConfigurationPassively(double) {}

WaveformViewModel::MidiDiagnosticSnapshot WaveformViewModel::midiDiagnosticSnapshot() const {
    return {};
}

void WaveformViewModel::acknowledgeMIDIConfigWarning() {}

}  // namespace qv
