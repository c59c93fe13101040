#pragma once

// FFmpeg's messages, written by its own callback to standard error one for one. A decoder fed a
// damaged movie writes a few lines for every packet it refuses ("Invalid NAL unit size (-118 >
// 2807).", "Error splitting the input into NAL units."), about a hundred a second while the
// engine retries. Routed through a LogThrottle, a message is written the first time and then at
// most once an interval; written again, it is followed by how many like it were held back since.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/base/HostClock.h"

namespace qv::ffmpeg {

// Thread: any (lock inside); FFmpeg calls it from the threads that decode. The writer is called
// under the lock, so lines keep their order.
class LogThrottle {
public:
    static constexpr int64_t kIntervalNs = kNsPerSecond;
    // Messages told apart beyond this many are forgotten all at once (each then counts anew).
    static constexpr std::size_t kMaxKinds = 64;
    // Gets whole lines, line feeds included.
    using Writer = std::function<void(std::string_view text)>;

    LogThrottle(const HostClock& clock, Writer writer);

    // One whole line of FFmpeg's, with its "[name @ 0x...] " prefix.
    void line(std::string_view text);

    // What makes lines alike: the text with every number (and the context's address) as '#'.
    static std::string kindOf(std::string_view line);

private:
    struct Kind {
        int64_t writtenNs = 0;
        int64_t heldBack = 0;
    };

    const HostClock& clock_;
    const Writer writer_;
    std::mutex mutex_;
    // guarded by mutex_
    std::unordered_map<std::string, Kind> kinds_;
};

// FFmpeg's messages go through `throttle` from now on (nothing: FFmpeg's own callback again).
// Messages above FFmpeg's log level are dropped, as its own callback does. Thread: any.
void routeLogThrough(std::shared_ptr<LogThrottle> throttle);

// The application's: FFmpeg's messages on standard error, throttled on the system clock.
void throttleLogOnStandardError();

}  // namespace qv::ffmpeg
