#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

#include <QCoro/QCoroTask>

#include "app/automation/SetupGate.h"
#include "app/automation/SetupOutcome.h"
#include "app/automation/SetupToolkit.h"
#include "app/automation/WindowCurtain.h"

namespace qv::automation {

// What a Pro Tools set-up works with: the toolkit's services, the application's window curtain
// and the gate that lets one set-up run at a time. Every part outlives the runs.
struct SetupEnvironment {
    SetupServices services;
    WindowCurtain& curtain;
    SetupGate& gate;
};

// The frame both set-ups run in: wait for the gate; refuse without the accessibility
// permission, then without a running Pro Tools (both before anything is touched); lower the
// curtain and bring Pro Tools to the front; let it settle 300 ms; refuse while one of its
// blocking windows is open; then run the set-up's own flows. From the lowering on, every way
// out (done, failed, cancelled) raises the curtain exactly once.
// Thread: main.
class SetupRunFrame {
public:
    static constexpr int64_t kSettleNs = 300 * kNsPerMs;

    // The set-up's own part, given the run's toolkit and Pro Tools' application element.
    using Flows = std::function<QCoro::Task<SetupOutcome>(SetupToolkit&, ax::Element application)>;

    // `blockingStep` names the step of the blocking-window check in its error. The run's waits
    // end when `stop` is requested.
    static QCoro::Task<SetupOutcome> run(SetupEnvironment environment, std::stop_token stop,
                                         std::string blockingStep, Flows flows);
};

}  // namespace qv::automation
