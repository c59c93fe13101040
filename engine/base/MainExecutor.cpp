/*
 * Runs tasks on virtual time by scheduling them on the clock, delayed ones wrapped with a flag
 * that their handle shares.
 */
#include "engine/base/MainExecutor.h"

#include "engine/base/VirtualClock.h"

namespace qv {

std::pair<TaskHandle, std::function<void()>> MainExecutor::cancellable(
    std::function<void()> task) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    auto wrapped = [flag, task = std::move(task)] {
        // Read when the task comes due: cancel() leaves the wrapper scheduled, and it then does
        // nothing.
        if (!flag->load()) task();
    };
    return {TaskHandle(flag), std::move(wrapped)};
}

void ManualExecutor::post(std::function<void()> task) {
    clock_.schedule(clock_.nowNs(), std::move(task));
}

TaskHandle ManualExecutor::postAfter(int64_t delayNs, std::function<void()> task) {
    auto [handle, wrapped] = cancellable(std::move(task));
    // A negative delay counts as zero: -5 at time 100 schedules for 100.
    clock_.schedule(clock_.nowNs() + (delayNs > 0 ? delayNs : 0), std::move(wrapped));
    return handle;
}

int64_t ManualExecutor::now() const { return clock_.nowNs(); }

}  // namespace qv
