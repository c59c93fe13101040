#include "app/decklink/CardRuntimeProvider.h"

#include <mutex>
#include <utility>

#include "platform/decklink/AbsentCardRuntime.h"

namespace qv {
namespace {

std::mutex& runtimeMutex() {
    static std::mutex mutex;
    return mutex;
}

// guarded by runtimeMutex()
std::shared_ptr<card::CardRuntime>& runtimeSlot() {
    static std::shared_ptr<card::CardRuntime> runtime;
    return runtime;
}

}  // namespace

void installCardRuntime(std::shared_ptr<card::CardRuntime> runtime) {
    std::shared_ptr<card::CardRuntime> old;
    {
        std::lock_guard lock(runtimeMutex());
        old = std::exchange(runtimeSlot(), std::move(runtime));
    }
    // The old runtime may stop threads when it goes: outside the lock.
}

std::shared_ptr<card::CardRuntime> currentCardRuntime() {
    std::lock_guard lock(runtimeMutex());
    if (!runtimeSlot()) runtimeSlot() = std::make_shared<card::AbsentCardRuntime>();
    return runtimeSlot();
}

}  // namespace qv
