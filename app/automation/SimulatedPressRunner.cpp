/*
 * Plays presses on a simulated desktop as events on the main executor: the element's answer and a
 * time-out race, and whichever runs first calls `done`, once.
 */
#include "app/automation/SimulatedPressRunner.h"

namespace qv::automation {

SimulatedPressRunner::SimulatedPressRunner(ax::SimulatedAccessibility& desktop, MainExecutor& main)
    : desktop_(desktop), main_(main) {}

void SimulatedPressRunner::press(const ax::Element& element, int64_t timeLimitNs, Done done) {
    // At the limit the desktop is left untouched, and the time-out is still delivered from a
    // posted task, not from inside this call.
    if (*unanswered_ >= kMaxBlockedPresses) {
        main_.post([done = std::move(done)] { done(ActionOutcome::timeOut()); });
        return;
    }
    struct Pending {
        bool settled = false;
        Done done;
    };
    auto pending = std::make_shared<Pending>();
    pending->done = std::move(done);

    const ax::SimulatedAccessibility::ActionBehaviour behaviour =
        desktop_.actionBehaviour(element, ax::kPressAction);
    // A press that hangs keeps its place in this count, as only an answer lowers it.
    ++*unanswered_;
    if (!behaviour.hangs) {
        // Both events run on the main thread: the flag needs no lock.
        main_.postAfter(
            behaviour.latencyNs, [pending, unanswered = unanswered_, &desktop = desktop_, element] {
                const ax::ActionResult result = desktop.completeAction(element, ax::kPressAction);
                // Runs even after the time-out: a late answer still frees its place.
                --*unanswered;
                if (!std::exchange(pending->settled, true))
                    pending->done(ActionOutcome::answered(result));
            });
    }
    main_.postAfter(timeLimitNs, [pending] {
        if (!std::exchange(pending->settled, true)) pending->done(ActionOutcome::timeOut());
    });
}

}  // namespace qv::automation
