// The start-timecode sheet's field on any text, at any of the frame counts a movie can have (and
// some it cannot): a text the parser accepts stands for a finite time at or after zero, and that
// time written out as timecode reads back as the same time.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Timecode.h"

namespace {

constexpr int64_t kQuanta[] = {0, 1, 23, 24, 25, 30, 48, 50, 60, 100, 120, -30, INT64_MAX};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int64_t quanta = kQuanta[(data[0] & 0x7F) % std::size(kQuanta)];
    const bool pullDown = (data[0] & 0x80) != 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::optional<double> seconds = qv::Timecode::parse(text, quanta, pullDown);
    if (!seconds) return 0;
    if (!std::isfinite(*seconds) || *seconds < 0) __builtin_trap();
    const bool dropFrame = qv::Timecode::isDropFrameText(text);
    const std::string written = qv::Timecode::string(*seconds, quanta, dropFrame, pullDown);
    if (written == qv::Timecode::kInvalidText) return 0;
    const std::optional<double> again = qv::Timecode::parse(written, quanta, pullDown);
    if (!again) __builtin_trap();
    // The same frame: within half a frame's length.
    const double frame = 1.0 / qv::Timecode::actualRate(quanta, dropFrame, pullDown);
    if (!(std::fabs(*again - *seconds) <= frame / 2 + 1e-9 * *seconds)) __builtin_trap();
    return 0;
}
