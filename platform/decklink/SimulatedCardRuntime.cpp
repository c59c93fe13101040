/*
 * Makes the devices once, from the given specs, and hands out iterators over them. Each iterator
 * copies the list of shared pointers, so it starts at the first device, leaves other iterators
 * alone and keeps the devices alive even if the runtime goes first.
 */
#include "platform/decklink/SimulatedCardRuntime.h"

namespace qv::card {
namespace {

class Iterator final : public DeviceIterator {
public:
    explicit Iterator(std::vector<std::shared_ptr<SimulatedCardDevice>> devices)
        : devices_(std::move(devices)) {}
    std::shared_ptr<CardDevice> next() override {
        // The index stops at the end, so further calls keep returning null.
        if (index_ >= devices_.size()) return nullptr;
        return devices_[index_++];
    }

private:
    std::vector<std::shared_ptr<SimulatedCardDevice>> devices_;
    size_t index_ = 0;
};

}  // namespace

SimulatedCardRuntime::SimulatedCardRuntime(std::vector<SimulatedDeviceSpec> devices,
                                           CardPacing pacing, const HostClock& clock) {
    for (auto& spec : devices) {
        devices_.push_back(std::make_shared<SimulatedCardDevice>(std::move(spec), pacing, clock));
    }
}

std::unique_ptr<DeviceIterator> SimulatedCardRuntime::makeDeviceIterator() {
    return std::make_unique<Iterator>(devices_);
}

}  // namespace qv::card
