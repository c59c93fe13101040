#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/base/Scheduler.h"
#include "engine/preview/VsyncSource.h"

namespace qv {

// A vsync source that ticks on a queue of its own at a display's refresh rate. The output time of
// a tick is the next tick on a fixed grid (phase set at start and at every change of display), so
// output times stay evenly spaced whatever the timer's own jitter.
//
// Frame swaps cannot drive the pacing: the scene graph swaps only when a frame was requested, so a
// source fed by swaps would stop together with the picture. Swaps serve only as presentation
// feedback.
//
// Thread: see VsyncSource. refreshRateOf is called on the thread that calls start or setDisplay.
class TimerVsyncSource final : public VsyncSource {
public:
    // The refresh rate of a display in Hz; a value that is not a positive finite number means
    // unknown, and 60 Hz is used.
    using RefreshRateOf = std::function<double(uint32_t display)>;
    static constexpr double kFallbackRateHz = 60;

    TimerVsyncSource(Scheduler& scheduler, RefreshRateOf refreshRateOf,
                     uint32_t initialDisplay = 0);
    ~TimerVsyncSource() override;

    bool start(Callback callback) override;
    void stop() override;
    void setDisplay(uint32_t display) override;
    uint32_t currentDisplay() const override;

    int64_t periodNs() const;

private:
    void arm();   // main thread
    void tick();  // source queue
    int64_t periodFor(uint32_t display) const;

    const HostClock& clock_;
    const RefreshRateOf refreshRateOf_;
    std::unique_ptr<SerialQueue> queue_;
    // main thread only
    std::unique_ptr<RepeatingTimer> timer_;
    // Set before the timer is armed and kept until after it is cancelled.
    Callback callback_;

    mutable std::mutex mutex_;
    // guarded by mutex_
    uint32_t display_ = 0;
    int64_t periodNs_ = 0;
    int64_t phaseNs_ = 0;
};

}  // namespace qv
