#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

#include <QCoro/QCoroTask>

#include "engine/base/MainExecutor.h"

namespace qv::automation {

// Lets one Pro Tools set-up run at a time. Both set-ups drive the same Pro Tools with synthetic
// input; two runs at once would interleave their clicks and keys in its menus. A run enters the
// gate before it touches anything and holds its pass until it ends; a second run waits at the
// gate, first come first served, until the pass comes to it or its stop is requested.
//
// One gate, owned by the application, serves every configurator.
// Thread: main (stop requests from any thread).
class SetupGate {
public:
    // The right to run; leaving its scope hands it to the next run waiting.
    class Pass {
    public:
        Pass(Pass&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
        Pass& operator=(Pass&& other) noexcept {
            if (this != &other) {
                leave();
                gate_ = std::exchange(other.gate_, nullptr);
            }
            return *this;
        }
        Pass(const Pass&) = delete;
        ~Pass() { leave(); }

    private:
        void leave();
        friend class SetupGate;
        explicit Pass(SetupGate* gate) : gate_(gate) {}
        SetupGate* gate_;
    };

    explicit SetupGate(MainExecutor& main) : main_(main) {}
    SetupGate(const SetupGate&) = delete;
    SetupGate& operator=(const SetupGate&) = delete;

    // The pass, at once when no run holds it, else when the runs before this one have ended;
    // nothing when `stop` is requested first.
    QCoro::Task<std::optional<Pass>> enter(std::stop_token stop);
    bool busy() const { return busy_; }
    size_t waiting() const { return waiting_.size(); }

private:
    struct Waiter;
    void release();

    MainExecutor& main_;
    // main thread only
    bool busy_ = false;
    std::deque<std::shared_ptr<Waiter>> waiting_;
};

}  // namespace qv::automation
