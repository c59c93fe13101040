#pragma once

#include <memory>
#include <vector>

#include "engine/base/HostClock.h"
#include "platform/decklink/SimulatedCardDevice.h"

namespace qv::card {

// A card runtime with simulated devices, in iteration order (playback and capture devices alike).
// An empty list is a runtime with no card connected.
// Thread: any.
class SimulatedCardRuntime final : public CardRuntime {
public:
    explicit SimulatedCardRuntime(std::vector<SimulatedDeviceSpec> devices,
                                  CardPacing pacing = CardPacing::realTime,
                                  const HostClock& clock = HostClock::system());

    std::unique_ptr<DeviceIterator> makeDeviceIterator() override;

    size_t deviceCount() const { return devices_.size(); }
    // Index among all devices, not only the playback ones.
    SimulatedCardDevice& device(size_t index) { return *devices_.at(index); }
    SimulatedCardOutput& output(size_t index) { return devices_.at(index)->simulatedOutput(); }

private:
    std::vector<std::shared_ptr<SimulatedCardDevice>> devices_;
};

}  // namespace qv::card
