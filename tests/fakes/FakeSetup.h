#pragma once

#include <QCoro/QCoroTask>

#include <coroutine>
#include <optional>
#include <utility>

#include "app/automation/SetupOutcome.h"

namespace qv::test {

// A Pro Tools set-up for the Getting Started rows' tests: each run answers `answer` at once, or,
// while `hold` is set, waits until release() gives it its outcome.
class FakeSetup {
public:
    automation::SetupOutcome answer = automation::SetupOutcome::done();
    bool hold = false;
    int runs = 0;

    QCoro::Task<automation::SetupOutcome> configure() {
        ++runs;
        if (!hold) co_return answer;
        co_return co_await Held{this};
    }

    bool waiting() const { return static_cast<bool>(waiting_); }
    // Ends the held run with `outcome`; the row's continuation runs inside this call.
    void release(automation::SetupOutcome outcome) {
        released_ = std::move(outcome);
        std::exchange(waiting_, {}).resume();
    }

private:
    struct Held {
        FakeSetup* setup;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { setup->waiting_ = handle; }
        automation::SetupOutcome await_resume() { return *std::exchange(setup->released_, {}); }
    };

    std::coroutine_handle<> waiting_;
    std::optional<automation::SetupOutcome> released_;
};

}  // namespace qv::test
