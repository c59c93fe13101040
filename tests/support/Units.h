#pragma once

#include <cstdint>
#include <limits>

// The units and special values that test cases are written in.
namespace qv::test {

inline constexpr int64_t kMs = 1'000'000;  // nanoseconds
inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace qv::test
