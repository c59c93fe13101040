#pragma once

// The preview's glow when a plug-in connects: a bright flash that throbs twice and fades.
// On each change of the connection flag to true, the whole run is laid out at once: the first
// step now, the other five as delayed tasks on the main executor, none ever cancelled by a later
// change (a second connection within the run interleaves its steps with the first one's). A
// change to false does nothing.
//
// Each step publishes the glow's target opacity and blur radius with the duration and curve to
// move there over; the view animates.
// Thread: main (the MainExecutor). No Qt.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/base/MainExecutor.h"

namespace qv::ui {

class ConnectionPulse {
public:
    enum class Curve { none, easeInOut, easeOut };
    struct Step {
        double flashOpacity = 0;
        double glowRadius = 0;
        int64_t durationNs = 0;
        Curve curve = Curve::none;
        bool operator==(const Step&) const = default;
    };
    // A step and how long after the change it comes.
    struct TimedStep {
        int64_t atNs = 0;
        Step step;
    };

    // The largest glow radius of the run.
    static constexpr double kPeakRadius = 32;

    // The run, in order; the first step comes at once, without animation.
    static const std::vector<TimedStep>& steps();

    // `main` outlives the pulse; `publish` receives every step. `flash`: the flag's value now.
    ConnectionPulse(MainExecutor& main, std::function<void(const Step&)> publish, bool flash);
    // Steps still waiting when the pulse goes do nothing.
    ~ConnectionPulse() = default;
    ConnectionPulse(const ConnectionPulse&) = delete;
    ConnectionPulse& operator=(const ConnectionPulse&) = delete;

    // The connection flag's value, on every assignment; only a change to true starts a run.
    void flashChanged(bool value);

private:
    MainExecutor& main_;
    std::function<void(const Step&)> publish_;
    bool flash_ = false;
    // The waiting steps hold it weakly.
    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

}  // namespace qv::ui
