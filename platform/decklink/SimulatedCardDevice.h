#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/decklink/SimulatedCardOutput.h"

namespace qv::card {

// What a simulated device is and which of its calls fail.
struct SimulatedDeviceSpec {
    // Nothing: the name cannot be read.
    std::optional<std::string> modelName = "Simulated Card 4K";

    // Profile attributes; an absent key cannot be read. No minimum preroll by default.
    bool hasAttributes = true;
    std::map<FourCC, int64_t> intAttributes = {{kAttrVideoIOSupport, kVideoIOPlayback},
                                               {kAttrDeviceBus, kBusPci}};
    std::map<FourCC, bool> flagAttributes = {
        {kAttrIdleOutput, true}, {kAttrInternalKeying, false}, {kAttrReferenceInput, false}};

    // Configuration; an absent key cannot be read (writing it creates it).
    bool hasConfiguration = true;
    std::map<FourCC, int64_t> intConfig = {{kConfigIdleOperation, 0},
                                           {kConfigColourSpaceSource, kColourRec709},
                                           {kConfigColourSpaceDestination, kColourRec709}};
    std::map<FourCC, bool> flagConfig = {{kConfigLowLatencyOutput, false}};
    // Writes that fail (for example kConfigIdleOperation: the card cannot hold its last frame).
    std::set<FourCC> refusedConfigWrites;
    // Writes that answer success and change nothing.
    std::set<FourCC> ignoredConfigWrites;

    bool hasOutput = true;
    SimulatedCardOutput::Setup output{standardSimulatedModes(), {}, 0};
};

// One simulated device; its output lives as long as the device.
// Thread: any (locks inside).
class SimulatedCardDevice final : public CardDevice,
                                  public std::enable_shared_from_this<SimulatedCardDevice> {
public:
    SimulatedCardDevice(SimulatedDeviceSpec spec, CardPacing pacing, const HostClock& clock);

    CardStatus modelName(std::string* out) override;
    CardStatus attributes(std::shared_ptr<CardAttributes>* out) override;
    CardStatus configuration(std::shared_ptr<CardConfiguration>* out) override;
    CardStatus output(std::shared_ptr<CardOutput>* out) override;

    SimulatedCardOutput& simulatedOutput() { return *output_; }
    // Current configuration values, as the card holds them.
    std::optional<int64_t> configInt(FourCC id) const;
    std::optional<bool> configFlag(FourCC id) const;

private:
    class Attributes;
    class Configuration;

    const SimulatedDeviceSpec spec_;
    const std::shared_ptr<SimulatedCardOutput> output_;

    mutable std::mutex mutex_;
    // guarded by mutex_
    std::map<FourCC, int64_t> intConfig_;
    std::map<FourCC, bool> flagConfig_;
};

}  // namespace qv::card
