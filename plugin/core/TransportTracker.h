#pragma once

// Follows the host's transport from the audio thread: smooths the position, estimates the play
// rate, notices locates and winds, and hands the latest values to the link when something worth
// telling has happened (a change of play state, a jump over 0.25 s, or 0.033 s of audio).
// Also keeps a ring of the last 48 blocks for the stop trace and the session's frame rate.
//
// Thread: process() on the audio thread (real-time: no lock, no allocation); the atomics below
// are read by the message thread with relaxed ordering, and a reader may see a mix of two
// blocks' values.

#include <array>
#include <atomic>
#include <cstdint>

namespace quorvelle {

// Where hand-overs go; the link client implements it with plain atomic stores.
class PositionSink {
public:
    virtual ~PositionSink() = default;
    virtual void updatePosition(double timeSeconds, bool playing, double editOrigin, double rate,
                                int wind, bool looping) = 0;
};

// What the host's play head said about one block; a missing value is has... = false.
struct PlayHeadState {
    bool hasTimeSeconds = false;
    double timeSeconds = 0.0;
    bool hasTimeSamples = false;
    int64_t timeSamples = 0;
    bool hasEditOrigin = false;
    double editOrigin = 0.0;
    bool playing = false;
    bool looping = false;
    bool recording = false;
    bool hasFrameRate = false;
    int frameRateBase = 0;
    bool dropFrame = false;
    bool pullDown = false;
    // The host gives its rate but never says whether it is pulled down (it sends a 23.976 or
    // 29.97 session as 24 or 30 all the same): a pullDown of false means "not known".
    bool pullDownUnknown = false;
};

struct BlockRecord {
    std::atomic<int64_t> timeNs{0};  // steady clock; 0 = empty slot
    std::atomic<double> position{0.0};
    std::atomic<double> editOrigin{0.0};
    std::atomic<float> rate{0.0f};
    std::atomic<bool> playing{false};
    std::atomic<bool> looping{false};
    std::atomic<bool> recording{false};
};

class TransportTracker {
public:
    static constexpr int kTraceBlocks = 48;

    explicit TransportTracker(PositionSink& sink);

    // One block of n samples seen at nowNs (steady clock). Without a play head position the
    // caller does not call this at all.
    void process(const PlayHeadState& head, int n, int64_t nowNs);

    // Thread: any. Only the sample rate changes here; the transport state carries over.
    void setSampleRate(double rate) { sampleRate_.store(rate, std::memory_order_relaxed); }
    double sampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }

    // Read by the message thread.
    double reportedPosition() const { return reportedPosition_.load(kRelaxed); }
    double editOrigin() const { return editOrigin_.load(kRelaxed); }
    bool hostPlaying() const { return hostPlaying_.load(kRelaxed); }
    bool hostLooping() const { return hostLooping_.load(kRelaxed); }
    double playRate() const { return playRate_.load(kRelaxed); }
    int64_t lastSendTimeNs() const { return lastSendTime_.load(kRelaxed); }
    // base * 4 + 2 when drop-frame + 1 when pulled down, with kPullDownUnknown added when the
    // host does not report pull-down; 0 without a rate.
    int32_t frameRateCode() const { return frameRateCode_.load(kRelaxed); }
    static constexpr int32_t kPullDownUnknown = 1 << 30;
    int32_t blockTraceIndex() const { return blockTraceIndex_.load(kRelaxed); }
    const BlockRecord& blockRecord(int slot) const { return blockTrace_[slot]; }
    // True once after a stop; the timer sends the trace.
    bool takeStopTrace() { return stopTracePending_.exchange(false); }

    // Exposed for tests of the wind rule.
    int wind() const { return wind_; }

private:
    static constexpr auto kRelaxed = std::memory_order_relaxed;

    PositionSink& sink_;

    // Read by the message thread (relaxed atomics).
    std::atomic<double> sampleRate_{44100.0};
    std::atomic<double> reportedPosition_{0.0};
    std::atomic<double> editOrigin_{0.0};
    std::atomic<bool> hostPlaying_{false};
    std::atomic<bool> hostLooping_{false};
    std::atomic<double> playRate_{1.0};
    std::atomic<int64_t> lastSendTime_{0};
    std::atomic<int32_t> frameRateCode_{0};
    std::array<BlockRecord, kTraceBlocks> blockTrace_{};
    std::atomic<int32_t> blockTraceIndex_{0};
    std::atomic<bool> stopTracePending_{false};

    // Audio thread only.
    double smoothedRate_ = 1.0;
    int64_t prevSamplePosition_ = -1;
    double prevPosition_ = 0.0;
    int32_t prevBlockSize_ = 0;
    bool prevPlaying_ = false;
    double predictedPosition_ = -1.0;
    int32_t driftBlocks_ = 0;
    double jumpDelta_ = 0.0;
    double jumpFrom_ = 0.0;
    int32_t wind_ = 0;
    int32_t windHoldBlocks_ = 0;
    int64_t samplesSinceReport_ = 0;
    double lastReportedPosition_ = -1.0;
    bool lastReportedPlaying_ = false;
    bool wasPlayingForTrace_ = false;
};

}  // namespace quorvelle
