/*
 * Plays a fixed table of glow steps through a callback whenever a flag rises.
 */
#include "app/ui/console/ConnectionPulse.h"

#include <utility>

namespace qv::ui {
namespace {

constexpr int64_t kMs = 1'000'000;

}  // namespace

const std::vector<ConnectionPulse::TimedStep>& ConnectionPulse::steps() {
    // Moves end 20 ms before the next step, except the last throb: begun at 1250 ms it would run
    // to 1530, so the fade at 1500 cuts in.
    static const std::vector<TimedStep> run{
        {0, {1.0, 28, 0, Curve::none}},
        {350 * kMs, {1.0, 8, 280 * kMs, Curve::easeInOut}},
        {650 * kMs, {1.0, 32, 280 * kMs, Curve::easeInOut}},
        {950 * kMs, {1.0, 8, 280 * kMs, Curve::easeInOut}},
        {1250 * kMs, {1.0, 32, 280 * kMs, Curve::easeInOut}},
        {1500 * kMs, {0.0, 0, 500 * kMs, Curve::easeOut}},
    };
    return run;
}

ConnectionPulse::ConnectionPulse(MainExecutor& main, std::function<void(const Step&)> publish,
                                 bool flash)
    : main_(main), publish_(std::move(publish)), flash_(flash) {}

void ConnectionPulse::flashChanged(bool value) {
    // Compare before overwriting: a repeated true, or one already given at construction, starts no
    // run.
    const bool rose = value && !flash_;
    flash_ = value;
    if (!rose) return;
    for (const TimedStep& timed : steps()) {
        if (timed.atNs == 0) {
            publish_(timed.step);
            continue;
        }
        main_.postAfter(timed.atNs,
                        [this, alive = std::weak_ptr<const int>(alive_), step = timed.step] {
                            // The task holds a bare this, so the token must be tested before any
                            // member is touched.
                            if (!alive.expired()) publish_(step);
                        });
    }
}

}  // namespace qv::ui
