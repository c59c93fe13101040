#pragma once

#include <list>
#include <memory>
#include <thread>

#include "app/automation/PressRunner.h"
#include "engine/base/MainExecutor.h"

namespace qv::automation {

// The production runner: each press runs the application's call on a new thread of its own,
// racing a timer of the main executor at the time limit; whichever ends first reports, the other
// finds the press settled and does nothing. The state both sides share (lock, flag, outcome) is
// owned by both, so neither outlives it. A thread whose call never returns stays blocked in it;
// at most kMaxBlockedPresses such threads exist, after which presses are refused.
//
// The accessibility backend must outlive the threads' calls (in tests, release hung presses
// before the runner goes).
// Thread: main; the press threads call only the backend and the main executor.
class ThreadPressRunner final : public PressRunner {
public:
    ThreadPressRunner(ax::Accessibility& accessibility, MainExecutor& main);
    // Joins the threads that have left their call; detaches those still blocked in it. Their
    // late answers are dropped.
    ~ThreadPressRunner() override;
    ThreadPressRunner(const ThreadPressRunner&) = delete;
    ThreadPressRunner& operator=(const ThreadPressRunner&) = delete;

    void press(const ax::Element& element, int64_t timeLimitNs, Done done) override;

    // Threads still inside the application's call.
    int blockedThreads() const;

private:
    struct Gate;
    struct Worker;
    // Joins the threads that have finished.
    void reap();

    ax::Accessibility& accessibility_;
    MainExecutor& main_;
    std::shared_ptr<Gate> gate_;
    // main thread only
    std::list<Worker> workers_;
};

}  // namespace qv::automation
