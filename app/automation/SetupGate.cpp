#include "app/automation/SetupGate.h"

#include <algorithm>
#include <functional>

#include "engine/base/MainExecutorAwait.h"

namespace qv::automation {

struct SetupGate::Waiter {
    // Settled once: by the pass (true) or by the stop (false); main thread only.
    bool settled = false;
    std::function<void(bool)> complete;
};

void SetupGate::Pass::leave() {
    if (SetupGate* gate = std::exchange(gate_, nullptr)) gate->release();
}

void SetupGate::release() {
    while (!waiting_.empty()) {
        std::shared_ptr<Waiter> next = std::move(waiting_.front());
        waiting_.pop_front();
        if (std::exchange(next->settled, true)) continue;
        // The pass goes straight to the next run: the gate stays busy.
        next->complete(true);
        return;
    }
    busy_ = false;
}

QCoro::Task<std::optional<SetupGate::Pass>> SetupGate::enter(std::stop_token stop) {
    if (stop.stop_requested()) co_return std::nullopt;
    if (!busy_) {
        busy_ = true;
        co_return Pass(this);
    }
    auto waiter = std::make_shared<Waiter>();
    waiting_.push_back(waiter);
    // A stop may come from any thread: it settles the waiter on the main thread.
    std::stop_callback onStop(stop, [this, waiter] {
        main_.post([this, waiter] {
            if (std::exchange(waiter->settled, true)) return;
            std::erase(waiting_, waiter);
            waiter->complete(false);
        });
    });
    // A named local: GCC 12 destroys a capturing lambda written inside a co_await expression
    // twice.
    auto hold = [waiter](std::function<void(bool)> complete) { waiter->complete = complete; };
    const bool passed = co_await awaitCompletion<bool>(main_, std::move(hold));
    if (!passed) co_return std::nullopt;
    co_return Pass(this);
}

}  // namespace qv::automation
