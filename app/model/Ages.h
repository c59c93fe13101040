#pragma once

// Ages of events stamped on the MainExecutor clock (nanoseconds), in seconds.

#include <cstdint>
#include <optional>

namespace qv {

inline double secondsBetween(int64_t thenNs, int64_t nowNs) {
    return static_cast<double>(nowNs - thenNs) / 1e9;
}

// True when `then` happened and lies less than `seconds` before `now`.
inline bool lessThanAgo(const std::optional<int64_t>& then, int64_t now, double seconds) {
    return then && secondsBetween(*then, now) < seconds;
}

}  // namespace qv
