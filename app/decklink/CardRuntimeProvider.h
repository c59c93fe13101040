#pragma once

#include <memory>

#include "platform/decklink/CardRuntime.h"

namespace qv {

// Where the card layer finds the card runtime. Linux has no card driver, so until something is
// installed the runtime is absent (AbsentCardRuntime): no device, dl_device_count() answers -1.
// Tests and development builds install a SimulatedCardRuntime. Installing null restores the
// absent runtime. Every card-layer call takes the runtime current at its start.
// Thread: any.
void installCardRuntime(std::shared_ptr<card::CardRuntime> runtime);
std::shared_ptr<card::CardRuntime> currentCardRuntime();

}  // namespace qv
