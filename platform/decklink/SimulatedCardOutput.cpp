#include "platform/decklink/SimulatedCardOutput.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace qv::card {
namespace {

SimulatedMode mode(const char (&code)[5], const char* name, int64_t width, int64_t height,
                   int64_t duration, int64_t scale) {
    return {fourCC(code), name, width, height, duration, scale};
}

class SimulatedBuffer final : public VideoBuffer {
public:
    SimulatedBuffer(std::vector<uint8_t>& pixels, std::shared_ptr<std::atomic<BufferFault>> fault)
        : pixels_(pixels), fault_(std::move(fault)) {}

    CardStatus startAccess(BufferAccess) override {
        return fault_->load() == BufferFault::accessRefused ? kCardFail : kCardOk;
    }
    CardStatus bytes(void** out) override {
        if (fault_->load() == BufferFault::noBytes) {
            *out = nullptr;
            return kCardFail;
        }
        *out = pixels_.data();
        return kCardOk;
    }
    CardStatus endAccess(BufferAccess) override { return kCardOk; }

private:
    std::vector<uint8_t>& pixels_;
    std::shared_ptr<std::atomic<BufferFault>> fault_;
};

class SimulatedFrame final : public VideoFrame,
                             public std::enable_shared_from_this<SimulatedFrame> {
public:
    SimulatedFrame(int64_t width, int64_t height, int64_t rowBytes, FourCC format,
                   std::shared_ptr<std::atomic<BufferFault>> fault)
        : width_(width),
          height_(height),
          rowBytes_(rowBytes),
          format_(format),
          pixels_(size_t(rowBytes * height)),
          fault_(std::move(fault)) {}

    int64_t width() const override { return width_; }
    int64_t height() const override { return height_; }
    int64_t rowBytes() const override { return rowBytes_; }
    FourCC pixelFormat() const override { return format_; }
    std::shared_ptr<VideoBuffer> videoBuffer() override {
        if (fault_->load() == BufferFault::noBuffer) return nullptr;
        // The buffer keeps its frame alive.
        auto self = shared_from_this();
        auto buffer = std::make_shared<SimulatedBuffer>(pixels_, fault_);
        return std::shared_ptr<VideoBuffer>(buffer.get(), [self, buffer](VideoBuffer*) {});
    }

private:
    const int64_t width_, height_, rowBytes_;
    const FourCC format_;
    std::vector<uint8_t> pixels_;
    std::shared_ptr<std::atomic<BufferFault>> fault_;
};

class ModeIterator final : public DisplayModeIterator {
public:
    explicit ModeIterator(std::vector<SimulatedMode> modes) : modes_(std::move(modes)) {}
    std::shared_ptr<DisplayMode> next() override {
        if (index_ >= modes_.size()) return nullptr;
        return std::make_shared<Mode>(modes_[index_++]);
    }

private:
    class Mode final : public DisplayMode {
    public:
        explicit Mode(SimulatedMode mode) : mode_(std::move(mode)) {}
        CardStatus name(std::string* out) const override {
            if (mode_.name.empty()) return kCardFail;
            *out = mode_.name;
            return kCardOk;
        }
        FourCC mode() const override { return mode_.mode; }
        int64_t width() const override { return mode_.width; }
        int64_t height() const override { return mode_.height; }
        CardStatus frameRate(int64_t* frameDuration, int64_t* timeScale) const override {
            if (mode_.timeScale <= 0) return kCardFail;
            *frameDuration = mode_.frameDuration;
            *timeScale = mode_.timeScale;
            return kCardOk;
        }

    private:
        SimulatedMode mode_;
    };

    std::vector<SimulatedMode> modes_;
    size_t index_ = 0;
};

// Converts a time between time scales, rounding down.
int64_t rescale(double value, int64_t fromScale, int64_t toScale) {
    if (fromScale <= 0) return 0;
    return int64_t(std::floor(value * double(toScale) / double(fromScale)));
}

}  // namespace

const std::vector<SimulatedMode>& standardSimulatedModes() {
    static const std::vector<SimulatedMode> modes = {
        mode("23ps", "1080p23.98", 1920, 1080, 1001, 24000),
        mode("24ps", "1080p24", 1920, 1080, 1000, 24000),
        mode("Hp25", "1080p25", 1920, 1080, 1000, 25000),
        mode("Hp29", "1080p29.97", 1920, 1080, 1001, 30000),
        mode("Hp30", "1080p30", 1920, 1080, 1000, 30000),
        mode("Hp50", "1080p50", 1920, 1080, 1000, 50000),
        mode("Hp59", "1080p59.94", 1920, 1080, 1001, 60000),
        mode("Hp60", "1080p60", 1920, 1080, 1000, 60000),
        mode("hp50", "720p50", 1280, 720, 1000, 50000),
        mode("hp60", "720p60", 1280, 720, 1000, 60000),
        mode("4k23", "2160p23.98", 3840, 2160, 1001, 24000),
        mode("4k24", "2160p24", 3840, 2160, 1000, 24000),
        mode("4k25", "2160p25", 3840, 2160, 1000, 25000),
        mode("4k29", "2160p29.97", 3840, 2160, 1001, 30000),
        mode("4k30", "2160p30", 3840, 2160, 1000, 30000),
        mode("4k50", "2160p50", 3840, 2160, 1000, 50000),
        mode("4k59", "2160p59.94", 3840, 2160, 1001, 60000),
        mode("4k60", "2160p60", 3840, 2160, 1000, 60000),
    };
    return modes;
}

SimulatedCardOutput::SimulatedCardOutput(Setup setup, CardPacing pacing, const HostClock& clock)
    : setup_(std::move(setup)),
      pacing_(pacing),
      clock_(clock),
      bufferFault_(std::make_shared<std::atomic<BufferFault>>(BufferFault::none)) {
    if (pacing_ == CardPacing::realTime) thread_ = std::thread([this] { run(); });
}

SimulatedCardOutput::~SimulatedCardOutput() {
    CompletionCallback* callback = nullptr;
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        callback = std::exchange(callback_, nullptr);
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        // The last reference may go on the callback thread itself (a callback that releases it).
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
    if (callback) callback->release();
}

CardStatus SimulatedCardOutput::doesSupportVideoMode(uint32_t, FourCC mode, FourCC pixelFormat,
                                                     FourCC, uint32_t, FourCC* actualMode,
                                                     bool* supported) {
    bool listed = std::any_of(setup_.modes.begin(), setup_.modes.end(),
                              [&](const SimulatedMode& m) { return m.mode == mode; });
    bool formatOk = pixelFormat == kPixelFormatYuv422_8 ||
                    (pixelFormat == kPixelFormatBgra8 && !setup_.refusedBgraModes.count(mode));
    bool ok = listed && formatOk;
    if (supported) *supported = ok;
    if (actualMode) {
        if (ok) {
            *actualMode = mode;
        } else if (setup_.proposedMode != 0) {
            *actualMode = setup_.proposedMode;
        }
    }
    return kCardOk;
}

CardStatus SimulatedCardOutput::displayModeIterator(std::unique_ptr<DisplayModeIterator>* out) {
    *out = std::make_unique<ModeIterator>(setup_.modes);
    return kCardOk;
}

CardStatus SimulatedCardOutput::enableVideoOutput(FourCC mode, uint32_t) {
    std::lock_guard lock(mutex_);
    if (enabled_) return kCardBusy;
    if (refuseEnable_) return kCardFail;
    bool listed = std::any_of(setup_.modes.begin(), setup_.modes.end(),
                              [&](const SimulatedMode& m) { return m.mode == mode; });
    if (!listed) return kCardFail;
    enabled_ = true;
    enabledMode_ = mode;
    framesCreated_ = 0;
    return kCardOk;
}

CardStatus SimulatedCardOutput::disableVideoOutput() {
    std::lock_guard lock(mutex_);
    if (!enabled_) return kCardFail;
    enabled_ = false;
    enabledMode_ = 0;
    playing_ = false;
    scheduled_.clear();
    return kCardOk;
}

CardStatus SimulatedCardOutput::createVideoFrame(int32_t width, int32_t height, int32_t rowBytes,
                                                 FourCC pixelFormat, uint32_t,
                                                 std::shared_ptr<VideoFrame>* out) {
    std::lock_guard lock(mutex_);
    int64_t minRow = pixelFormat == kPixelFormatBgra8 ? int64_t(width) * 4 : int64_t(width) * 2;
    if (width < 1 || height < 1 || rowBytes < minRow) return kCardFail;
    if (pixelFormat != kPixelFormatBgra8 && pixelFormat != kPixelFormatYuv422_8) return kCardFail;
    if (frameCreationLimit_ >= 0 && framesCreated_ >= frameCreationLimit_) return kCardFail;
    ++framesCreated_;
    auto frame =
        std::make_shared<SimulatedFrame>(width, height, rowBytes, pixelFormat, bufferFault_);
    std::erase_if(madeFrames_, [](const auto& weak) { return weak.expired(); });
    madeFrames_.push_back(frame);
    *out = std::move(frame);
    return kCardOk;
}

CardStatus SimulatedCardOutput::scheduleVideoFrame(const std::shared_ptr<VideoFrame>& frame,
                                                   int64_t displayTime, int64_t duration,
                                                   int64_t timeScale) {
    {
        std::lock_guard lock(mutex_);
        if (!enabled_ || !frame || duration <= 0 || timeScale <= 0) return kCardFail;
        if (scheduleRefusals_ > 0) {
            --scheduleRefusals_;
            return kCardFail;
        }
        Scheduled entry{frame, displayTime, duration, timeScale, kFrameCompleted};
        if (playing_ && pacing_ == CardPacing::realTime) {
            // A frame that comes after its time has begun is shown late; after its end, dropped.
            double now = streamAtLocked(clock_.nowNs());
            double start = double(rescale(double(displayTime), timeScale, timeScale_));
            double end = double(rescale(double(displayTime + duration), timeScale, timeScale_));
            if (now >= end) {
                entry.naturalResult = kFrameDropped;
            } else if (now > start) {
                entry.naturalResult = kFrameDisplayedLate;
            }
        }
        insertLocked(std::move(entry));
    }
    wake_.notify_all();
    return kCardOk;
}

void SimulatedCardOutput::insertLocked(Scheduled entry) {
    auto at = std::upper_bound(scheduled_.begin(), scheduled_.end(), entry,
                               [](const Scheduled& a, const Scheduled& b) {
                                   return a.displayTime * b.timeScale < b.displayTime * a.timeScale;
                               });
    scheduled_.insert(at, std::move(entry));
}

CardStatus SimulatedCardOutput::setScheduledFrameCompletionCallback(CompletionCallback* callback) {
    CompletionCallback* old = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (callback && refuseCallback_) return kCardFail;
        if (callback) callback->addRef();
        old = std::exchange(callback_, callback);
    }
    if (old) old->release();
    return kCardOk;
}

CardStatus SimulatedCardOutput::startScheduledPlayback(int64_t startTime, int64_t timeScale,
                                                       double speed) {
    {
        std::lock_guard lock(mutex_);
        if (!enabled_ || timeScale <= 0 || refuseStart_) return kCardFail;
        playing_ = true;
        speed_ = speed;
        timeScale_ = timeScale;
        anchorStream_ = double(startTime);
        anchorHostNs_ = clock_.nowNs();
        steppedStreamTime_ = startTime;
    }
    wake_.notify_all();
    return kCardOk;
}

CardStatus SimulatedCardOutput::stopScheduledPlayback(int64_t, int64_t* actualStopTime,
                                                      int64_t timeScale) {
    std::deque<Scheduled> flushed;
    CompletionCallback* callback = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (!enabled_) return kCardFail;
        if (actualStopTime) {
            double now = pacing_ == CardPacing::realTime ? streamAtLocked(clock_.nowNs())
                                                         : double(steppedStreamTime_);
            *actualStopTime = playing_ ? rescale(now, timeScale_, timeScale) : 0;
        }
        playing_ = false;
        flushed.swap(scheduled_);
        callback = callback_;
        if (callback) callback->addRef();
    }
    if (callback) {
        for (const auto& entry : flushed) {
            completions_++;
            callback->scheduledFrameCompleted(entry.frame, kFrameFlushed);
        }
        callback->scheduledPlaybackHasStopped();
        callback->release();
    }
    return kCardOk;
}

double SimulatedCardOutput::streamAtLocked(int64_t hostNs) const {
    if (pacing_ == CardPacing::stepped) return double(steppedStreamTime_);
    double elapsedNs = double(hostNs - anchorHostNs_);
    return anchorStream_ + elapsedNs * double(timeScale_) / 1e9 * speed_;
}

CardStatus SimulatedCardOutput::scheduledStreamTime(int64_t timeScale, int64_t* streamTime,
                                                    double* speed) {
    std::lock_guard lock(mutex_);
    if (!playing_) return kCardNotPlaying;
    if (streamTimeFails_ || timeScale <= 0) return kCardFail;
    if (streamTime) *streamTime = rescale(streamAtLocked(clock_.nowNs()), timeScale_, timeScale);
    if (speed) *speed = speed_;
    return kCardOk;
}

CardStatus SimulatedCardOutput::bufferedVideoFrameCount(uint32_t* count) {
    std::lock_guard lock(mutex_);
    if (!enabled_) return kCardFail;
    *count = uint32_t(scheduled_.size());
    return kCardOk;
}

CardStatus SimulatedCardOutput::isScheduledPlaybackRunning(bool* running) {
    std::lock_guard lock(mutex_);
    *running = playing_;
    return kCardOk;
}

CardStatus SimulatedCardOutput::hardwareReferenceClock(int64_t timeScale, int64_t* hardwareTime,
                                                       int64_t* timeInFrame,
                                                       int64_t* ticksPerFrame) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(setup_.modes.begin(), setup_.modes.end(),
                           [&](const SimulatedMode& m) { return m.mode == enabledMode_; });
    if (!enabled_ || timeScale <= 0 || it == setup_.modes.end()) return kCardFail;
    int64_t now = rescale(double(clock_.nowNs()), kNsPerSecond, timeScale);
    int64_t perFrame = std::max<int64_t>(1, it->frameDuration * timeScale / it->timeScale);
    if (hardwareTime) *hardwareTime = now;
    if (timeInFrame) *timeInFrame = now % perFrame;
    if (ticksPerFrame) *ticksPerFrame = perFrame;
    return kCardOk;
}

void SimulatedCardOutput::deliver(CompletionCallback* callback,
                                  const std::shared_ptr<VideoFrame>& frame, uint32_t result) {
    completions_++;
    if (!callback) return;
    callback->scheduledFrameCompleted(frame, result);
    callback->release();
}

bool SimulatedCardOutput::completeNext(uint32_t result) {
    std::shared_ptr<VideoFrame> frame;
    CompletionCallback* callback = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (scheduled_.empty()) return false;
        frame = std::move(scheduled_.front().frame);
        scheduled_.pop_front();
        callback = callback_;
        if (callback) callback->addRef();
    }
    deliver(callback, frame, result);
    return true;
}

void SimulatedCardOutput::setStreamTime(int64_t streamTime) {
    std::lock_guard lock(mutex_);
    steppedStreamTime_ = streamTime;
}

void SimulatedCardOutput::run() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (!playing_ || speed_ <= 0.0 || scheduled_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const Scheduled& first = scheduled_.front();
        double end = double(
            rescale(double(first.displayTime + first.duration), first.timeScale, timeScale_));
        double now = streamAtLocked(clock_.nowNs());
        if (now < end) {
            double waitNs = (end - now) / double(timeScale_) * 1e9 / speed_;
            wake_.wait_for(lock, std::chrono::nanoseconds(int64_t(std::ceil(waitNs))));
            continue;
        }
        Scheduled done = std::move(scheduled_.front());
        scheduled_.pop_front();
        uint32_t result = done.naturalResult;
        if (!injected_.empty()) {
            result = injected_.front();
            injected_.pop_front();
        }
        CompletionCallback* callback = callback_;
        if (callback) callback->addRef();
        lock.unlock();
        deliver(callback, done.frame, result);
        done.frame.reset();
        lock.lock();
    }
}

void SimulatedCardOutput::injectResults(std::vector<uint32_t> results) {
    std::lock_guard lock(mutex_);
    injected_.insert(injected_.end(), results.begin(), results.end());
}

void SimulatedCardOutput::failNextSchedules(int count) {
    std::lock_guard lock(mutex_);
    scheduleRefusals_ = count;
}

void SimulatedCardOutput::setFrameCreationLimit(int count) {
    std::lock_guard lock(mutex_);
    frameCreationLimit_ = count;
}

void SimulatedCardOutput::setBufferFault(BufferFault fault) { bufferFault_->store(fault); }

void SimulatedCardOutput::setRefuseEnable(bool refuse) {
    std::lock_guard lock(mutex_);
    refuseEnable_ = refuse;
}

void SimulatedCardOutput::setRefuseCallback(bool refuse) {
    std::lock_guard lock(mutex_);
    refuseCallback_ = refuse;
}

void SimulatedCardOutput::setRefuseStart(bool refuse) {
    std::lock_guard lock(mutex_);
    refuseStart_ = refuse;
}

void SimulatedCardOutput::setStreamTimeFails(bool fails) {
    std::lock_guard lock(mutex_);
    streamTimeFails_ = fails;
}

std::vector<SimulatedCardOutput::Scheduled> SimulatedCardOutput::scheduled() const {
    std::lock_guard lock(mutex_);
    return {scheduled_.begin(), scheduled_.end()};
}

bool SimulatedCardOutput::isEnabled() const {
    std::lock_guard lock(mutex_);
    return enabled_;
}

FourCC SimulatedCardOutput::enabledMode() const {
    std::lock_guard lock(mutex_);
    return enabledMode_;
}

bool SimulatedCardOutput::isPlaying() const {
    std::lock_guard lock(mutex_);
    return playing_;
}

double SimulatedCardOutput::speed() const {
    std::lock_guard lock(mutex_);
    return speed_;
}

bool SimulatedCardOutput::hasCallback() const {
    std::lock_guard lock(mutex_);
    return callback_ != nullptr;
}

int SimulatedCardOutput::liveFrameCount() const {
    std::lock_guard lock(mutex_);
    return int(std::count_if(madeFrames_.begin(), madeFrames_.end(),
                             [](const auto& weak) { return !weak.expired(); }));
}

}  // namespace qv::card
