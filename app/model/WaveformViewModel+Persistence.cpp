// Settings: seeding, loading and writing back the user's look and timing settings.

#include "app/model/WaveformViewModel.h"

namespace qv {

void WaveformViewModel::seedIdleDefaults() {}

void WaveformViewModel::loadPersistedSettings() {}

void WaveformViewModel::setupPersistence() {}

}  // namespace qv
