#pragma once

#include <memory>

#include "app/automation/PressRunner.h"
#include "engine/base/MainExecutor.h"
#include "platform/accessibility/SimulatedAccessibility.h"

namespace qv::automation {

// The runner of scenarios on virtual time: a press takes effect on the simulated desktop after
// the element's latency, as an event of the main executor's clock, racing the time limit as
// another event; a hung press never takes effect. Presses not yet answered count against
// kMaxBlockedPresses as the production runner's blocked threads do. No thread is started, so
// a scenario runs the same way every time.
// Thread: main.
class SimulatedPressRunner final : public PressRunner {
public:
    SimulatedPressRunner(ax::SimulatedAccessibility& desktop, MainExecutor& main);

    void press(const ax::Element& element, int64_t timeLimitNs, Done done) override;

    int unansweredPresses() const { return *unanswered_; }

private:
    ax::SimulatedAccessibility& desktop_;
    MainExecutor& main_;
    // Shared with the pending events, which may run after the runner is gone.
    std::shared_ptr<int> unanswered_ = std::make_shared<int>(0);
};

}  // namespace qv::automation
