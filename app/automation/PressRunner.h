#pragma once

#include <cstdint>
#include <functional>

#include "platform/accessibility/Accessibility.h"

namespace qv::automation {

// How a guarded press ended: the application's answer, or no answer within the time limit. A
// time-out is its own outcome, so an application that really answers notImplemented is not
// mistaken for one.
struct ActionOutcome {
    bool timedOut = false;
    // The answer, when there was one.
    ax::ActionResult result = ax::ActionResult::success;

    static ActionOutcome answered(ax::ActionResult result) { return {false, result}; }
    static ActionOutcome timeOut() { return {true, ax::ActionResult::success}; }
    bool succeeded() const { return !timedOut && result == ax::ActionResult::success; }
    bool operator==(const ActionOutcome&) const = default;
};

// Presses that have not answered yet, past which a runner refuses new ones at once with a
// time-out: each one in production is a thread blocked in the application's call.
inline constexpr int kMaxBlockedPresses = 2;

// Runs one "AXPress" with a time limit and reports how it ended exactly once, in a task of the
// main executor. A press that outlives its limit is reported as a time-out; its late answer is
// dropped. With kMaxBlockedPresses presses still unanswered, a new one is not started and is
// reported as a time-out at once.
// Thread: main.
class PressRunner {
public:
    using Done = std::function<void(ActionOutcome)>;

    virtual ~PressRunner() = default;
    virtual void press(const ax::Element& element, int64_t timeLimitNs, Done done) = 0;
};

}  // namespace qv::automation
