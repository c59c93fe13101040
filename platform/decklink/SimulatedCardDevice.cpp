#include "platform/decklink/SimulatedCardDevice.h"

namespace qv::card {

class SimulatedCardDevice::Attributes final : public CardAttributes {
public:
    explicit Attributes(std::shared_ptr<SimulatedCardDevice> device) : device_(std::move(device)) {}
    CardStatus getInt(FourCC id, int64_t* value) override {
        return read(device_->spec_.intAttributes, id, value);
    }
    CardStatus getFlag(FourCC id, bool* value) override {
        return read(device_->spec_.flagAttributes, id, value);
    }

    template <typename T>
    static CardStatus read(const std::map<FourCC, T>& items, FourCC id, T* value) {
        auto it = items.find(id);
        if (it == items.end()) return kCardUnknownItem;
        *value = it->second;
        return kCardOk;
    }

private:
    std::shared_ptr<SimulatedCardDevice> device_;
};

class SimulatedCardDevice::Configuration final : public CardConfiguration {
public:
    explicit Configuration(std::shared_ptr<SimulatedCardDevice> device)
        : device_(std::move(device)) {}
    CardStatus getInt(FourCC id, int64_t* value) override {
        std::lock_guard lock(device_->mutex_);
        return Attributes::read(device_->intConfig_, id, value);
    }
    CardStatus setInt(FourCC id, int64_t value) override {
        std::lock_guard lock(device_->mutex_);
        return write(device_->intConfig_, id, value);
    }
    CardStatus getFlag(FourCC id, bool* value) override {
        std::lock_guard lock(device_->mutex_);
        return Attributes::read(device_->flagConfig_, id, value);
    }
    CardStatus setFlag(FourCC id, bool value) override {
        std::lock_guard lock(device_->mutex_);
        return write(device_->flagConfig_, id, value);
    }

private:
    // Needs the device's mutex held.
    template <typename T>
    CardStatus write(std::map<FourCC, T>& items, FourCC id, T value) {
        if (device_->spec_.refusedConfigWrites.count(id)) return kCardFail;
        if (!device_->spec_.ignoredConfigWrites.count(id)) items[id] = value;
        return kCardOk;
    }

    std::shared_ptr<SimulatedCardDevice> device_;
};

SimulatedCardDevice::SimulatedCardDevice(SimulatedDeviceSpec spec, CardPacing pacing,
                                         const HostClock& clock)
    : spec_(std::move(spec)),
      output_(std::make_shared<SimulatedCardOutput>(spec_.output, pacing, clock)),
      intConfig_(spec_.intConfig),
      flagConfig_(spec_.flagConfig) {}

CardStatus SimulatedCardDevice::modelName(std::string* out) {
    if (!spec_.modelName) return kCardFail;
    *out = *spec_.modelName;
    return kCardOk;
}

CardStatus SimulatedCardDevice::attributes(std::shared_ptr<CardAttributes>* out) {
    if (!spec_.hasAttributes) return kCardNoInterface;
    *out = std::make_shared<Attributes>(shared_from_this());
    return kCardOk;
}

CardStatus SimulatedCardDevice::configuration(std::shared_ptr<CardConfiguration>* out) {
    if (!spec_.hasConfiguration) return kCardNoInterface;
    *out = std::make_shared<Configuration>(shared_from_this());
    return kCardOk;
}

CardStatus SimulatedCardDevice::output(std::shared_ptr<CardOutput>* out) {
    if (!spec_.hasOutput) return kCardNoInterface;
    *out = output_;
    return kCardOk;
}

std::optional<int64_t> SimulatedCardDevice::configInt(FourCC id) const {
    std::lock_guard lock(mutex_);
    auto it = intConfig_.find(id);
    if (it == intConfig_.end()) return std::nullopt;
    return it->second;
}

std::optional<bool> SimulatedCardDevice::configFlag(FourCC id) const {
    std::lock_guard lock(mutex_);
    auto it = flagConfig_.find(id);
    if (it == flagConfig_.end()) return std::nullopt;
    return it->second;
}

}  // namespace qv::card
