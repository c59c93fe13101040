#pragma once

#include <atomic>
#include <cstdint>

namespace qv {

// Stamps along a frame's way from a decode pump to an output, so that a benchmark can break a
// locate down. The engine never installs a sink: without one a stamp costs a relaxed atomic load.
// Thread: any. The sink runs on the stamping thread (pump queues, output threads) and takes its
// own time; it must be cheap and must not call back into the engine.
enum class FrameStage {
    pumpTick,   // a decode pump tick begins; seconds: the playhead
    seekDone,   // the pump's seek returned; seconds: the playhead
    decoded,    // a picture left the codec and is about to be converted; seconds: its media time
    converted,  // its BGRA conversion is done; seconds: its media time
    queued,     // it is in the pump's ring; seconds: its media time
    composed,   // an output frame was composed; seconds: the media time of its picture
    // Right after `composed`: the session time of the same picture (its media time plus the
    // reel's place on the session timeline).
    composedSession,
};

// forHostNs: for `composed` and `composedSession`, the host time the frame was composed for (when
// its output shows it); 0 for the other stages.
using FrameTraceSink = void (*)(FrameStage stage, double seconds, uint64_t forHostNs);

namespace frameTrace {

inline std::atomic<FrameTraceSink> installedSink{nullptr};

// nullptr removes the sink.
inline void install(FrameTraceSink sink) { installedSink.store(sink); }

inline void stamp(FrameStage stage, double seconds, uint64_t forHostNs = 0) {
    if (const FrameTraceSink sink = installedSink.load(std::memory_order_relaxed)) {
        sink(stage, seconds, forHostNs);
    }
}

}  // namespace frameTrace
}  // namespace qv
