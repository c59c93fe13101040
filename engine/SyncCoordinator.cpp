/*
 * Keeps decoded frames of a movie queued around the transport's position, by a timer tick on one
 * serial queue. A tick stops early if the movie is lost; otherwise it reads the position, updates
 * the sweep and scrub state, seeks when the ring cannot serve that position, decodes up to a
 * horizon, prunes, and answers whoever waits for the playhead frame. An empty ring is the signal
 * that makes a later tick seek again, so parking, failed seeks and recovery all work by flushing
 * it. State used by other threads sits behind mutexes or atomics; the rest belongs to the queue.
 */
#include "engine/SyncCoordinator.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "engine/FrameDecoding.h"
#include "engine/ScrubDiagLog.h"
#include "engine/TransportClock.h"
#include "engine/base/Checked.h"
#include "engine/base/FrameTrace.h"
#include "engine/base/NumberText.h"

namespace qv {
namespace {

// Stands for the latest time of an empty ring. It lies below any horizon, so decodeAhead() enters
// its loop.
constexpr double kLowest = -std::numeric_limits<double>::max();
constexpr int64_t kPumpLeewayNs = 1'000'000;
constexpr uint64_t kSweepWindowNs = 120'000'000;
constexpr uint64_t kScrubRegimeTailNs = 1'000'000'000;
constexpr uint64_t kBackwardScrubHoldNs = 80'000'000;
constexpr uint64_t kStatisticsPeriodNs = 2'000'000'000;
// A playhead this close before the earliest frame is still served from the ring.
constexpr double kBeforeRingSlackSeconds = 0.05;
// A step back at most this far before the ring refills the whole past margin.
constexpr double kShortStepBackSeconds = 0.25;
constexpr int32_t kSeekTimescale = 600;

// Elapsed host time; a later reading that is not after the earlier one counts as 0.
uint64_t elapsedNs(uint64_t later, uint64_t earlier) {
    // A plain unsigned subtraction would wrap to a huge duration and pass the "enough time has
    // gone by" tests.
    return later > earlier ? later - earlier : 0;
}

double frameDurationFor(float containerRate) {
    const double rate = containerRate;
    // A NaN rate fails both comparisons and takes the fallback, as 0 does. 25 fps gives 0.04 s,
    // 240 is still accepted, and 1000 falls back to 0.04 s.
    if (rate > 0.0 && rate <= SyncCoordinator::kMaxPlausibleFrameRate) return 1.0 / rate;
    return SyncCoordinator::kUnknownRateFrameDuration;
}

int ringCapacityFor(std::optional<int> given, double lookahead, double pastKeep,
                    double frameDuration) {
    // A capacity given by the caller skips the headroom and the upper bound below.
    if (given) return *given;
    // 1.0 s ahead and 0.5 s behind at 0.04 s a frame make 37.5 frames, or 46.875 with the quarter
    // of headroom; 8 more are added below.
    const double frames = (lookahead + pastKeep) / frameDuration * 1.25;
    const std::optional<int> n =
        checkedInteger<int>(std::min(frames, double(SyncCoordinator::kMaxDerivedRingCapacity)));
    if (!n) return SyncCoordinator::kMaxDerivedRingCapacity;
    // Capped a second time because the 8 extra frames can pass the limit: 1020 + 8 ends at 1024.
    return std::min(*n + 8, SyncCoordinator::kMaxDerivedRingCapacity);
}

std::optional<FramePool> makePool(const FrameDecoding& decoder, int ringCapacity) {
    const Size size = decoder.naturalSize();
    const std::optional<int> width = checkedRounded<int>(size.width);
    const std::optional<int> height = checkedRounded<int>(size.height);
    // Without a usable picture size there is no pool, and decodeAhead() then queues the decoder's
    // own buffers.
    if (!width || !height) return std::nullopt;
    // Asks for four buffers more than the ring has places; a negative capacity counts as 0.
    return FramePool::create(*width, *height, std::max(ringCapacity, 0) + 4);
}

const char* boolText(bool value) { return value ? "true" : "false"; }

}  // namespace

// The initializers run in the order the members are declared, so decoder_ and frameDuration_ must
// stay declared ahead of the lag, ring and pool that are computed from them. A lookahead of 0.5 s
// gives a bigJump_ of 2.0 s, the floor; 0.04 s frames give a maxDisplayLag_ of 0.12 s.
SyncCoordinator::SyncCoordinator(std::shared_ptr<FrameDecoding> decoder,
                                 std::shared_ptr<TransportClock> transport, double lookaheadSeconds,
                                 double pastKeepSeconds, std::optional<int> ringCapacity,
                                 int maxDecodePerPump, Scheduler& scheduler)
    : decoder_(std::move(decoder)),
      transport_(std::move(transport)),
      hostClock_(scheduler.clock()),
      frameDuration_(frameDurationFor(decoder_->frameRate())),
      lookahead_(lookaheadSeconds),
      pastKeep_(pastKeepSeconds),
      bigJump_(std::max(2.0 * lookaheadSeconds, 2.0)),
      maxDecodePerPump_(std::max(maxDecodePerPump, 1)),
      maxDisplayLag_(std::max(3.0 * frameDuration_, 0.1)),
      ring_(ringCapacityFor(ringCapacity, lookaheadSeconds, pastKeepSeconds, frameDuration_)),
      pool_(makePool(*decoder_, ringCapacityFor(ringCapacity, lookaheadSeconds, pastKeepSeconds,
                                                frameDuration_))),
      pumpQueue_(scheduler.makeQueue(kQueueLabel)) {}

SyncCoordinator::~SyncCoordinator() {
    std::unique_ptr<RepeatingTimer> timer;
    {
        std::lock_guard lock(timerMutex_);
        timer = std::move(timer_);
    }
    // Cancelled with timerMutex_ released, because the call waits for a running tick and would
    // block other users of that mutex meanwhile.
    if (timer) timer->cancel();
    timer.reset();
    // Runs (threaded) or drops (virtual time) what is still queued, while the members live.
    pumpQueue_.reset();
}

std::optional<std::size_t> SyncCoordinator::poolMinimum() const {
    if (!pool_) return std::nullopt;
    return pool_->pool().minimumBufferCount();
}

std::size_t SyncCoordinator::poolIdleCount() const { return pool_ ? pool_->pool().idleCount() : 0; }

// ---------------------------------------------------------------------------------------------
// Timer, parking, scrub flag.

void SyncCoordinator::start(double pumpIntervalSeconds) {
    TimerSpec spec;
    // 0.005 s becomes 5,000,000 ns. An interval that does not convert falls back to 5 ms, and zero
    // or a negative one is raised to 1 ns.
    spec.periodNs = std::max<int64_t>(
        checkedRounded<int64_t>(pumpIntervalSeconds * 1e9).value_or(5 * kNsPerMs), 1);
    spec.leewayNs = kPumpLeewayNs;
    spec.firstDelayNs = 0;
    std::lock_guard lock(timerMutex_);
    // Cleared even when the timer already runs: a releaseParked() still to come must not empty the
    // ring of a pump in use.
    holdsParkedMemory_ = false;
    if (timer_) return;
    // The destructor cancels the timer (waiting for a running firing) before anything else
    // goes, so the handler may use this.
    timer_ = pumpQueue_->makeTimer(spec, [this] { pump(uint64_t(hostClock_.nowNs())); });
}

void SyncCoordinator::stop() {
    std::unique_ptr<RepeatingTimer> timer;
    {
        std::lock_guard lock(timerMutex_);
        // Leaves timer_ null, so a second stop() has nothing to cancel and a later start() makes a
        // new timer.
        timer = std::move(timer_);
    }
    if (timer) timer->cancel();
    // The decoder must outlive a tick still running on the queue, even if our owner lets it go.
    pumpQueue_->async([keep = decoder_] {});
}

void SyncCoordinator::park() {
    // Must come first: releaseParked() does nothing unless the timer is gone and the held flag is
    // set.
    parkHoldingMemory();
    releaseParked();
}

void SyncCoordinator::parkHoldingMemory() {
    stop();
    std::lock_guard lock(timerMutex_);
    holdsParkedMemory_ = true;
}

void SyncCoordinator::releaseParked() {
    {
        std::lock_guard lock(timerMutex_);
        // Test and clearing share one lock, so of two callers only one goes on to release.
        if (timer_ || !holdsParkedMemory_) return;
        holdsParkedMemory_ = false;
    }
    releaseFrames();
    // A tick that was running may have appended frames after the flush above. The decoder is
    // used on the pump queue only: it gives back its codec threads and buffers there, and the
    // first tick after a restart finds the ring empty and seeks, which takes them again.
    pumpQueue_->async([this, keep = decoder_] {
        releaseFrames();
        keep->releaseResources();
    });
}

void SyncCoordinator::releaseFrames() {
    ring_.flush();
    // A parked movie gives back all its idle buffers, not only those beyond the minimum.
    if (pool_) pool_->trim();
}

// Stored without a lock although the pump reads it on its queue, hence the rule that it is set
// before the first tick.
void SyncCoordinator::watchFile(MovieFileWatch watch) { fileWatch_ = std::move(watch); }

void SyncCoordinator::setMediaLossHandler(std::function<void(const MediaLoss&)> handler) {
    std::lock_guard lock(mediaLossMutex_);
    mediaLossHandler_ = std::move(handler);
}

void SyncCoordinator::setScrubbing(bool on) {
    std::lock_guard lock(seekCoverMutex_);
    scrubbing_ = on;
    // Drops a barrier left by an earlier seek, so the outputs need not wait for cover during the
    // gesture. Turning scrubbing off leaves the bits as they are.
    if (on) awaitingSeekCoverBy_ = 0;
}

void SyncCoordinator::whenPlayheadFrameQueued(std::function<void()> ready) {
    std::lock_guard lock(playheadWatchMutex_);
    playheadWatch_ = std::move(ready);
    // Lets reportPlayheadFrameIfQueued() notice a watch replaced between its two locks.
    ++playheadWatchSerial_;
}

// With the earliest frame at 10.00 s, times down to 9.95 s count as held. Once the end is decoded
// no later frame will come, so any time beyond the last one counts too.
bool SyncCoordinator::ringHoldsFrameAt(double t) const {
    const std::optional<double> earliest = ring_.earliestSeconds();
    const std::optional<double> latest = ring_.latestSeconds();
    if (!earliest || !latest || t < *earliest - kBeforeRingSlackSeconds) return false;
    return decodedEOF_ || latestCovers(*latest, t);
}

// Notes the serial, tests the ring without holding the watch's lock, then takes the watch only if
// the serial is unchanged. A watch set in between is left for a later tick, as the test was made
// before it existed.
void SyncCoordinator::reportPlayheadFrameIfQueued() {
    uint64_t serial;
    {
        std::lock_guard lock(playheadWatchMutex_);
        if (!playheadWatch_) return;
        serial = playheadWatchSerial_;
    }
    // The position now, not the tick's: a locate that came during the tick is not covered by it.
    // A decoder that keeps failing will not bring the frame soon, a lost movie never: the
    // watcher waits no longer.
    if (decodeFailureStreak_ < kFailuresBeforeBackoff && !mediaLost_ &&
        !ringHoldsFrameAt(transport_->position(uint64_t(hostClock_.nowNs())))) {
        return;
    }
    std::function<void()> ready;
    {
        std::lock_guard lock(playheadWatchMutex_);
        if (serial != playheadWatchSerial_) return;
        ready = std::exchange(playheadWatch_, nullptr);
    }
    // Called after the lock is released, so the callback can set a new watch without deadlocking
    // on the mutex.
    if (ready) ready();
}

BufferStats SyncCoordinator::bufferStats() const {
    return BufferStats{ring_.count(), ring_.earliestSeconds(), ring_.latestSeconds()};
}

SweepDiagnostics SyncCoordinator::sweepDiagnostics() const {
    return SweepDiagnostics{movingBackward_.load(), statSeekTotal_.load()};
}

// ---------------------------------------------------------------------------------------------
// The pump.

bool SyncCoordinator::scrubActive() {
    {
        std::lock_guard lock(seekCoverMutex_);
        if (scrubbing_) return true;
    }
    // The transport's own scrub stream counts only while stopped, whereas the local flag above
    // counts either way.
    if (transport_->isPlaying()) return false;
    return transport_->isInActiveScrubStream();
}

// Playing ends the regime at once, with no tail. Otherwise it outlasts the last active tick by one
// second, so a short pause in a gesture does not switch seek margin and horizon back and forth; 0
// means no scrub to remember.
bool SyncCoordinator::scrubRegime(uint64_t hostNs) {
    if (transport_->isPlaying()) {
        lastScrubActiveNs_ = 0;
        return false;
    }
    if (scrubActive()) {
        lastScrubActiveNs_ = hostNs;
        return true;
    }
    return lastScrubActiveNs_ != 0 && elapsedNs(hostNs, lastScrubActiveNs_) < kScrubRegimeTailNs;
}

// Compares positions a whole window apart rather than tick to tick. With 0.04 s frames, going from
// 10.0 to 9.9 s over 120 ms is one backward window, and a second in a row sets movingBackward_.
// One window that stands still, advances or steps back by a frame at most clears it.
void SyncCoordinator::detectSweep(double playhead, uint64_t hostNs) {
    if (!sweepRefPlayhead_) {
        sweepRefPlayhead_ = playhead;
        sweepRefHostNs_ = hostNs;
        return;
    }
    if (elapsedNs(hostNs, sweepRefHostNs_) < kSweepWindowNs) return;
    if (playhead < *sweepRefPlayhead_ - frameDuration_) {
        ++sweepBackwardWindows_;
        if (sweepBackwardWindows_ >= 2) movingBackward_ = true;
    } else {
        sweepBackwardWindows_ = 0;
        movingBackward_ = false;
    }
    sweepRefPlayhead_ = playhead;
    sweepRefHostNs_ = hostNs;
}

void SyncCoordinator::pump(uint64_t hostNs) {
    // The flag is tested first, so a lost movie's file is not checked again. A waiting watch is
    // still answered, since no frame will come for it.
    if (mediaLost_ || fileChangedIfChecked(hostNs)) {
        reportPlayheadFrameIfQueued();
        return;
    }
    const double p = transport_->position(hostNs);
    frameTrace::stamp(FrameStage::pumpTick, p);
    ++statPumpCalls_;
    detectSweep(p, hostNs);
    // Measured before this tick seeks or decodes, so the statistic shows how low the ring had run.
    if (const std::optional<double> latest = ring_.latestSeconds()) {
        statMarginMinSeconds_ = std::min(statMarginMinSeconds_, *latest - p);
    }
    // Computed once, so that the seek decision, its margin and the decoding horizon agree within
    // the tick.
    const bool regime = scrubRegime(hostNs);

    int decoded = 0;
    // While backing off the tick neither seeks nor decodes, but still prunes and reports. The
    // streak survives the wait, so one more failure starts the next wait.
    const bool backingOff =
        decodeFailureStreak_ >= kFailuresBeforeBackoff && hostNs < retryDecodingAtNs_;
    if (!backingOff) {
        // Read before the seek, which flushes the ring; the margin and the backward hold depend on
        // where the old ring began.
        const std::optional<double> earliest = ring_.earliestSeconds();
        if (shouldSeek(p, regime)) {
            // How far before the playhead the seek lands. A backward sweep takes the whole past
            // margin, so the next positions are already in the ring: 0.5 s kept and 0.04 s frames
            // give 0.54 s. Outside scrubs and sweeps, with the ring starting at 10.0 s, a step to
            // 9.8 s does the same, while a jump to 9.0 s keeps two frames.
            double margin = 2.0 * frameDuration_;
            if (regime) {
                if (earliest && p < *earliest) margin = frameDuration_;
            } else if (movingBackward_) {
                margin = pastKeep_ + frameDuration_;
            } else if (earliest && p < *earliest - kBeforeRingSlackSeconds &&
                       *earliest - p <= kShortStepBackSeconds) {
                margin = pastKeep_ + frameDuration_;
            }
            const int64_t startNs = hostClock_.nowNs();
            const bool sought = seekAndReset(std::max(p, 0.0), margin);
            frameTrace::stamp(FrameStage::seekDone, p);
            const uint64_t seekNs = elapsedNs(uint64_t(hostClock_.nowNs()), uint64_t(startNs));
            if (earliest && regime && p < *earliest - kBeforeRingSlackSeconds) {
                std::lock_guard lock(seekCoverMutex_);
                scrubBackwardHoldUntilNs_ = hostNs + kBackwardScrubHoldNs;
            }
            ++statSeekCount_;
            ++statSeekTotal_;
            statSeekSumNs_ += seekNs;
            statSeekMaxNs_ = std::max(statSeekMaxNs_, seekNs);
            // Counted before decoding goes on: if this failure loses the movie, decodeAhead()
            // returns 0 at once.
            if (!sought) noteDecoderFailure(hostNs, p);
        }
        decoded = decodeAhead(p, regime, hostNs);
    }
    // The tick spent its whole decoding budget, so the ring may still be short of the horizon.
    if (decoded == maxDecodePerPump_) ++statPumpsSaturated_;
    ring_.pruneBefore(p, pastKeep_);
    reportPlayheadFrameIfQueued();
    logStatisticsIfDue(hostNs);
}

bool SyncCoordinator::shouldSeek(double p, bool regime) {
    const std::optional<double> earliest = ring_.earliestSeconds();
    const std::optional<double> latest = ring_.latestSeconds();
    if (!earliest || !latest) {
        if (ScrubDiagLog::isEnabled()) {
            ScrubDiagLog::log("shouldSeek: ring vide à p=" + numberText(p) + " → seek");
        }
        return true;
    }
    if (p < *earliest - kBeforeRingSlackSeconds) {
        if (ScrubDiagLog::isEnabled()) {
            ScrubDiagLog::log("shouldSeek: saut arrière p=" + numberText(p) +
                              " earliest=" + numberText(*earliest) + " → seek");
        }
        return true;
    }
    // Small gaps ahead are closed by decoding, larger ones by seeking. With the latest frame at
    // 10.0 s, 0.04 s frames and a bigJump_ of 2.0 s, a playhead at 10.2 s seeks in the scrub
    // regime (limit 0.12 s) but decodes on outside it.
    const double threshold = regime ? 3.0 * frameDuration_ : bigJump_;
    if (*latest + threshold < p) {
        if (ScrubDiagLog::isEnabled()) {
            bool scrubbing;
            {
                std::lock_guard lock(seekCoverMutex_);
                scrubbing = scrubbing_;
            }
            ScrubDiagLog::log("shouldSeek: grand saut avant p=" + numberText(p) +
                              " latest=" + numberText(*latest) + " seuil=" + numberText(threshold) +
                              " | playing=" + boolText(transport_->isPlaying()) +
                              " streak=" + boolText(transport_->isInActiveScrubStream()) +
                              " local=" + boolText(scrubbing) + " colle=" + boolText(regime) +
                              " → seek");
        }
        return true;
    }
    return false;
}

// The flush comes first so the ring does not mix frames from before and after the jump. The seek
// time stops at 0: a target of 0.03 s with a margin of 0.08 s seeks to the start.
bool SyncCoordinator::seekAndReset(double target, double backMargin) {
    ring_.flush();
    // Left set, it would make decodeAhead() return without decoding after a seek back from the
    // end.
    decodedEOF_ = false;
    {
        std::lock_guard lock(seekCoverMutex_);
        // Outside a scrub, raises the barrier for all three outputs; during one, frames may show
        // before the ring covers the target.
        awaitingSeekCoverBy_ = scrubbing_ ? 0 : uint8_t(0b111);
        decodedEOFMirror_ = false;
    }
    // A refused seek is not reported: the ring stays empty and a later tick seeks again.
    return decoder_
        ->seek(MediaTime::fromSeconds(std::max(target - backMargin, 0.0), kSeekTimescale))
        .ok();
}

// Decodes until the latest frame reaches the horizon, the budget is spent, the end comes or a call
// fails. The returned count includes calls that gave no frame, because pump() compares it with the
// budget.
int SyncCoordinator::decodeAhead(double p, bool regime, uint64_t hostNs) {
    if (decodedEOF_ || mediaLost_) return 0;
    const double horizon = p + ((movingBackward_ || regime) ? frameDuration_ : lookahead_);
    int calls = 0;
    while (calls < maxDecodePerPump_ && !decodedEOF_ &&
           ring_.latestSeconds().value_or(kLowest) < horizon) {
        const int64_t startNs = hostClock_.nowNs();
        std::optional<DecodedFrame> frame = decoder_->nextFrame();
        const uint64_t decodeNs = elapsedNs(uint64_t(hostClock_.nowNs()), uint64_t(startNs));
        ++calls;
        ++statFramesDecoded_;
        statDecodeSumNs_ += decodeNs;
        statDecodeMaxNs_ = std::max(statDecodeMaxNs_, decodeNs);

        if (frame) {
            // Queues a pool copy so the decoder's buffer need not stay held by the ring. With no
            // pool, or an empty copy, the decoder's buffer is queued itself.
            PixelBuffer copy = pool_ ? pool_->copy(frame->pixelBuffer) : PixelBuffer();
            const double frameTime = frame->timeSeconds();
            ring_.append(
                DecodedFrame{frame->time, copy ? std::move(copy) : std::move(frame->pixelBuffer)});
            frameTrace::stamp(FrameStage::queued, frameTime);
            // Any frame ends the backoff, but only one near the playhead ends the run that leads
            // to media loss; noteFrameDecoded() decides that.
            decodeFailureStreak_ = 0;
            noteFrameDecoded(frameTime, p);
            continue;
        }
        // A missing frame means either the end or a failure. The end is tested first so that it
        // does not count as a failure.
        if (decoder_->didReachEnd()) {
            decodedEOF_ = true;
            {
                std::lock_guard lock(seekCoverMutex_);
                decodedEOFMirror_ = true;
            }
            if (ScrubDiagLog::isEnabled()) {
                ScrubDiagLog::log("pump: decodedEOF=true à p=" + numberText(p) +
                                  " latest=" + numberText(ring_.latestSeconds().value_or(-1.0)));
            }
            break;
        }
        noteDecoderFailure(hostNs, p);
        logDecodeFailure(p, hostNs);
        // The loss has already released the decoder's resources, and a recovery seek would take
        // them again.
        if (mediaLost_) break;
        // Not counted as a seek in the statistics.
        seekAndReset(std::max(p, 0.0), 2.0 * frameDuration_);
        // One recovery per tick: looping on would let a failing decoder spend the rest of the
        // budget on repeated seeks.
        break;
    }
    return calls;
}

// Keeps two counts: the streak spaces out retries, the run decides when the movie is lost.
// Failures at 0, 5 and 10 ms set the next try to 110 ms; a failure there is 100 ms after the last,
// so it joins the run, which is now 110 ms long and past the 100 ms limit.
void SyncCoordinator::noteDecoderFailure(uint64_t hostNs, double playhead) {
    ++decodeFailureStreak_;
    if (decodeFailureStreak_ >= kFailuresBeforeBackoff) {
        retryDecodingAtNs_ = hostNs + uint64_t(kFailureBackoffNs);
    }
    // Failures that follow each other within the gap make one run; a pause of the pump (a
    // stop, a park) between two of them does not join them.
    if (!failingSinceNs_ || elapsedNs(hostNs, lastFailureNs_) > uint64_t(kFailureRunGapNs)) {
        failingSinceNs_ = hostNs;
        failuresSince_ = 0;
    }
    lastFailureNs_ = hostNs;
    ++failuresSince_;
    const uint64_t failingNs = elapsedNs(hostNs, *failingSinceNs_);
    if (failingNs < uint64_t(kUndecodableAfterNs)) return;
    declareMediaLoss(MediaLoss{MediaLoss::Kind::undecodable,
                               "décodage impossible depuis " +
                                   fixedText(double(failingNs) / 1e9, 2) + " s (" +
                                   std::to_string(failuresSince_) +
                                   " échecs, reprises comprises) à p=" + fixedText(playhead, 3)});
}

void SyncCoordinator::noteFrameDecoded(double frameTime, double playhead) {
    // Only a frame an output can show now or within the lookahead: one far from the playhead
    // (behind the damage, or where a refused seek left the decoder) is no recovery.
    if (frameTime < playhead - maxDisplayLag_ || frameTime > playhead + lookahead_ + frameDuration_)
        return;
    failingSinceNs_.reset();
    failuresSince_ = 0;
}

bool SyncCoordinator::fileChangedIfChecked(uint64_t hostNs) {
    if (!fileWatch_) return false;
    // The last check is unset at first, so the first tick checks at once.
    if (lastFileCheckNs_ && elapsedNs(hostNs, *lastFileCheckNs_) < uint64_t(kFileCheckIntervalNs)) {
        return false;
    }
    lastFileCheckNs_ = hostNs;
    std::optional<MediaLoss> loss = fileWatch_->check();
    if (!loss) return false;
    declareMediaLoss(std::move(*loss));
    return true;
}

void SyncCoordinator::declareMediaLoss(MediaLoss loss) {
    // The first loss wins; later ones return here, so the release and the handler run once.
    if (mediaLost_.exchange(true)) return;
    // No output gets a frame of the movie from here on; what it held goes now.
    releaseFrames();
    decoder_->releaseResources();
    std::function<void(const MediaLoss&)> handler;
    {
        std::lock_guard lock(mediaLossMutex_);
        handler = std::exchange(mediaLossHandler_, nullptr);
    }
    // Runs outside the lock, so the handler may call setMediaLossHandler() itself.
    if (handler) handler(loss);
}

// With a failure every 100 ms, the first is logged, the next nine are only counted, and the one at
// 1 s is logged with that count.
void SyncCoordinator::logDecodeFailure(double p, uint64_t hostNs) {
    if (!ScrubDiagLog::isEnabled()) return;
    if (lastFailureLogNs_ != 0 &&
        elapsedNs(hostNs, lastFailureLogNs_) < uint64_t(kFailureLogIntervalNs)) {
        ++unloggedFailures_;
        return;
    }
    std::string line =
        "pump: nextFrame() a échoué (≠EOF) à p=" + numberText(p) + " — reseek de récupération";
    if (unloggedFailures_ > 0) {
        line +=
            " (" + std::to_string(unloggedFailures_) + " échecs tus depuis la ligne précédente)";
    }
    ScrubDiagLog::log(line);
    unloggedFailures_ = 0;
    lastFailureLogNs_ = hostNs;
}

void SyncCoordinator::logStatisticsIfDue(uint64_t hostNs) {
    // Zero means no period has begun: the first call only opens one.
    if (statDecodeLastSummaryNs_ == 0) {
        statDecodeLastSummaryNs_ = hostNs;
        return;
    }
    const uint64_t periodNs = elapsedNs(hostNs, statDecodeLastSummaryNs_);
    if (periodNs < kStatisticsPeriodNs || statPumpCalls_ < 1) return;

    if (ScrubDiagLog::isEnabled()) {
        const double period = double(periodNs) / 1e9;
        // No margin seen in the period (the ring stayed empty) reads as 0.
        const double margin = std::isfinite(statMarginMinSeconds_) &&
                                      statMarginMinSeconds_ != std::numeric_limits<double>::max()
                                  ? statMarginMinSeconds_
                                  : 0.0;
        const double decodeMean =
            statFramesDecoded_ > 0 ? double(statDecodeSumNs_) / statFramesDecoded_ / 1e6 : 0.0;
        const double seekMean =
            statSeekCount_ > 0 ? double(statSeekSumNs_) / statSeekCount_ / 1e6 : 0.0;
        ScrubDiagLog::log(
            "DECODE " + fixedText(period, 1) + "s | pumps=" + std::to_string(statPumpCalls_) +
            " frames=" + std::to_string(statFramesDecoded_) + " (" +
            fixedText(statFramesDecoded_ / period, 1) + "/s) satures=" +
            std::to_string(statPumpsSaturated_) + " | marge_min=" + fixedText(margin, 3) +
            "s (vise " + fixedText(lookahead_, 1) + "s) | decode moy=" + fixedText(decodeMean, 2) +
            "ms max=" + fixedText(double(statDecodeMaxNs_) / 1e6, 2) +
            "ms | seeks=" + std::to_string(statSeekCount_) + " moy=" + fixedText(seekMean, 2) +
            "ms max=" + fixedText(double(statSeekMaxNs_) / 1e6, 2) + "ms");
    }
    // Reset even when the log is off, so a log enabled later starts with one period's figures and
    // not a backlog. statSeekTotal_ is left alone because sweepDiagnostics() reports it as a
    // running total.
    statPumpCalls_ = 0;
    statFramesDecoded_ = 0;
    statDecodeSumNs_ = 0;
    statDecodeMaxNs_ = 0;
    statPumpsSaturated_ = 0;
    statSeekCount_ = 0;
    statSeekSumNs_ = 0;
    statSeekMaxNs_ = 0;
    statMarginMinSeconds_ = std::numeric_limits<double>::max();
    statDecodeLastSummaryNs_ = hostNs;
}

}  // namespace qv
