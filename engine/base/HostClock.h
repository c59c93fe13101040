#pragma once

#include <cstdint>

namespace qv {

// The "host time" of every timing rule: monotonic nanoseconds.
// A class that reads "now" is given its clock at construction, so tests can move time by hand.
// Thread: any.
class HostClock {
public:
    virtual ~HostClock() = default;
    virtual int64_t nowNs() const = 0;

    // CLOCK_MONOTONIC of this process.
    static const HostClock& system();
};

constexpr int64_t kNsPerMs = 1'000'000;
constexpr int64_t kNsPerSecond = 1'000'000'000;

}  // namespace qv
