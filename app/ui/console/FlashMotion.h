#pragma once

// The connection flash's shown opacity and glow radius as they move to each step of the
// connection pulse, on the main executor's clock: each step starts a move from the values shown
// at that moment to the step's, over its duration and curve (a step without duration shows its
// values at once). While a move lasts, the values are worked out from the time that has passed
// at 30 updates a second; none comes between moves. So the flash lasts its own time whatever the
// frames cost, and draws only while it moves.
// Thread: main (the MainExecutor). No Qt.

#include <cstdint>
#include <functional>
#include <memory>

#include "app/ui/console/ConnectionPulse.h"
#include "engine/base/MainExecutor.h"

namespace qv::ui {

class FlashMotion {
public:
    static constexpr int64_t kUpdatePeriodNs = 33'333'333;

    struct Shown {
        double flashOpacity = 0;
        double glowRadius = 0;
        bool operator==(const Shown&) const = default;
    };

    // `main` outlives the motion; `show` receives every change of the shown values.
    FlashMotion(MainExecutor& main, std::function<void(const Shown&)> show);
    ~FlashMotion();
    FlashMotion(const FlashMotion&) = delete;
    FlashMotion& operator=(const FlashMotion&) = delete;

    void moveTo(const ConnectionPulse::Step& step);
    const Shown& shown() const { return shown_; }
    bool moving() const { return moving_; }

    // The curve's progress (0..1) at `t` (0..1) of the time.
    static double eased(ConnectionPulse::Curve curve, double t);

private:
    // The move's values `elapsedNs` after it started.
    Shown valueAt(int64_t elapsedNs) const;
    void update();
    void set(const Shown& value);

    MainExecutor& main_;
    std::function<void(const Shown&)> show_;
    Shown shown_;
    Shown from_;
    Shown to_;
    int64_t startNs_ = 0;
    int64_t durationNs_ = 0;
    ConnectionPulse::Curve curve_ = ConnectionPulse::Curve::none;
    bool moving_ = false;
    TaskHandle next_;
};

}  // namespace qv::ui
