#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/decklink/CardOutputPort.h"
#include "engine/base/HostClock.h"
#include "engine/base/Scheduler.h"

class DLOutput;

namespace qv {

class MainExecutor;
class DeckLinkRouterContext;

// The application's owner of the card output: finds the card at launch, opens it for a reel in
// the mode that suits the reel, installs the frame provider that has the reel router render each
// card frame one measured card lead ahead, freezes and resumes the picture with the transport and
// closes the output when the reels go. Opening and closing the card run on the serial queue
// "com.quorvelleapp.decklink.teardown", so the main thread never waits for the card driver.
// Thread: main (every operation); the provider runs on the card's callback thread.
class DeckLinkManager final : public CardOutputPort {
public:
    // Asks the card layer for the devices and logs what it found. Never fails: without the card
    // runtime or a card it simply has no device.
    explicit DeckLinkManager(MainExecutor& main, Scheduler& scheduler = Scheduler::system(),
                             const HostClock& clock = HostClock::system());
    // Stops the output and waits for the queue to close it.
    ~DeckLinkManager() override;

    void start(std::shared_ptr<ReelRouterPort> router, float fps, int64_t width, int64_t height,
               double extraOffsetMs, std::function<void(std::optional<std::string>)> done) override;
    void stop() override;
    void freezeForStop() override;
    void resumeIfFrozen() override;
    std::optional<CardHealth> pollHealth() override;
    bool supportsOutput(float fps, int64_t width, int64_t height) override;
    int64_t cardMaxLongEdge() override;

    bool hasDevice() const { return hasDevice_; }
    const std::optional<std::string>& deviceName() const override { return deviceName_; }
    bool isCardFrozen() const { return cardFrozen_; }

private:
    struct Opening;

    void logCardCapabilities();
    void logFrameStatsDeltaIfNeeded(DLOutput* handle);
    // On the main thread, after the queue tried to open the card.
    void finishStart(Opening opening, uint64_t generation, std::shared_ptr<ReelRouterPort> router,
                     float fps, int64_t width, int64_t height, double extraOffsetMs,
                     const std::function<void(std::optional<std::string>)>& done);
    // Closes a handle on the queue (a stale opening).
    void closeOnQueue(DLOutput* handle);

    MainExecutor& main_;
    const HostClock& clock_;

    // Immutable after construction.
    std::unique_ptr<SerialQueue> teardownQueue_;
    std::optional<std::string> deviceName_;
    const int32_t deviceIndex_ = 0;
    bool hasDevice_ = false;

    // Shared with the queue's openings, which compare it with the value of their start.
    const std::shared_ptr<std::atomic<uint64_t>> startGeneration_ =
        std::make_shared<std::atomic<uint64_t>>(0);
    // Main-thread hops that outlive the manager find it expired.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    // Main thread only.
    DLOutput* outputHandle_ = nullptr;
    bool cardFrozen_ = false;
    std::shared_ptr<DeckLinkRouterContext> pipelineContext_;
    std::weak_ptr<ReelRouterPort> activeRouter_;
    uint64_t lastLate_ = 0, lastDropped_ = 0, lastFlushed_ = 0, lastBufferFailures_ = 0,
             lastRebases_ = 0;
    bool frameStatsBaseline_ = false;
};

}  // namespace qv
