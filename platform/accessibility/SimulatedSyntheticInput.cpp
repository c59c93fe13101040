/*
 * Records posted input and passes it to the handler of whichever application is in front at that
 * moment. The settings, the pointer and the event log share one lock, while the question of who is
 * in front goes to the simulated desktop.
 */
#include "platform/accessibility/SimulatedSyntheticInput.h"

namespace qv::ax {

SimulatedSyntheticInput::SimulatedSyntheticInput(SimulatedAccessibility& desktop,
                                                 const HostClock& clock,
                                                 std::optional<Point> pointer)
    : desktop_(desktop), clock_(clock), pointer_(pointer) {}

void SimulatedSyntheticInput::setHidSourceAvailable(bool available) {
    std::lock_guard lock(mutex_);
    hidSourceAvailable_ = available;
}

void SimulatedSyntheticInput::setPointerLocation(std::optional<Point> pointer) {
    std::lock_guard lock(mutex_);
    pointer_ = pointer;
}

void SimulatedSyntheticInput::setHandler(pid_t pid, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[pid] = std::move(handler);
}

std::vector<SimulatedSyntheticInput::PostedEvent> SimulatedSyntheticInput::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

void SimulatedSyntheticInput::clearEvents() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

EventSource SimulatedSyntheticInput::eventSource() {
    std::lock_guard lock(mutex_);
    return hidSourceAvailable_ ? EventSource::hidSystemState : EventSource::none;
}

std::optional<Point> SimulatedSyntheticInput::pointerLocation() {
    std::lock_guard lock(mutex_);
    return pointer_;
}

void SimulatedSyntheticInput::post(const InputEvent& event) {
    // Asked before taking the lock: the desktop has a lock of its own.
    const std::optional<RunningApplication> front = desktop_.frontmostApplication();
    // Copied under the lock and called after its release, so a handler may itself post events or
    // replace handlers without deadlock.
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        // An unreadable pointer stays unreadable: mouse events move only a known location.
        if (event.isMouse() && pointer_) pointer_ = event.location;
        // Logged before the handler runs, so a handler that reads events() finds its own event
        // there.
        events_.push_back(PostedEvent{
            event, front ? std::optional<pid_t>(front->pid) : std::nullopt, clock_.nowNs()});
        if (front) {
            auto found = handlers_.find(front->pid);
            if (found != handlers_.end()) handler = found->second;
        }
    }
    if (handler) handler(event);
}

}  // namespace qv::ax
