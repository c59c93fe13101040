/*
 * Imitates a display's vsync with a repeating timer: each tick reports the next point of a grid
 * that begins when the timer is armed and is spaced by the refresh period. start() and
 * setDisplay() arm it, so a display change also moves the grid's origin.
 */
#include "engine/preview/TimerVsyncSource.h"

#include <cmath>

namespace qv {

TimerVsyncSource::TimerVsyncSource(Scheduler& scheduler, RefreshRateOf refreshRateOf,
                                   uint32_t initialDisplay)
    : clock_(scheduler.clock()),
      refreshRateOf_(std::move(refreshRateOf)),
      queue_(scheduler.makeQueue("com.quorvelleapp.QuorvellePro.preview.vsync")) {
    display_ = initialDisplay;
    periodNs_ = periodFor(initialDisplay);
}

TimerVsyncSource::~TimerVsyncSource() { stop(); }

int64_t TimerVsyncSource::periodFor(uint32_t display) const {
    double hz = refreshRateOf_ ? refreshRateOf_(display) : 0;
    // A missing, negative or non-finite rate falls back; 60 Hz gives 16,666,667 ns. The minimum of
    // 1 keeps tick() from dividing by zero.
    if (!std::isfinite(hz) || hz <= 0) hz = kFallbackRateHz;
    return std::max<int64_t>(1, std::llround(1e9 / hz));
}

bool TimerVsyncSource::start(Callback callback) {
    if (timer_ || !callback) return false;
    callback_ = std::move(callback);
    arm();
    return true;
}

void TimerVsyncSource::stop() {
    // Cancelling waits for a running tick.
    if (timer_) timer_->cancel();
    timer_.reset();
    callback_ = nullptr;
}

void TimerVsyncSource::setDisplay(uint32_t display) {
    const int64_t period = periodFor(display);
    {
        std::lock_guard lock(mutex_);
        display_ = display;
        periodNs_ = period;
    }
    if (timer_) {
        // Done outside the mutex: cancelling waits for a running tick, which itself needs the
        // mutex.
        timer_->cancel();
        arm();
    }
}

uint32_t TimerVsyncSource::currentDisplay() const {
    std::lock_guard lock(mutex_);
    return display_;
}

int64_t TimerVsyncSource::periodNs() const {
    std::lock_guard lock(mutex_);
    return periodNs_;
}

void TimerVsyncSource::arm() {
    int64_t period;
    {
        std::lock_guard lock(mutex_);
        phaseNs_ = clock_.nowNs();
        period = periodNs_;
    }
    timer_ = queue_->makeTimer(TimerSpec{period, 0, period}, [this] { tick(); });
}

void TimerVsyncSource::tick() {
    const int64_t now = clock_.nowNs();
    int64_t output;
    {
        std::lock_guard lock(mutex_);
        // The first grid point after now.
        const int64_t ticks = (now - phaseNs_) / periodNs_ + 1;
        output = phaseNs_ + ticks * periodNs_;
    }
    callback_(uint64_t(output));
}

}  // namespace qv
