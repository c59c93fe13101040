#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/GlCompositorParams.h"
#include "engine/OutputID.h"
#include "engine/PixelBuffer.h"
#include "engine/PreviewTargets.h"
#include "engine/Reel.h"
#include "engine/ReelNeighbourhood.h"
#include "engine/ReelRouterPort.h"
#include "engine/TransportClock.h"
#include "engine/Uuid.h"
#include "engine/VideoOutputPipeline.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/Result.h"

namespace qv {

class GlCompositor;
class Scheduler;
class SerialQueue;

// Why a reel could not be opened. Kept from its first failure until it opens, moves or goes;
// no new opening is started for it before retryAtNs.
struct ReelOpenFailure {
    Error error;  // the decoder's (or the pipeline's) error of the last attempt
    int attempts = 0;
    int64_t retryAtNs = 0;
};

// The video engine's single facade: places movies (reels) on the session timeline, keeps one
// output pipeline per open reel, the card compositor shared by all of them, and the session
// transport clock in session seconds. It chooses the active reel at the session position after
// every change of the transport or of the reels and hands the session state to that reel's
// pipeline clock in reel seconds (session seconds minus the reel's start).
//
// Thread: main (the injected MainExecutor) for every operation, except where one says otherwise.
// The card callback thread and the preview render threads read only the active reel, the drawing
// parameters, the span, the preview offset, the preview compositor state and the session clock,
// each under its own lock; no two router locks are ever held together. Reels are opened on a
// worker queue ("com.quorvelleapp.reel-open"), one at a time and the most urgent first (the reel
// at the position before probes, the reel about to start and the neighbours); openings no longer
// wanted are dropped before they start or interrupted while they run, and the router's tables
// change only back on the main thread. The router is always held by a shared_ptr (create()); its
// worker tasks and its end-of-reels timer hold it weakly. Destroying it never waits for the
// worker: queued openings are dropped and a running one is interrupted and ends on its own.
class ReelRouter final : public ReelRouterPort, public std::enable_shared_from_this<ReelRouter> {
public:
    static constexpr const char* kOpenQueueLabel = "com.quorvelleapp.reel-open";
    static constexpr double kPumpIntervalSeconds = 0.005;
    // Back-off of a reel that cannot be opened: 1 s after the first failure, doubled at each
    // further one up to 30 s.
    static constexpr int64_t kFirstRetryDelayNs = 1'000'000'000;
    static constexpr int64_t kMaxRetryDelayNs = 30'000'000'000;
    // The reels a locate leaves give their memory back once the new reel's first frame is in:
    // doing so beside that frame's decoding slowed it. At the latest after this.
    static constexpr int64_t kParkingHoldLimitNs = 1'000'000'000;

    // Opens a movie and builds its pipeline with the given set-up (decoding not started). Runs
    // on the worker queue. The set-up names the card compositor, a copy of the drawing
    // parameters, the overlay sources and the scheduler, taken on the main thread.
    using PipelineOpener = std::function<Result<std::shared_ptr<VideoOutputPipeline>>(
        const std::string& path, VideoOutputPipeline::Setup setup)>;
    // Builds the card compositor for a render and an output size; nothing when it cannot.
    using CardCompositorMaker = std::function<std::shared_ptr<GlCompositor>(
        int renderWidth, int renderHeight, int outputWidth, int outputHeight)>;

    struct Environment {
        MainExecutor* main = nullptr;  // required
        // The decode pumps of the pipelines the default opener builds, and the worker queue.
        Scheduler* scheduler = nullptr;  // nullptr: Scheduler::system()
        // Empty: VideoOutputPipeline::open.
        PipelineOpener openPipeline;
        // Empty: GlCompositor::create in the card's group.
        CardCompositorMaker makeCardCompositor;
        // Nothing: the `cardSupersample` rule.
        std::optional<double> cardSupersample;
    };

    // Nothing when the card compositor cannot be built (the compositor logs why).
    static std::shared_ptr<ReelRouter> create(int width, int height, int cardMaxLongEdge,
                                              const GlCompositorParams& params,
                                              OverlaySources sources, Environment environment);
    ~ReelRouter() override;
    ReelRouter(const ReelRouter&) = delete;
    ReelRouter& operator=(const ReelRouter&) = delete;

    // ---- Reels on the timeline (ReelRouter.cpp) ----

    std::vector<Reel> reels() const override;
    // A copy of the drawing parameters. Thread: any.
    GlCompositorParams currentParams() const;

    // Opens a movie as a pipeline of this router without placing it; `done` runs on the main
    // thread with the pipeline (decoding not started, offsets 0) or the decoder's error unchanged.
    void openForProbe(const std::string& path, std::function<void(PipelineResult)> done) override;
    // Places a pipeline from openForProbe() as a new reel and starts its decoding. On an error
    // (overlap, invalidPlacement) nothing of the router changes and the pipeline's decoding is
    // stopped.
    Result<Reel> commitReel(std::shared_ptr<VideoOutputPipeline> pipeline, const std::string& path,
                            const std::string& name, double startSeconds) override;
    // openForProbe() then commitReel(); `done` runs on the main thread.
    void addReel(const std::string& path, const std::string& name, double startSeconds,
                 std::function<void(Result<Reel>)> done);
    // Moves a reel. An id that names no reel: nothing happens. Clears the reel's open failure.
    Result<void> repositionReel(const Uuid& id, double newStartSeconds) override;
    void removeReel(const Uuid& id) override;

    // The open failure of a reel, if its last opening failed.
    std::optional<ReelOpenFailure> openFailure(const Uuid& id) const;
    // Called on the main thread whenever a reel's open failure starts, changes or ends.
    void setOpenFailureListener(
        std::function<void(const Uuid&, const std::optional<ReelOpenFailure>&)> listener);
    // The lost reel's line goes to the engine's log whatever the diagnostic setting says.
    void setMediaLossListener(
        std::function<void(const Reel& reel, const MediaLoss& loss)> listener) override;

    // ---- Transport (ReelRouter+Transport.cpp) ----

    // Ignored while the transport is held. Thread: main.
    void updateFromProTools(bool playing, double ptSeconds, double rate, uint64_t hostNs,
                            ExternalSeek seek) override;
    // The session position at a host time; not affected by the hold. Thread: any.
    double currentPTPosition(uint64_t hostNs) override;
    // Thread: any.
    bool isPlaying() const override;
    void pause(double atMediaSeconds, ExternalSeek seek) override;
    // Every open and parked pipeline enters or leaves its scrub regime.
    void setScrubbing(bool scrubbing) override;
    // Local play at rate 1 from the shown position, or a stop there. Ignored while held. Local
    // play stops by itself on the last frame of the last reel.
    void togglePlayPause() override;
    void setTransportHeld(bool held) override;

    // ---- Parameters and accessors (ReelRouter.cpp) ----

    // The router's copy under its lock, then each open and parked pipeline's under its own.
    void setParams(const GlCompositorParams& params) override;
    void setWaveformSpan(double seconds) override;
    // Thread: any.
    double waveformSpan() const;
    std::unordered_set<Uuid> openReelIds() const;
    std::unordered_set<Uuid> parkedReelIds() const;
    // Thread: any.
    std::optional<Uuid> activeReelId() const;
    // The active pipeline's clock at a host time, in reel seconds. Thread: any.
    std::optional<double> activeReelMediaPosition(uint64_t hostNs) const;

    // ---- Preview offset (ReelRouter+Neighbourhood.cpp) ----

    void setPreviewOutputOffsetMs(double ms) override;

    // ---- Card frames (ReelRouter+CardFrames.cpp) ----

    // Thread: the card's callback thread.
    bool render(uint8_t* into, int width, int height, int rowBytes, uint64_t hostNs,
                uint64_t leadNs, double offsetSeconds) override;
    void discardQueuedPreviewOutput(uint64_t afterHostNs) override;

    // ---- Preview frames (ReelRouter+PreviewFrames.cpp) ----

    // Thread: the preview views' render threads, possibly both at once.
    PixelBuffer previewFrame(uint64_t hostNs, OutputID output,
                             CompositionMemo* memo = nullptr) override;
    // Thread: any.
    void setPreviewTargetSize(const std::string& label, int64_t width, int64_t height) override;
    void clearPreviewTargetSize(const std::string& label) override;
    void setCardOutputActive(bool active) override;

private:
    // Tests reach the pipeline tables and the active pipeline through it.
    friend struct ReelRouterTestAccess;

    using PipelinePtr = std::shared_ptr<VideoOutputPipeline>;

    // Which reel the outputs show now: both set or both absent. The pipeline is shared, so a
    // card or preview frame in progress keeps it alive while the main thread drops the reel.
    struct ActiveSource {
        std::optional<Uuid> reelId;
        PipelinePtr pipeline;
    };

    // Main-thread part of an opening that succeeded.
    // It gets the reel as it was when the opening began.
    using OpeningInstall =
        std::function<void(ReelRouter& router, const Reel& reel, PipelinePtr pipeline)>;

    // What an opening is for, most urgent first: the reel at the position, a movie the user
    // adds, the reel about to start, a neighbour.
    enum class OpeningPurpose { activate, probe, imminent, neighbour };

    // One opening, from its request to its end. Openings wait here and go to the worker one at
    // a time, the most urgent first; one no longer wanted is dropped before it starts, or
    // interrupted through its flag while it runs.
    struct Opening {
        OpeningPurpose purpose = OpeningPurpose::probe;
        std::optional<Reel> reel;  // nothing for a probe
        OpeningInstall install;    // a reel's opening
        std::function<void(PipelineResult)> probeDone;
        std::string path;
        std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
        bool started = false;
        // Running for a reel nobody waits for any more: interrupted as soon as a wanted opening
        // waits for the worker, else it completes (its pipeline is kept, inactive).
        bool unwanted = false;
        // Asked for again after it was interrupted: opened anew once this attempt ends.
        std::optional<std::pair<OpeningPurpose, OpeningInstall>> againAfterEnd;
    };

    ReelRouter(int width, int height, const GlCompositorParams& params, OverlaySources sources,
               Environment environment, std::shared_ptr<GlCompositor> compositor);

    void assertMainThread() const;
    uint64_t hostNow() const;
    VideoOutputPipeline::Setup pipelineSetup() const;
    ActiveSource activeCopy() const;
    void setActive(ActiveSource active);
    const Reel* findReel(const Uuid& id) const;

    // Placement (ReelRouter.cpp).
    bool overlaps(double startSeconds, double duration, const std::optional<Uuid>& excluding) const;
    void sortReels();
    void enqueueOpening(Opening opening);
    void launchNextOpening();
    void openingEnded(uint64_t serial, PipelineResult result);
    // Drops the waiting openings for reels outside `wanted` and marks a running one unwanted;
    // only the reel `shown` keeps the first rank.
    void dropUnwantedOpenings(const std::unordered_set<Uuid>& wanted,
                              const std::optional<Uuid>& shown);

    // Active reel and opening (ReelRouter+Active.cpp).
    void reevaluateActiveReel(std::optional<uint64_t> hostNs, ExternalSeek seek);
    PipelinePtr resumeParked(const Reel& reel, double atMedia);
    void beginOpening(const Reel& reel, OpeningPurpose purpose, OpeningInstall install);
    void finishOpening(const Reel& reel, PipelineResult result, const OpeningInstall& install);
    void noteOpenFailure(const Reel& reel, const Error& error);
    void clearOpenFailure(const Uuid& id);
    void installActivated(const Reel& reel, PipelinePtr pipeline);
    double previewOffsetSeconds() const;
    std::string reelDescription(const Reel& reel) const;

    // Transport (ReelRouter+Transport.cpp).
    void cancelEndStopTimer();
    void refreshEndOfReelsStop();
    std::optional<double> lastDisplayableSecond() const;
    void stopAtEndOfReels(double lastSecond);
    void endStopTimerFired();

    // Neighbourhood, priming and parking (ReelRouter+Neighbourhood.cpp); the window itself is
    // ReelNeighbourhood's.
    void primeImminentIfNeeded(double pt);
    void primeNeighbors(const std::optional<Reel>& around);
    // primeNeighbors once the active reel `around` has its first frame in its ring.
    void primeNeighborsOnceShown(const std::optional<Reel>& around);
    void neighbourWaitEnded(uint64_t wait);
    // Parks the open pipelines outside `keep`. With `holdMemory` they only stop, and keep their
    // memory until finishParking (see SyncCoordinator::parkHoldingMemory).
    void parkOutOfWindowPipelines(const std::unordered_set<Uuid>& keep,
                                  const std::optional<Uuid>& activeId, bool holdMemory);
    // Releases what parked pipelines hold and closes the farthest from the active reel (or, in a
    // gap, the next one) beyond kMaxParkedPipelines.
    void finishParking(const std::optional<Uuid>& activeId);
    // Main-thread ends of the priming and neighbour openings.
    void installPrimed(const Reel& reel, PipelinePtr pipeline);
    void installNeighbor(const Reel& reel, PipelinePtr pipeline, double edge);
    // Offsets, span, the loss report and the clock paused at a reel position; decoding started.
    void placeOpenedPipeline(const PipelinePtr& pipeline, const Reel& reel, double atMedia);
    // A placed reel's pipeline reports its movie's loss to the main thread (mediaLost).
    void reportMediaLoss(const PipelinePtr& pipeline, const Uuid& id);
    void mediaLost(const Uuid& id, const PipelinePtr& pipeline, const MediaLoss& loss);

    // Card frames (ReelRouter+CardFrames.cpp).
    PixelBuffer composeGapFrame(uint64_t hostNs, const std::shared_ptr<GlCompositor>& compositor,
                                bool waitForGpu, CompositionMemo* memo = nullptr);

    // Preview frames (ReelRouter+PreviewFrames.cpp).
    // A gap frame where no reel shows, or where the active reel's movie is lost: the views hold
    // no last picture of it.
    PixelBuffer previewGapFrame(uint64_t hostNs, const std::shared_ptr<GlCompositor>& compositor,
                                CompositionMemo* memo);
    std::shared_ptr<GlCompositor> previewCompositorInstance();
    // The preview compositor's size for the needed view size.
    std::pair<int, int> previewResolutionLocked() const;
    // Hands the preview compositor, if any, the marker inflation for the views and the card.
    void applyMarkerInflationLocked();
    void invalidatePreviewCompositorIfNeededLocked();

    // Immutable after construction.
    MainExecutor& main_;
    Scheduler& scheduler_;
    PipelineOpener openPipeline_;
    const std::shared_ptr<GlCompositor> compositor_;  // the card compositor
    const OverlaySources sources_;
    const int outputWidth_;
    const int outputHeight_;
    const PixelBuffer blackFrame_;  // empty when it could not be made
    const std::shared_ptr<TransportClock> sessionClock_;  // its own lock
    std::unique_ptr<SerialQueue> openQueue_;              // thread-safe; runs one opening at most

    // Main thread only.
    std::vector<Reel> reels_;  // sorted by start (stable); never two overlapping
    std::unordered_map<Uuid, PipelinePtr> openPipelines_;
    std::unordered_set<Uuid> openingReelIds_;  // reels with an entry in openings_
    std::map<uint64_t, Opening> openings_;     // by request order
    uint64_t nextOpeningSerial_ = 0;
    std::optional<uint64_t> runningOpening_;  // handed to the worker, not yet ended
    std::unordered_map<Uuid, PipelinePtr> parkedPipelines_;
    std::optional<TaskHandle> endStopTimer_;
    std::unordered_map<Uuid, ReelOpenFailure> openFailures_;
    std::function<void(const Uuid&, const std::optional<ReelOpenFailure>&)> openFailureListener_;
    std::function<void(const Reel&, const MediaLoss&)> mediaLossListener_;
    // A newly active reel's neighbours start opening and decoding once its first frame is in its
    // ring (or its decoder keeps failing), so they do not compete with that frame's seek and
    // decoding: the reel whose neighbours may decode, the one whose frame is awaited, and that
    // wait's number (the report of an older wait is ignored).
    std::optional<Uuid> neighboursAllowedFor_;
    std::optional<Uuid> neighbourWaitFor_;
    uint64_t neighbourWait_ = 0;

    // Guarded by previewCompositorMutex_.
    mutable std::mutex previewCompositorMutex_;
    std::shared_ptr<GlCompositor> cachedPreviewCompositor_;
    bool previewCompositorAttempted_ = false;
    PreviewTargets previewTargets_;
    bool cardOutputActive_ = false;

    // Guarded by paramsMutex_.
    mutable std::mutex paramsMutex_;
    GlCompositorParams params_;

    // Guarded by spanMutex_.
    mutable std::mutex spanMutex_;
    double spanSeconds_ = 5.0;

    // Guarded by previewLeadMutex_.
    mutable std::mutex previewLeadMutex_;
    double previewOffsetSeconds_ = 0.0;

    // Card callback thread only.
    std::optional<Uuid> renderLastFrameReelId_;

    // Guarded by previewLastFrameMutex_ (both preview threads write it).
    mutable std::mutex previewLastFrameMutex_;
    std::optional<Uuid> previewLastFrameReelId_;

    // Guarded by activeMutex_.
    mutable std::mutex activeMutex_;
    ActiveSource active_;

    // Guarded by frozenMutex_.
    mutable std::mutex frozenMutex_;
    bool transportHeld_ = false;
};

}  // namespace qv
