#pragma once

#include <cstdint>
#include <string>

namespace qv {

// A byte count as file sizes are shown to the user: decimal units (1 KB = 1,000 bytes), whole
// kilobytes, megabytes with one decimal, larger units with two, trailing zeros left out:
// "Zero KB", "1 byte", "999 bytes", "734 MB", "3.38 GB", "10 GB". A count that rounds up to
// 1,000 of a unit is shown in the next one ("1 MB", not "1,000 KB"). Negative counts read as 0.
std::string byteCountText(int64_t bytes);

}  // namespace qv
