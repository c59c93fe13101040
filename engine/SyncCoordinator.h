#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/DecodedFrame.h"
#include "engine/FramePool.h"
#include "engine/FrameRingBuffer.h"
#include "engine/MediaLoss.h"
#include "engine/MovieFileWatch.h"
#include "engine/OutputID.h"
#include "engine/PixelBuffer.h"
#include "engine/base/Scheduler.h"

namespace qv {

class FrameDecoding;
class TransportClock;

struct SweepDiagnostics {
    bool sweepingBackward = false;
    int totalSeeks = 0;
};

// What outputFrame() hands an output. Without a frame, mediaTime equals targetTime and the
// buffer is empty: the output then shows its last picture again.
struct OutputFrame {
    double mediaTime = 0.0;
    double targetTime = 0.0;
    PixelBuffer buffer;
};

struct BufferStats {
    int count = 0;
    std::optional<double> earliest;
    std::optional<double> latest;
};

// Keeps a window of decoded frames of one movie around its transport clock's playhead and picks,
// for each output, the frame due at that output's presentation time.
//
// A decode pump ticks every few milliseconds on a serial queue of its own: it seeks the decoder
// when the ring is empty or the playhead jumped, decodes at most `maxDecodePerPump` frames a tick
// until the ring reaches `lookahead` past the playhead, copies each picture into the
// coordinator's pool and prunes frames older than `pastKeep`. A backward sweep of the playhead
// and a scrub (this application's gesture, or rapid seeks from the DAW) shrink the decoding
// horizon to one frame and make seeks land near the target. After every seek outside a scrub
// each output gets no frame until the ring covers its own target (seek-cover barrier): its
// latest frame is the one shown at the target or a later one.
//
// A decoder that keeps failing is retried every 100 ms rather than every tick, and its failure
// line is written at most once a second. A movie whose decoding keeps failing for
// kUndecodableAfterNs without giving a frame the outputs could show, or whose file changes under
// it, is lost (MediaLoss): the pump decodes no more and no output gets a frame of it again, so no
// picture of it stands in for the current one; its owner hears of it once.
//
// Thread: start, stop, park and setScrubbing from the owner's thread (never the pump queue); the
// pump only on the pump queue; outputFrame, bufferStats and sweepDiagnostics from any thread.
// Locks are taken one at a time, except that holdStepMutex_ is held around the clock's and then
// the ring's lock; no line is logged under a lock of the coordinator.
class SyncCoordinator {
public:
    static constexpr const char* kQueueLabel = "com.quorvelleapp.sync.decode";
    // Container rates above this are taken as unknown (a bogus rate would size a huge ring).
    static constexpr double kMaxPlausibleFrameRate = 240.0;
    static constexpr int kMaxDerivedRingCapacity = 1024;
    static constexpr double kUnknownRateFrameDuration = 0.04;
    // Consecutive decoder failures after which retries are spaced out.
    static constexpr int kFailuresBeforeBackoff = 3;
    static constexpr int64_t kFailureBackoffNs = 100'000'000;
    static constexpr int64_t kFailureLogIntervalNs = 1'000'000'000;
    // Decoding that fails this long with no frame near the playhead, through the recovery
    // seeks, the three quick retries and the first spaced one, means the movie cannot be read
    // any more. It is declared lost before its last good frame, which the pipeline lets stand in
    // for a quarter of a second (and which the outputs take up to maxDisplayLag() to leave), is
    // older than that.
    static constexpr int64_t kUndecodableAfterNs = kFailureBackoffNs;
    // Failures at most this far apart make one run. The spaced retries come kFailureBackoffNs
    // apart, and on real time a little later (the tick after the retry time, a busy machine):
    // a run joined only within the backoff itself began anew at every spaced retry and never
    // reached kUndecodableAfterNs. A pause of the pump longer than this (a stop, a park) ends it.
    static constexpr int64_t kFailureRunGapNs = 2 * kFailureBackoffNs;
    // How often the pump compares the movie's file with the one it opened (one stat() call).
    static constexpr int64_t kFileCheckIntervalNs = 100'000'000;

    // Derives the frame duration, the ring and the pool from the decoder's rate and size; does
    // not start the pump. The clock that times decoding and the pump's ticks is the scheduler's.
    SyncCoordinator(std::shared_ptr<FrameDecoding> decoder,
                    std::shared_ptr<TransportClock> transport, double lookaheadSeconds,
                    double pastKeepSeconds, std::optional<int> ringCapacity, int maxDecodePerPump,
                    Scheduler& scheduler = Scheduler::system());
    // Stops the pump and waits for a running tick.
    ~SyncCoordinator();

    SyncCoordinator(const SyncCoordinator&) = delete;
    SyncCoordinator& operator=(const SyncCoordinator&) = delete;

    // Starts the pump (first tick now) unless it runs.
    void start(double pumpIntervalSeconds);
    // Stops the pump; the ring keeps its frames. A running tick completes.
    void stop();
    // Stops the pump, empties the ring and frees the pool's idle buffers, now and again behind a
    // tick that may still be running (so the frames it appends go too); then the decoder gives
    // back its codec threads and picture buffers until the next seek.
    void park();
    // park() in two steps: the pump stops now, the frames, buffers and codec go at
    // releaseParked(). Giving memory back to the system interrupts every thread of the process,
    // so a locate leaves it until the new reel's first frame is in.
    void parkHoldingMemory();
    // Gives back what parkHoldingMemory() kept; nothing when the pump runs again or nothing is
    // held.
    void releaseParked();
    void setScrubbing(bool on);
    // Runs `ready` once, on the pump queue, at the end of the first tick after this call whose
    // ring holds the frame shown at the clock's position (or the movie's last frame once its end
    // is decoded), or whose decoder has failed kFailuresBeforeBackoff times in a row. A watch
    // that has not run yet is replaced. Thread: any.
    void whenPlayheadFrameQueued(std::function<void()> ready);
    // The file the movie was opened from, checked by the pump from its first tick on and then
    // every kFileCheckIntervalNs. Call before the first start() or pump().
    void watchFile(MovieFileWatch watch);
    // Runs once, on the pump queue, when the movie is lost (a loss before it is set goes
    // unheard); the pump then decodes no more, no output gets a frame and the playhead watch
    // waits for none. Thread: any.
    void setMediaLossHandler(std::function<void(const MediaLoss&)> handler);
    // Thread: any.
    bool mediaLost() const { return mediaLost_.load(); }

    // One tick at host time hostNs. Pump queue only (tests call it directly on virtual time).
    void pump(uint64_t hostNs);

    // The frame to show on an output whose picture is presented leadNs after hostNs.
    OutputFrame outputFrame(uint64_t hostNs, uint64_t leadNs, double offsetSeconds,
                            OutputID output);

    BufferStats bufferStats() const;
    SweepDiagnostics sweepDiagnostics() const;

    // Immutable after construction.
    double frameDuration() const { return frameDuration_; }
    double lookahead() const { return lookahead_; }
    double pastKeep() const { return pastKeep_; }
    double bigJump() const { return bigJump_; }
    double maxDisplayLag() const { return maxDisplayLag_; }
    int maxDecodePerPump() const { return maxDecodePerPump_; }
    int ringCapacity() const { return ring_.capacity(); }
    // The pool's retention count; nothing when the coordinator has no pool.
    std::optional<std::size_t> poolMinimum() const;
    // Idle buffers waiting in the pool (memory held beyond the ring's frames).
    std::size_t poolIdleCount() const;

private:
    // Pump queue only.
    bool scrubActive();
    bool scrubRegime(uint64_t hostNs);
    void detectSweep(double playhead, uint64_t hostNs);
    bool shouldSeek(double playhead, bool regime);
    // False when the decoder refused the seek.
    bool seekAndReset(double target, double backMargin);
    // Number of nextFrame() calls made.
    int decodeAhead(double playhead, bool regime, uint64_t hostNs);
    void noteDecoderFailure(uint64_t hostNs, double playhead);
    // A frame near the playhead ends a run of failures.
    void noteFrameDecoded(double frameTime, double playhead);
    // True when the file changed (the movie is then lost).
    bool fileChangedIfChecked(uint64_t hostNs);
    void declareMediaLoss(MediaLoss loss);
    void logDecodeFailure(double playhead, uint64_t hostNs);
    void logStatisticsIfDue(uint64_t hostNs);
    void releaseFrames();
    bool ringHoldsFrameAt(double mediaSeconds) const;
    void reportPlayheadFrameIfQueued();

    // outputFrame's parts (SyncCoordinator+Output.cpp).
    // The seek-cover rule: a ring whose latest frame is at `latest` holds the frame shown at
    // `target` (the pump's first-frame watch asks the same).
    bool latestCovers(double latest, double target) const;
    DecodedFrame holdAgainstSubFrameStep(const DecodedFrame& candidate, double target,
                                         OutputID output);
    void logFrameHold(double frameTime, uint64_t hostNs, double target, OutputID output);
    void logTargetPeriodically(double target, uint64_t leadNs, uint64_t hostNs);
    void logOutputTransition(bool isNil, double target, std::optional<double> foundTime);

    static constexpr std::size_t index(OutputID output) { return static_cast<std::size_t>(output); }
    static constexpr uint8_t bit(OutputID output) { return uint8_t(1u << index(output)); }

    // Immutable after construction.
    const std::shared_ptr<FrameDecoding> decoder_;  // driven only on the pump queue
    const std::shared_ptr<TransportClock> transport_;
    const HostClock& hostClock_;
    const double frameDuration_;
    const double lookahead_;
    const double pastKeep_;
    const double bigJump_;
    const int maxDecodePerPump_;
    const double maxDisplayLag_;

    FrameRingBuffer ring_;  // its own lock
    // Locks inside; absent when it could not be made (frames then keep the decoder's buffers).
    std::optional<FramePool> pool_;

    // Guarded by seekCoverMutex_.
    mutable std::mutex seekCoverMutex_;
    uint8_t awaitingSeekCoverBy_ = 0;  // one bit per OutputID
    bool scrubbing_ = false;
    uint64_t scrubBackwardHoldUntilNs_ = 0;
    bool decodedEOFMirror_ = false;

    // Guarded by holdStepMutex_.
    std::mutex holdStepMutex_;
    std::array<std::optional<double>, 3> lastShownFrameTime_;
    std::array<std::optional<double>, 3> lastShownTarget_;
    // Whether that target was asked while playing: a stop then goes to the stop's own frame.
    std::array<bool, 3> lastShownWhilePlaying_{};

    // Guarded by lastOutputWasNilMutex_.
    std::mutex lastOutputWasNilMutex_;
    bool lastOutputWasNil_ = false;

    // Guarded by lastTargetLogMutex_.
    std::mutex lastTargetLogMutex_;
    std::optional<uint64_t> lastTargetLogHostNs_;

    // Guarded by frameHoldMutex_.
    std::mutex frameHoldMutex_;
    std::array<std::optional<double>, 3> lastHeldFrameTime_;
    std::array<int, 3> currentHoldCount_{};

    // Pump queue only.
    bool decodedEOF_ = false;
    uint64_t lastScrubActiveNs_ = 0;
    std::optional<double> sweepRefPlayhead_;
    uint64_t sweepRefHostNs_ = 0;
    int sweepBackwardWindows_ = 0;
    int decodeFailureStreak_ = 0;
    uint64_t retryDecodingAtNs_ = 0;
    uint64_t lastFailureLogNs_ = 0;
    int unloggedFailures_ = 0;
    // The first failure since decoding last gave a frame near the playhead, and the count since.
    std::optional<uint64_t> failingSinceNs_;
    uint64_t lastFailureNs_ = 0;
    int failuresSince_ = 0;
    std::optional<MovieFileWatch> fileWatch_;  // set before the pump runs
    std::optional<uint64_t> lastFileCheckNs_;
    int statPumpCalls_ = 0;
    int statFramesDecoded_ = 0;
    uint64_t statDecodeSumNs_ = 0;
    uint64_t statDecodeMaxNs_ = 0;
    int statPumpsSaturated_ = 0;
    double statMarginMinSeconds_ = std::numeric_limits<double>::max();
    int statSeekCount_ = 0;
    uint64_t statSeekSumNs_ = 0;
    uint64_t statSeekMaxNs_ = 0;
    uint64_t statDecodeLastSummaryNs_ = 0;

    // Written by the pump, read from any thread.
    std::atomic<bool> movingBackward_{false};
    std::atomic<int> statSeekTotal_{0};
    std::atomic<bool> mediaLost_{false};

    // Guarded by mediaLossMutex_.
    std::mutex mediaLossMutex_;
    std::function<void(const MediaLoss&)> mediaLossHandler_;

    // Guarded by playheadWatchMutex_; the serial tells a replaced watch from the one checked.
    std::mutex playheadWatchMutex_;
    std::function<void()> playheadWatch_;
    uint64_t playheadWatchSerial_ = 0;

    // Guarded by timerMutex_ (start, stop and park may come from the owner's tasks).
    std::mutex timerMutex_;
    std::unique_ptr<RepeatingTimer> timer_;
    bool holdsParkedMemory_ = false;  // parked by parkHoldingMemory, not released yet

    // Declared last, destroyed first: a task still queued runs (or is dropped) while every
    // member above is alive.
    std::unique_ptr<SerialQueue> pumpQueue_;
};

}  // namespace qv
