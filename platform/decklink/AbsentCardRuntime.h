#pragma once

#include "platform/decklink/CardRuntime.h"

namespace qv::card {

// The card runtime of a Linux machine: no card driver exists, so the runtime is never installed
// and no device iterator can be made.
// Thread: any.
class AbsentCardRuntime final : public CardRuntime {
public:
    std::unique_ptr<DeviceIterator> makeDeviceIterator() override { return nullptr; }
};

}  // namespace qv::card
