#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/decklink/DeckLinkOutput.h"
#include "platform/decklink/CardRuntime.h"

// One open card output: a pool of frames scheduled a few frames ahead of the card's clock, each
// refilled through the frame provider when the card has finished showing it.
// Reference-counted: created with one reference (dl_output_start's), the card holds one while
// this object is its completion callback.
// Thread: the completion runs on the card's callback thread under mutex_; control calls come
// from one thread at a time (see DeckLinkOutput.h).
class DLOutput final : public qv::card::CompletionCallback {
public:
    DLOutput() = default;
    DLOutput(const DLOutput&) = delete;
    DLOutput& operator=(const DLOutput&) = delete;

    uint32_t addRef() override;
    uint32_t release() override;
    qv::card::CardStatus scheduledFrameCompleted(const std::shared_ptr<qv::card::VideoFrame>& frame,
                                                 uint32_t result) override;
    qv::card::CardStatus scheduledPlaybackHasStopped() override;

    bool start(int32_t deviceIndex, DLDisplayMode mode);
    void stop();
    bool flush();
    bool freeze();
    bool setPlaybackSpeed(double speed);
    void setProvider(DLFrameProvider provider, void* context);

    std::string takeResumeTrace();
    std::string resumeTrace();
    std::string status() const;
    std::string speedProbeReport();

    uint32_t activePreroll() const { return prerollFrames_; }
    double measuredLead() const { return measuredLead_.load(); }
    bool isRunning() const { return running_.load(); }
    uint64_t scheduleFailures() const { return scheduleFailureCount_.load(); }
    void frameStats(uint64_t* late, uint64_t* dropped, uint64_t* flushed, uint64_t* bufferFailures,
                    uint64_t* rebases) const;

private:
    ~DLOutput();

    // The next four need mutex_ held (or run before playback starts).
    void fillViaProvider(qv::card::VideoFrame& frame);
    void fillPattern(qv::card::VideoFrame& frame, uint64_t slot);
    void fill(qv::card::VideoFrame& frame);
    void scheduleFrame(const std::shared_ptr<qv::card::VideoFrame>& frame);
    void noteLeadSample(double lead);
    void teardown();
    bool resolveModeInfo();

    std::atomic<uint32_t> refCount_{1};
    mutable std::mutex mutex_;

    // Set by start() before playback runs, cleared by teardown() under mutex_.
    std::shared_ptr<qv::card::CardOutput> output_;
    // Immutable once start() has run.
    uint32_t displayMode_ = qv::card::fourCC("Hp25");
    int64_t width_ = 0, height_ = 0;
    int64_t frameDuration_ = 0, timeScale_ = 0;
    bool idleHoldSupported_ = false;
    uint32_t prerollFrames_ = 2;
    bool outputEnabled_ = false;
    bool callbackInstalled_ = false;

    std::atomic<uint64_t> scheduledCount_{0};
    std::atomic<uint64_t> lateCount_{0}, droppedCount_{0};
    std::atomic<uint64_t> rebaseCount_{0}, scheduleFailureCount_{0}, flushedCount_{0};
    std::atomic<uint64_t> bufferFailureCount_{0}, playbackStoppedCount_{0};
    std::atomic<bool> frozen_{false};
    std::atomic<bool> running_{false};

    // Written only by scheduleFrame (under mutex_ or before playback); read from any thread.
    std::atomic<double> leadSum_{0.0}, leadMin_{0.0}, leadMax_{0.0};
    std::atomic<uint64_t> leadSamples_{0};
    std::atomic<double> measuredLead_{-1.0};

    // guarded by mutex_
    std::vector<std::shared_ptr<qv::card::VideoFrame>> frames_;
    uint64_t consecutiveLate_ = 0;
    uint32_t resumeTraceRemaining_ = 0;
    std::string resumeTrace_;
    DLFrameProvider provider_ = nullptr;
    void* providerContext_ = nullptr;
};
