#include "app/ui/console/FlashMotion.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv::ui {
namespace {

// The cubic Bézier from (0, 0) to (1, 1) through (x1, y1) and (x2, y2), as CSS draws its timing
// curves: y for a given x.
double bezier(double x1, double y1, double x2, double y2, double x) {
    auto at = [](double a, double b, double s) {
        const double r = 1 - s;
        return 3 * r * r * s * a + 3 * r * s * s * b + s * s * s;
    };
    // x grows with s on these curves: bisection finds s.
    double lo = 0, hi = 1, s = x;
    for (int i = 0; i < 40; ++i) {
        s = (lo + hi) / 2;
        if (at(x1, x2, s) < x) {
            lo = s;
        } else {
            hi = s;
        }
    }
    return at(y1, y2, s);
}

}  // namespace

double FlashMotion::eased(ConnectionPulse::Curve curve, double t) {
    t = std::clamp(t, 0.0, 1.0);
    switch (curve) {
        case ConnectionPulse::Curve::none:
            return t;
        case ConnectionPulse::Curve::easeInOut:
            return bezier(0.42, 0.0, 0.58, 1.0, t);
        case ConnectionPulse::Curve::easeOut:
            return bezier(0.0, 0.0, 0.58, 1.0, t);
    }
    return t;
}

FlashMotion::FlashMotion(MainExecutor& main, std::function<void(const Shown&)> show)
    : main_(main), show_(std::move(show)) {}

FlashMotion::~FlashMotion() { next_.cancel(); }

void FlashMotion::moveTo(const ConnectionPulse::Step& step) {
    next_.cancel();
    // From where the move under way is now, which may lie after its last update.
    from_ = moving_ ? valueAt(main_.now() - startNs_) : shown_;
    to_ = {step.flashOpacity, step.glowRadius};
    startNs_ = main_.now();
    durationNs_ = step.durationNs;
    curve_ = step.curve;
    moving_ = true;
    update();
}

FlashMotion::Shown FlashMotion::valueAt(int64_t elapsedNs) const {
    if (durationNs_ <= 0 || elapsedNs >= durationNs_) return to_;
    const double p = eased(curve_, double(elapsedNs) / double(durationNs_));
    return {from_.flashOpacity + (to_.flashOpacity - from_.flashOpacity) * p,
            from_.glowRadius + (to_.glowRadius - from_.glowRadius) * p};
}

void FlashMotion::update() {
    const int64_t elapsed = main_.now() - startNs_;
    set(valueAt(elapsed));
    if (durationNs_ <= 0 || elapsed >= durationNs_) {
        moving_ = false;
        return;
    }
    // The last update lands on the move's end.
    const int64_t delay = std::min(kUpdatePeriodNs, durationNs_ - elapsed);
    next_ = main_.postAfter(delay, [this] { update(); });
}

void FlashMotion::set(const Shown& value) {
    if (value == shown_) return;
    shown_ = value;
    show_(shown_);
}

}  // namespace qv::ui
