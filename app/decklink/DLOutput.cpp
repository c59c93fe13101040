/*
 * Drives a card output in BGRA with a small set of frames that are filled, scheduled, and filled
 * again as each completes. start() opens the card, schedules the first frames and starts playback;
 * from then on scheduledFrameCompleted() keeps the frames going round. mutex_ covers the frames,
 * the provider and the scheduling, while running_ and frozen_ tell a completion whether to
 * schedule again. freeze() sets the playback speed to 0, and flush() gets a frozen output moving
 * by restarting the stream at time 0. teardown() closes what start() opened.
 */
#include "app/decklink/DLOutput.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <utility>

#include "app/decklink/CardLayer.h"

using namespace qv::card;
using qv::dl::fail;

namespace {

// Late or dropped completions in a row after which one slot is skipped to restore the lead.
constexpr uint64_t kRebaseAfterLate = 25;
// Accepted lead samples before the mean is trusted.
constexpr uint64_t kLeadSamplesForMeasure = 25;
// Completions traced after an unfreeze.
constexpr uint32_t kResumeTraceLines = 8;

const char* resultLabel(uint32_t result) {
    switch (result) {
        case kFrameCompleted:
            return "a l'heure";
        case kFrameDisplayedLate:
            return "EN RETARD";
        case kFrameDropped:
            return "DROPPEE";
        // Flushed frames and unknown results share this label.
        default:
            return "purgee";
    }
}

// Reaches a frame's bytes for writing; null (and nothing to end) when it cannot.
class WriteAccess {
public:
    explicit WriteAccess(VideoFrame& frame) : buffer_(frame.videoBuffer()) {
        if (!buffer_ || !succeeded(buffer_->startAccess(BufferAccess::write))) {
            buffer_.reset();
            return;
        }
        void* bytes = nullptr;
        // If the access opened but the bytes cannot be had, buffer_ is kept, so the destructor
        // still ends the access.
        if (succeeded(buffer_->bytes(&bytes))) bytes_ = static_cast<uint8_t*>(bytes);
    }
    ~WriteAccess() {
        if (buffer_) buffer_->endAccess(BufferAccess::write);
    }
    uint8_t* bytes() const { return bytes_; }

private:
    std::shared_ptr<VideoBuffer> buffer_;
    uint8_t* bytes_ = nullptr;
};

}  // namespace

DLOutput::~DLOutput() { teardown(); }

uint32_t DLOutput::addRef() { return refCount_.fetch_add(1) + 1; }

uint32_t DLOutput::release() {
    uint32_t count = refCount_.fetch_sub(1) - 1;
    // fetch_sub() gives the count before the decrement: from 1 it returns 1, count becomes 0 and
    // the object deletes itself. It must therefore live on the heap, and the caller may not touch
    // it after a 0.
    if (count == 0) delete this;
    return count;
}

CardStatus DLOutput::scheduledPlaybackHasStopped() {
    playbackStoppedCount_++;
    return kCardOk;
}

// Each step that fails records its reason with fail() and goes through teardown(), which undoes
// only the steps already flagged as done. The idle setting and the preroll attribute are optional:
// failing to get them does not stop the start.
bool DLOutput::start(int32_t deviceIndex, DLDisplayMode mode) {
    auto failAndTeardown = [this] {
        teardown();
        return false;
    };
    auto device = qv::dl::playbackDeviceAtIndex(deviceIndex);
    if (!device) {
        fail("aucun peripherique de sortie a l'index %d", deviceIndex);
        return failAndTeardown();
    }
    std::shared_ptr<CardOutput> output;
    CardStatus status = device->output(&output);
    device.reset();
    if (!succeeded(status) || !output) {
        fail("IID_IDeckLinkOutput indisponible (HRESULT %d)", status);
        return failAndTeardown();
    }
    output_ = std::move(output);

    displayMode_ = qv::dl::toBMD(mode);
    FourCC proposed = kModeUnknown;
    bool supported = false;
    status = output_->doesSupportVideoMode(0, displayMode_, kPixelFormatBgra8, kConversionNone, 0,
                                           &proposed, &supported);
    if (!succeeded(status) || !supported) {
        fail("mode 0x%08X refuse en 8-bit BGRA (HRESULT %d, supported=%d, propose 0x%08X)",
             displayMode_, status, supported ? 1 : 0, proposed);
        return failAndTeardown();
    }
    if (!resolveModeInfo()) {
        fail("dimensions/cadence illisibles pour ce mode");
        return failAndTeardown();
    }

    if (auto again = qv::dl::playbackDeviceAtIndex(deviceIndex)) {
        std::shared_ptr<CardConfiguration> configuration;
        if (succeeded(again->configuration(&configuration)) && configuration) {
            // freeze() depends on this answer: it refuses to stop the clock on a card that does
            // not accept holding its last frame.
            idleHoldSupported_ =
                succeeded(configuration->setInt(kConfigIdleOperation, kIdleHoldLastFrame));
        }
    }

    if (!succeeded(output_->enableVideoOutput(displayMode_, 0))) {
        fail("EnableVideoOutput a echoue (sortie deja ouverte par une autre app ?)");
        return failAndTeardown();
    }
    outputEnabled_ = true;
    if (!succeeded(output_->setScheduledFrameCompletionCallback(this))) {
        fail("SetScheduledFrameCompletionCallback a echoue");
        return failAndTeardown();
    }
    callbackInstalled_ = true;

    prerollFrames_ = 2;
    if (auto again = qv::dl::playbackDeviceAtIndex(deviceIndex)) {
        std::shared_ptr<CardAttributes> attributes;
        int64_t minimum = 0;
        if (succeeded(again->attributes(&attributes)) && attributes &&
            succeeded(attributes->getInt(kAttrMinimumPrerollFrames, &minimum)) && minimum >= 1) {
            // The card's minimum can raise the count but not bring it below 2: a minimum of 1
            // gives 2, a minimum of 4 gives 4.
            prerollFrames_ = uint32_t(std::max<int64_t>(minimum, 2));
        }
    }

    const int32_t rowBytes = int32_t(width_ * 4);
    for (uint32_t slot = 0; slot < prerollFrames_; ++slot) {
        std::shared_ptr<VideoFrame> frame;
        if (!succeeded(output_->createVideoFrame(int32_t(width_), int32_t(height_), rowBytes,
                                                 kPixelFormatBgra8, 0, &frame)) ||
            !frame) {
            fail("CreateVideoFrame a echoue (%ux%u, %d octets/ligne)", unsigned(width_),
                 unsigned(height_), rowBytes);
            return failAndTeardown();
        }
        std::lock_guard lock(mutex_);
        // Kept here as well as scheduled, because flush() has to send the whole set again. These
        // first frames show the test pattern even if a provider is set.
        frames_.push_back(frame);
        fillPattern(*frame, scheduledCount_);
        scheduleFrame(frame);
    }

    // Set before playback starts: a completion that finds running_ false returns without
    // scheduling, and its frame would drop out of the rotation.
    running_ = true;
    if (!succeeded(output_->startScheduledPlayback(0, timeScale_, 1.0))) {
        running_ = false;
        fail("StartScheduledPlayback a echoue");
        return failAndTeardown();
    }
    return true;
}

// Walks the card's modes to the one chosen and takes size and timing from it. A duration of 1000
// with a scale of 25000 means 25 frames a second. Requiring a positive duration matters later, as
// scheduleFrame() divides by it.
bool DLOutput::resolveModeInfo() {
    std::unique_ptr<DisplayModeIterator> iterator;
    if (!succeeded(output_->displayModeIterator(&iterator)) || !iterator) return false;
    while (auto mode = iterator->next()) {
        if (mode->mode() != displayMode_) continue;
        width_ = mode->width();
        height_ = mode->height();
        int64_t duration = 0, scale = 0;
        if (!succeeded(mode->frameRate(&duration, &scale))) return false;
        frameDuration_ = duration;
        timeScale_ = scale;
        return width_ >= 1 && height_ >= 1 && frameDuration_ > 0;
    }
    return false;
}

// Updates the running sum, extremes and mean with separate loads and stores, which is enough
// because scheduleFrame() calls it with mutex_ held. The mean is published from the 25th sample
// on.
void DLOutput::noteLeadSample(double lead) {
    uint64_t samples = leadSamples_.load() + 1;
    leadSum_.store(leadSum_.load() + lead);
    if (samples == 1 || lead < leadMin_.load()) leadMin_.store(lead);
    if (samples == 1 || lead > leadMax_.load()) leadMax_.store(lead);
    leadSamples_.store(samples);
    if (samples >= kLeadSamplesForMeasure) measuredLead_.store(leadSum_.load() / double(samples));
}

// Gives the frame the next slot of the stream; the callers hold mutex_. Slot 50 with a duration of
// 1000 is shown at 50000, which at a scale of 25000 is two seconds in.
void DLOutput::scheduleFrame(const std::shared_ptr<VideoFrame>& frame) {
    // Skipping one slot moves this frame and all later ones one duration further ahead of the
    // clock. This waits until the resume trace is complete, so the traced targets advance without
    // such a jump.
    if (consecutiveLate_ >= kRebaseAfterLate && resumeTraceRemaining_ == 0) {
        scheduledCount_++;
        rebaseCount_++;
        consecutiveLate_ = 0;
    }
    const int64_t displayTime = int64_t(scheduledCount_.load()) * frameDuration_;
    if (frameDuration_ >= 1) {
        int64_t streamTime = 0;
        double speed = 0.0;
        if (succeeded(output_->scheduledStreamTime(timeScale_, &streamTime, &speed))) {
            double lead = double(displayTime - streamTime) / double(frameDuration_);
            // With a target of 52000, a clock at 50000 and a duration of 1000 the lead is 2.0
            // frames. Values below 0 or above the preroll count are left out, so they do not
            // distort the mean.
            if (lead >= 0.0 && lead <= double(prerollFrames_)) noteLeadSample(lead);
        }
    }
    // The slot is used up only on success; after a failure the next frame aims at the same time.
    if (succeeded(output_->scheduleVideoFrame(frame, displayTime, frameDuration_, timeScale_))) {
        scheduledCount_++;
    } else {
        scheduleFailureCount_++;
    }
}

CardStatus DLOutput::scheduledFrameCompleted(const std::shared_ptr<VideoFrame>& frame,
                                             uint32_t result) {
    std::lock_guard lock(mutex_);
    // False while flush() or stop() is clearing the card; flush() schedules all frames again
    // itself, so sending this one here would put it in twice.
    if (!running_ || !output_ || !frame) return kCardOk;
    // The frame is not scheduled, so the rotation comes to rest until flush() sends the frames
    // again.
    if (frozen_) {
        // Kept current for the re-send at the unfreeze; the card holds its last picture.
        if (provider_) fillViaProvider(*frame);
        return kCardOk;
    }
    switch (result) {
        case kFrameDisplayedLate:
            lateCount_++;
            consecutiveLate_++;
            break;
        case kFrameDropped:
            droppedCount_++;
            consecutiveLate_++;
            break;
        // A flushed frame says nothing about lateness, so it ends the run of late ones just as a
        // punctual frame does.
        case kFrameFlushed:
            flushedCount_++;
            consecutiveLate_ = 0;
            break;
        default:
            consecutiveLate_ = 0;
            break;
    }
    if (resumeTraceRemaining_ > 0) {
        // Counted down first, so the printed number, 8 minus the rest, runs from 1 to 8.
        --resumeTraceRemaining_;
        int64_t streamTime = 0;
        double speed = 0.0;
        if (!succeeded(output_->scheduledStreamTime(timeScale_, &streamTime, &speed))) {
            streamTime = 0;
            speed = 0.0;
        }
        char line[160];
        std::snprintf(line, sizeof line,
                      "    #%llu %-12s | horloge=%lld | prochaine visee=%lld | vitesse=%.1f\n",
                      static_cast<unsigned long long>(kResumeTraceLines - resumeTraceRemaining_),
                      resultLabel(result), static_cast<long long>(streamTime),
                      static_cast<long long>(int64_t(scheduledCount_.load()) * frameDuration_),
                      speed);
        resumeTrace_ += line;
    }
    // The picture is written before the frame is handed back to the card.
    fill(*frame);
    scheduleFrame(frame);
    return kCardOk;
}

void DLOutput::fill(VideoFrame& frame) {
    if (provider_) {
        fillViaProvider(frame);
    } else {
        fillPattern(frame, scheduledCount_);
    }
}

void DLOutput::fillViaProvider(VideoFrame& frame) {
    WriteAccess access(frame);
    if (!access.bytes()) {
        // The frame keeps its former picture and is still scheduled by the caller, so the rotation
        // goes on.
        bufferFailureCount_++;
        return;
    }
    // Runs with mutex_ held by the caller, so a slow provider also holds up setProvider(), flush()
    // and the trace readers.
    provider_(providerContext_, access.bytes(), int32_t(frame.width()), int32_t(frame.height()),
              int32_t(frame.rowBytes()));
}

// Draws a white bar 12 pixels wide on dark grey, 8 pixels further right with each slot. At a width
// of 1920, slot 300 gives 2400 % 1920 = 480, so the bar covers 480 to 491. Slot 239 starts it at
// 1912, where the edge cuts it to 8 pixels.
void DLOutput::fillPattern(VideoFrame& frame, uint64_t slot) {
    WriteAccess access(frame);
    uint8_t* bytes = access.bytes();
    if (!bytes) return;
    const int64_t width = frame.width(), height = frame.height(), rowBytes = frame.rowBytes();
    const int64_t barStart = int64_t((slot * 8) % uint64_t(std::max<int64_t>(width, 1)));
    const int64_t barEnd = std::min<int64_t>(barStart + 12, width);
    for (int64_t y = 0; y < height; ++y) {
        uint8_t* row = bytes + y * rowBytes;
        for (int64_t x = 0; x < width; ++x) {
            uint8_t* pixel = row + x * 4;
            bool bar = x >= barStart && x < barEnd;
            pixel[0] = pixel[1] = pixel[2] = bar ? 255 : 24;
            pixel[3] = 255;
        }
    }
}

void DLOutput::setProvider(DLFrameProvider provider, void* context) {
    // Fills run under the same lock, so once this returns the former provider and its context are
    // no longer in use by a fill.
    std::lock_guard lock(mutex_);
    provider_ = provider;
    providerContext_ = context;
}

bool DLOutput::freeze() {
    if (!idleHoldSupported_) {
        fail(
            "gel refuse : cette carte ne sait pas tenir sa derniere image au repos "
            "(BMDDeckLinkSupportsIdleOutput absent), le gel donnerait un ecran noir");
        return false;
    }
    // Set before the speed changes, so completions arriving meanwhile already count as frozen. A
    // second freeze finds it set and succeeds without touching the card.
    if (frozen_.exchange(true)) return true;
    if (!setPlaybackSpeed(0.0)) {
        frozen_ = false;
        return false;
    }
    return true;
}

bool DLOutput::setPlaybackSpeed(double speed) {
    if (!output_ || !running_) {
        fail("changement de vitesse sans lecture active");
        return false;
    }
    int64_t streamTime = 0;
    double current = 0.0;
    if (!succeeded(output_->scheduledStreamTime(timeScale_, &streamTime, &current))) {
        fail("GetScheduledStreamTime a echoue avant le changement de vitesse");
        return false;
    }
    // Restarting from the time just read lets the clock go on from where it is instead of jumping
    // back to 0.
    CardStatus status = output_->startScheduledPlayback(streamTime, timeScale_, speed);
    if (!succeeded(status)) {
        fail("StartScheduledPlayback(vitesse=%.2f) a echoue (HRESULT %d)", speed, status);
        return false;
    }
    return true;
}

// Empties the card and starts the stream again from slot 0 with the same frames. It needs a
// running output and also ends a freeze.
bool DLOutput::flush() {
    if (!output_) {
        fail("flush sans sortie active");
        return false;
    }
    if (!running_.exchange(false)) {
        fail("flush : la lecture programmee ne tourne pas");
        return false;
    }
    // A completion that began before `running` was cleared may still be scheduling its frame:
    // let it finish, so the stop below clears that frame too and no frame is scheduled twice.
    { std::lock_guard lock(mutex_); }
    // Without a callback the stop's own completions go nowhere.
    output_->setScheduledFrameCompletionCallback(nullptr);
    output_->stopScheduledPlayback(0, nullptr, 0);
    output_->setScheduledFrameCompletionCallback(this);
    // Noted now because frozen_ is cleared before the restart, while the refill and the trace both
    // depend on it.
    const bool wasFrozen = frozen_.load();
    {
        std::lock_guard lock(mutex_);
        // The clock restarts at 0, so the slots must too; the old count would aim the frames far
        // into the future.
        scheduledCount_ = 0;
        consecutiveLate_ = 0;
        for (const auto& frame : frames_) {
            // A frozen output re-sends what its frames already hold.
            if (!wasFrozen) fill(*frame);
            scheduleFrame(frame);
        }
    }
    // Both flags change before playback starts, so the first completion already finds a running,
    // unfrozen output and schedules its frame again.
    running_ = true;
    frozen_ = false;
    if (!succeeded(output_->startScheduledPlayback(0, timeScale_, 1.0))) {
        running_ = false;
        fail("StartScheduledPlayback a echoue apres la purge");
        return false;
    }
    if (wasFrozen) {
        std::lock_guard lock(mutex_);
        resumeTrace_.clear();
        resumeTraceRemaining_ = kResumeTraceLines;
    }
    return true;
}

void DLOutput::stop() {
    // A frozen output is first set going again, then stopped like any other. If that flush could
    // not restart it, running_ is already false and only teardown() remains.
    if (frozen_) flush();
    const bool wasRunning = running_.exchange(false);
    if (output_ && wasRunning) {
        frozen_ = false;
        output_->stopScheduledPlayback(0, nullptr, 0);
    }
    teardown();
}

// The callback goes first, then the output, both without mutex_, which a completion in progress
// may hold. Taking the lock afterwards lets that completion finish before the frames and output_
// go; a later one finds output_ null and returns. A repeated call, such as the destructor's after
// stop(), does nothing.
void DLOutput::teardown() {
    if (!output_) return;
    if (callbackInstalled_) {
        output_->setScheduledFrameCompletionCallback(nullptr);
        callbackInstalled_ = false;
    }
    if (outputEnabled_) {
        output_->disableVideoOutput();
        outputEnabled_ = false;
    }
    std::lock_guard lock(mutex_);
    frames_.clear();
    output_.reset();
}

std::string DLOutput::takeResumeTrace() {
    std::lock_guard lock(mutex_);
    // Hands the text out only when all eight lines are in, and only once; resumeTrace() copies it
    // at any stage and leaves it in place.
    if (resumeTraceRemaining_ != 0 || resumeTrace_.empty()) return {};
    return std::exchange(resumeTrace_, {});
}

std::string DLOutput::resumeTrace() {
    std::lock_guard lock(mutex_);
    return resumeTrace_;
}

// Null pointers are skipped. Each counter is read on its own, so the values may straddle a
// completion. flush() does not reset them.
void DLOutput::frameStats(uint64_t* late, uint64_t* dropped, uint64_t* flushed,
                          uint64_t* bufferFailures, uint64_t* rebases) const {
    if (late) *late = lateCount_.load();
    if (dropped) *dropped = droppedCount_.load();
    if (flushed) *flushed = flushedCount_.load();
    if (bufferFailures) *bufferFailures = bufferFailureCount_.load();
    if (rebases) *rebases = rebaseCount_.load();
}
