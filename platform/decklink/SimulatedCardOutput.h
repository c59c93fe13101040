#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/HostClock.h"
#include "platform/decklink/CardRuntime.h"

namespace qv::card {

// One display mode of a simulated card.
struct SimulatedMode {
    FourCC mode = 0;
    std::string name;
    int64_t width = 0;
    int64_t height = 0;
    int64_t frameDuration = 0;
    int64_t timeScale = 0;
};

// The 1080p, 720p and 2160p modes of the card layer's mode table.
const std::vector<SimulatedMode>& standardSimulatedModes();

// How completions come.
enum class CardPacing {
    // A callback thread completes each frame when the stream time passes its end, the stream
    // running at the mode's rate times the speed on the given monotonic clock.
    realTime,
    // Nothing runs by itself: the test completes frames with completeNext() and sets the stream
    // time with setStreamTime(), on its own thread.
    stepped,
};

// Faults of a frame's pixel access.
enum class BufferFault { none, noBuffer, accessRefused, noBytes };

// The output side of a simulated device: one client at a time may enable it.
// Thread: any (locks inside); callbacks are called with no lock held.
class SimulatedCardOutput final : public CardOutput {
public:
    struct Setup {
        std::vector<SimulatedMode> modes;
        // Modes listed by the iterator but refused in 8-bit BGRA.
        std::set<FourCC> refusedBgraModes;
        // Proposed through `actualMode` when a mode is refused; 0 proposes nothing.
        FourCC proposedMode = 0;
    };

    SimulatedCardOutput(Setup setup, CardPacing pacing, const HostClock& clock);
    ~SimulatedCardOutput() override;

    CardStatus doesSupportVideoMode(uint32_t connection, FourCC mode, FourCC pixelFormat,
                                    FourCC conversion, uint32_t flags, FourCC* actualMode,
                                    bool* supported) override;
    CardStatus displayModeIterator(std::unique_ptr<DisplayModeIterator>* out) override;
    CardStatus enableVideoOutput(FourCC mode, uint32_t flags) override;
    CardStatus disableVideoOutput() override;
    CardStatus createVideoFrame(int32_t width, int32_t height, int32_t rowBytes, FourCC pixelFormat,
                                uint32_t flags, std::shared_ptr<VideoFrame>* out) override;
    CardStatus scheduleVideoFrame(const std::shared_ptr<VideoFrame>& frame, int64_t displayTime,
                                  int64_t duration, int64_t timeScale) override;
    CardStatus setScheduledFrameCompletionCallback(CompletionCallback* callback) override;
    CardStatus startScheduledPlayback(int64_t startTime, int64_t timeScale, double speed) override;
    CardStatus stopScheduledPlayback(int64_t stopTime, int64_t* actualStopTime,
                                     int64_t timeScale) override;
    CardStatus scheduledStreamTime(int64_t timeScale, int64_t* streamTime, double* speed) override;
    CardStatus bufferedVideoFrameCount(uint32_t* count) override;
    CardStatus isScheduledPlaybackRunning(bool* running) override;
    CardStatus hardwareReferenceClock(int64_t timeScale, int64_t* hardwareTime,
                                      int64_t* timeInFrame, int64_t* ticksPerFrame) override;

    // --- Stepped pacing -------------------------------------------------------------------
    // Completes the earliest scheduled frame with `result` on the calling thread. False when
    // no frame is scheduled.
    bool completeNext(uint32_t result = kFrameCompleted);
    // The stream time, in the time scale of the running playback.
    void setStreamTime(int64_t streamTime);

    // --- Faults ---------------------------------------------------------------------------
    // Real-time pacing: the next completions take these results instead of their own.
    void injectResults(std::vector<uint32_t> results);
    // The next `count` scheduleVideoFrame calls fail.
    void failNextSchedules(int count);
    // createVideoFrame fails once `count` frames were made since the last enable; -1: never.
    void setFrameCreationLimit(int count);
    void setBufferFault(BufferFault fault);
    void setRefuseEnable(bool refuse);
    void setRefuseCallback(bool refuse);
    void setRefuseStart(bool refuse);
    void setStreamTimeFails(bool fails);

    // --- Observation ----------------------------------------------------------------------
    struct Scheduled {
        std::shared_ptr<VideoFrame> frame;
        int64_t displayTime = 0;
        int64_t duration = 0;
        int64_t timeScale = 0;
        uint32_t naturalResult = kFrameCompleted;
    };
    // Scheduled frames in display order.
    std::vector<Scheduled> scheduled() const;
    bool isEnabled() const;
    FourCC enabledMode() const;
    bool isPlaying() const;
    double speed() const;
    bool hasCallback() const;
    uint64_t completionCount() const { return completions_.load(); }
    // Frames made by createVideoFrame that are still alive.
    int liveFrameCount() const;

private:
    // Needs mutex_ held.
    double streamAtLocked(int64_t hostNs) const;
    void insertLocked(Scheduled entry);
    void run();
    // Calls the callback for one frame with no lock held.
    void deliver(CompletionCallback* callback, const std::shared_ptr<VideoFrame>& frame,
                 uint32_t result);

    const Setup setup_;
    const CardPacing pacing_;
    const HostClock& clock_;
    // Shared with the frames, which read it at each access.
    const std::shared_ptr<std::atomic<BufferFault>> bufferFault_;
    std::atomic<uint64_t> completions_{0};

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    // guarded by mutex_
    bool enabled_ = false;
    FourCC enabledMode_ = 0;
    CompletionCallback* callback_ = nullptr;
    std::deque<Scheduled> scheduled_;
    bool playing_ = false;
    double speed_ = 0.0;
    int64_t timeScale_ = 0;
    double anchorStream_ = 0.0;
    int64_t anchorHostNs_ = 0;
    int64_t steppedStreamTime_ = 0;
    std::deque<uint32_t> injected_;
    int scheduleRefusals_ = 0;
    int frameCreationLimit_ = -1;
    int framesCreated_ = 0;
    bool refuseEnable_ = false;
    bool refuseCallback_ = false;
    bool refuseStart_ = false;
    bool streamTimeFails_ = false;
    bool quit_ = false;
    std::vector<std::weak_ptr<VideoFrame>> madeFrames_;

    std::thread thread_;  // real-time pacing only
};

}  // namespace qv::card
