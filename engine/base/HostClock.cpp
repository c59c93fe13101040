/*
 * Joins the monotonic clock's seconds and nanoseconds into one 64-bit count: 2 s and 5 ns give
 * 2'000'000'005.
 */
#include "engine/base/HostClock.h"

#include <time.h>

namespace qv {
namespace {

class SystemClock final : public HostClock {
public:
    int64_t nowNs() const override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return int64_t(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
    }
};

}  // namespace

const HostClock& HostClock::system() {
    static const SystemClock clock;
    return clock;
}

}  // namespace qv
