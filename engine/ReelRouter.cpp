/*
 * Places movies on the session timeline and manages the life of their pipelines, from the request
 * to open one until its decoding stops. A request becomes an entry in openings_, goes to the
 * worker queue when its turn comes, and returns by a post to the main thread, where openingEnded
 * takes the entry out, hands on the result and launches the next. A new movie is opened as a probe
 * and joins the reels only once commitReel has checked its place, which keeps the list sorted and
 * free of overlaps. A successful add or move, and a removal, end with reevaluateActiveReel, after
 * the tables are up to date. State that other threads read is copied out under its own lock and
 * used after the lock is released.
 */
#include "engine/ReelRouter.h"

#include "engine/SharedGl.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/CardCompositionPlan.h"
#include "engine/GlCompositor.h"
#include "engine/ScrubDiagLog.h"
#include "engine/base/NumberText.h"
#include "engine/base/Scheduler.h"

namespace qv {
namespace {

// The card compositor composes in a GL context of its own; the line names the renderer it runs on.
std::string cardRendererText() {
    const std::string renderer = SharedGl::rendererName();
    return renderer.empty() ? "indisponible" : renderer;
}

}  // namespace

// The text stays empty: isRouterError recognises the error by its number alone.
Error routerError(RouterError code) { return Error{static_cast<int>(code), {}}; }

bool isRouterError(const Error& error, RouterError code) {
    return error.code == static_cast<int>(code);
}

std::shared_ptr<ReelRouter> ReelRouter::create(int width, int height, int cardMaxLongEdge,
                                               const GlCompositorParams& params,
                                               OverlaySources sources, Environment environment) {
    // Required, because the constructor binds main_ by dereferencing this pointer.
    assert(environment.main != nullptr);
    const double factor = environment.cardSupersample.value_or(cardSupersample());
    const CardCompositionPlan plan = cardCompositionPlan(width, height, cardMaxLongEdge, factor);
    // Taken as a copy because environment itself is moved into the constructor further down.
    auto makeCompositor = environment.makeCardCompositor;
    if (!makeCompositor) {
        makeCompositor = [](int rw, int rh, int ow, int oh) {
            return GlCompositor::create(rw, rh, ow, oh, GlGroup::CardQueue);
        };
    }
    // The compositor logs its own failure; the router writes nothing then.
    auto compositor = makeCompositor(plan.renderWidth, plan.renderHeight, plan.outputWidth,
                                     plan.outputHeight);
    // Tested before the router exists, so a failure leaves no worker queue or clock behind to
    // undo.
    if (!compositor) return nullptr;

    // Uses new directly because the constructor is private, out of reach of std::make_shared. The
    // shared_ptr must exist before weak_from_this() gives anything useful.
    std::shared_ptr<ReelRouter> router(new ReelRouter(width, height, params, std::move(sources),
                                                      std::move(environment),
                                                      std::move(compositor)));
    ScrubDiagLog::log(
        "compositeur CARTE créé | source=" + std::to_string(width) + "x" + std::to_string(height) +
        " | rendu=" + std::to_string(plan.renderWidth) + "x" + std::to_string(plan.renderHeight) +
        " (x" + fixedText(factor, 1) + ") | sortie=" + std::to_string(plan.outputWidth) + "x" +
        std::to_string(plan.outputHeight) + " " +
        (plan.renderWidth == plan.outputWidth ? "(pas de réduction)" : "(réduction GPU)") +
        " | barres de waveform=" + std::to_string(plan.renderWidth) + " | contexte GL propre=" +
        cardRendererText());
    return router;
}

// Members are initialised in the order the header declares them, not the order written here.
// openQueue_ is made from scheduler_, so scheduler_ must stay declared before it.
ReelRouter::ReelRouter(int width, int height, const GlCompositorParams& params,
                       OverlaySources sources, Environment environment,
                       std::shared_ptr<GlCompositor> compositor)
    : main_(*environment.main),
      scheduler_(environment.scheduler ? *environment.scheduler : Scheduler::system()),
      openPipeline_(std::move(environment.openPipeline)),
      compositor_(std::move(compositor)),
      sources_(std::move(sources)),
      outputWidth_(width),
      outputHeight_(height),
      blackFrame_(makeBlackFrame(width, height)),
      sessionClock_(std::make_shared<TransportClock>()),
      openQueue_(scheduler_.makeQueue(kOpenQueueLabel)),
      params_(params) {
    if (!openPipeline_) {
        openPipeline_ = [](const std::string& path, VideoOutputPipeline::Setup setup) {
            return VideoOutputPipeline::open(path, std::move(setup));
        };
    }
}

ReelRouter::~ReelRouter() {
    // The timer goes first, so that no end-of-reels stop stays scheduled for a router being
    // destroyed.
    cancelEndStopTimer();
    // Waiting openings never start; a running one is interrupted. Its completion finds the
    // router gone. The worker is not joined here: it is handed a last task that gives its queue
    // to the main thread, so the queue ends (and joins an idle thread) once the opening is over.
    for (auto& [serial, opening] : openings_) opening.cancelled->store(true);
    // Drops the callbacks with their entries: the `done` of a probe still waiting or running is
    // not called. The running opening keeps its own share of the cancel flag through its set-up,
    // so clearing the map does not take the flag from it.
    openings_.clear();
    // With nothing handed to the worker, the queue can end right here. runningOpening_ stays set
    // until openingEnded has run on the main thread, so it also covers a result that is posted but
    // not yet delivered.
    if (!runningOpening_) {
        openQueue_.reset();
        return;
    }
    // Shared ownership lets the queue outlive the router: the task below holds it while it waits
    // behind the running opening, then passes it on to the main thread.
    std::shared_ptr<SerialQueue> queue(std::move(openQueue_));
    queue->async([main = &main_, queue]() mutable {
        main->post([queue = std::move(queue)] {});
    });
}

// ---- Helpers ----

void ReelRouter::assertMainThread() const { assert(main_.isMainThread()); }

// A negative time becomes 0. Cast as it is, -1 would turn into 18446744073709551615, a host time
// far in the future.
uint64_t ReelRouter::hostNow() const {
    const int64_t now = main_.now();
    return now > 0 ? static_cast<uint64_t>(now) : 0;
}

// Takes the parameters as they are at the launch, not at the request, so changes made while an
// opening waited are included. The cancel flag is added by launchNextOpening, since it belongs to
// one opening.
VideoOutputPipeline::Setup ReelRouter::pipelineSetup() const {
    VideoOutputPipeline::Setup setup;
    setup.compositor = compositor_;
    setup.params = currentParams();
    setup.sources = sources_;
    setup.scheduler = &scheduler_;
    return setup;
}

// The copy shares ownership of the pipeline, so the caller can go on using it without the lock
// even if the main thread replaces the active reel meanwhile.
ReelRouter::ActiveSource ReelRouter::activeCopy() const {
    std::lock_guard lock(activeMutex_);
    return active_;
}

void ReelRouter::setActive(ActiveSource active) {
    // The previous pipeline's last reference may go here: release it outside the lock.
    ActiveSource previous;
    {
        std::lock_guard lock(activeMutex_);
        previous = std::exchange(active_, std::move(active));
    }
}

// The pointer leads into reels_ and is good only until the next insertion, removal or sort. Copy
// the reel before calling anything that may change the list, as mediaLost does.
const Reel* ReelRouter::findReel(const Uuid& id) const {
    const auto it = std::find_if(reels_.begin(), reels_.end(),
                                 [&](const Reel& reel) { return reel.id == id; });
    return it == reels_.end() ? nullptr : &*it;
}

// ---- Reels on the timeline ----

std::vector<Reel> ReelRouter::reels() const {
    assertMainThread();
    return reels_;
}

GlCompositorParams ReelRouter::currentParams() const {
    std::lock_guard lock(paramsMutex_);
    return params_;
}

void ReelRouter::openForProbe(const std::string& path, std::function<void(PipelineResult)> done) {
    assertMainThread();
    // Carries no reel, so dropUnwantedOpenings passes over it and openingEnded hands the result to
    // probeDone.
    Opening opening;
    opening.purpose = OpeningPurpose::probe;
    opening.path = path;
    opening.probeDone = std::move(done);
    enqueueOpening(std::move(opening));
}

// ---- Openings ----

void ReelRouter::enqueueOpening(Opening opening) {
    // Serials only grow, so the map's order is the order of the requests. launchNextOpening relies
    // on that between openings of equal urgency.
    openings_.emplace(nextOpeningSerial_++, std::move(opening));
    launchNextOpening();
}

// Starts at most one opening and does nothing while one runs, except perhaps interrupt it. It can
// therefore be called after any change to openings_; openingEnded calls it again when the worker
// is free.
void ReelRouter::launchNextOpening() {
    if (runningOpening_) {
        // A running opening nobody wants gives the worker up to one that is wanted.
        const auto running = openings_.find(*runningOpening_);
        // The running opening still has its entry in the map, so a size above 1 means that another
        // one waits. Alone, an unwanted opening may finish, as it holds nobody up.
        if (running != openings_.end() && running->second.unwanted && openings_.size() > 1)
            running->second.cancelled->store(true);
        return;
    }
    auto next = openings_.end();
    for (auto it = openings_.begin(); it != openings_.end(); ++it) {
        // The strict comparison keeps the earliest request among equals. With serial 3 a neighbour
        // and 4 and 5 probes, 4 replaces 3 because a probe ranks before a neighbour, and 5 does
        // not replace 4.
        if (next == openings_.end() || it->second.purpose < next->second.purpose) next = it;
    }
    if (next == openings_.end()) return;
    Opening& opening = next->second;
    // The entry stays in the map while it runs. This mark tells dropUnwantedOpenings not to erase
    // it, so that openingEnded still finds it by its serial.
    opening.started = true;
    runningOpening_ = next->first;
    VideoOutputPipeline::Setup setup = pipelineSetup();
    // Both sides share one atomic flag: setting it through the entry on the main thread reaches
    // the set-up that the worker holds.
    setup.cancelled = opening.cancelled;
    // The worker holds no strong reference to the router, so the router is never destroyed
    // from the worker itself.
    openQueue_->async([main = &main_, opener = openPipeline_, setup = std::move(setup),
                       path = opening.path, weak = weak_from_this(),
                       serial = next->first]() mutable {
        PipelineResult result = opener(path, std::move(setup));
        // The result crosses back to the main thread before any table is touched. The weak
        // reference is locked only there, so the router's last reference cannot end up on the
        // worker.
        main->post([weak, serial, result = std::move(result)]() mutable {
            if (const auto self = weak.lock()) {
                self->openingEnded(serial, std::move(result));
            } else if (result.ok()) {
                // The router went away during the opening, so nobody will take the pipeline over:
                // it is stopped before its last reference goes.
                result.value()->stopDecoding();
            }
        });
    });
}

void ReelRouter::openingEnded(uint64_t serial, PipelineResult result) {
    assertMainThread();
    // Cleared before any callback runs, so that an opening requested from within one can start at
    // once.
    runningOpening_.reset();
    // Extracting the node keeps the entry alive in this function while callbacks add to or drop
    // from openings_. A reference into the map could be left dangling.
    auto node = openings_.extract(serial);
    if (node.empty()) {
        if (result.ok()) result.value()->stopDecoding();
    } else if (Opening& opening = node.mapped(); opening.cancelled->load()) {
        // Interrupted: its result, success or failure, says nothing about the movie.
        if (result.ok()) result.value()->stopDecoding();
        if (opening.reel) {
            const Reel* current = findReel(opening.reel->id);
            if (opening.againAfterEnd && current) {
                // A new entry is needed because the old one's cancel flag is already set. It
                // copies the reel from the list as it stands now, since the reel may have moved
                // meanwhile. Its id stays in openingReelIds_, as it has an entry again.
                Opening again;
                again.purpose = opening.againAfterEnd->first;
                again.install = std::move(opening.againAfterEnd->second);
                again.reel = *current;
                again.path = current->path;
                openings_.emplace(nextOpeningSerial_++, std::move(again));
            } else {
                // No entry follows for this reel, so its id must leave the set that mirrors
                // openings_.
                openingReelIds_.erase(opening.reel->id);
            }
        }
    } else if (opening.reel) {
        finishOpening(*opening.reel, std::move(result), opening.install);
    } else if (opening.probeDone) {
        opening.probeDone(std::move(result));
    }
    // Needed for the openings already waiting and for a repeat, which is put in the map without
    // being launched. If a callback has started one already, this call finds runningOpening_ set
    // and starts no second.
    launchNextOpening();
}

// Sorts the reel openings into three cases: a wanted one stays, a started one is only marked, and
// a waiting one is erased. The marked one is interrupted later, by launchNextOpening, if another
// opening waits. Probes are left alone, since `wanted` names only reels.
void ReelRouter::dropUnwantedOpenings(const std::unordered_set<Uuid>& wanted,
                                      const std::optional<Uuid>& shown) {
    for (auto it = openings_.begin(); it != openings_.end();) {
        Opening& opening = it->second;
        if (!opening.reel) {
            ++it;
            continue;
        }
        if (wanted.contains(opening.reel->id)) {
            // The reel once at the position is only wanted beside it now: it waits its turn
            // behind the one that is (its install still activates it if the position comes
            // back).
            if (opening.purpose == OpeningPurpose::activate && opening.reel->id != shown)
                opening.purpose = OpeningPurpose::neighbour;
            // Takes back an earlier mark: a reel that is wanted again while its opening runs keeps
            // that opening.
            opening.unwanted = false;
            ++it;
            continue;
        }
        if (opening.started) {
            opening.unwanted = true;
            // A repeat asked for earlier is dropped too; otherwise the reel would be opened again
            // after an interruption though nobody wants it.
            opening.againAfterEnd.reset();
            ++it;
            continue;
        }
        // Must come before the erase, which destroys the entry that `opening` refers to.
        openingReelIds_.erase(opening.reel->id);
        it = openings_.erase(it);
    }
}

// Makes all its checks before it changes a table, so a refusal leaves the router as it was. A
// refused pipeline is stopped here, because the caller has handed it over.
Result<Reel> ReelRouter::commitReel(std::shared_ptr<VideoOutputPipeline> pipeline,
                                    const std::string& path, const std::string& name,
                                    double startSeconds) {
    assertMainThread();
    if (!pipeline) return routerError(RouterError::invalidPlacement);
    const double duration = pipeline->videoInfo().durationSeconds;
    // Sorting and the overlap test need finite keys: a NaN would never overlap anything.
    if (!std::isfinite(startSeconds) || !std::isfinite(duration) || duration < 0) {
        pipeline->stopDecoding();
        return routerError(RouterError::invalidPlacement);
    }
    // Tested against the reels as they are now. Other reels may have been placed or moved while
    // the movie was being opened.
    if (overlaps(startSeconds, duration, std::nullopt)) {
        pipeline->stopDecoding();
        return routerError(RouterError::overlap);
    }

    Reel reel;
    reel.id = Uuid::random();
    reel.path = path;
    reel.name = name;
    reel.startSeconds = startSeconds;
    reel.videoInfo = pipeline->videoInfo();

    // The offsets are set before decoding starts, so that the pump's first pass already works with
    // the reel's place on the timeline.
    pipeline->setSyncOffsetSeconds(startSeconds);
    pipeline->setPreviewOffsetSeconds(previewOffsetSeconds());
    reels_.push_back(reel);
    sortReels();
    openPipelines_[reel.id] = pipeline;
    // Attached before startDecoding, so that a loss noticed at the first pump already has a
    // handler to go to.
    reportMediaLoss(pipeline, reel.id);
    pipeline->startDecoding(kPumpIntervalSeconds);
    reevaluateActiveReel(std::nullopt, ExternalSeek::no);
    return reel;
}

void ReelRouter::addReel(const std::string& path, const std::string& name, double startSeconds,
                         std::function<void(Result<Reel>)> done) {
    assertMainThread();
    // Weak, because the callback is stored in the router's own openings_: a strong reference there
    // would make the router keep itself alive.
    std::weak_ptr<ReelRouter> weak = weak_from_this();
    openForProbe(path, [weak, path, name, startSeconds,
                        done = std::move(done)](PipelineResult result) {
        const auto self = weak.lock();
        if (!result.ok()) {
            done(result.error());
            return;
        }
        if (!self) {
            result.value()->stopDecoding();
            return;
        }
        done(self->commitReel(std::move(result.value()), path, name, startSeconds));
    });
}

Result<void> ReelRouter::repositionReel(const Uuid& id, double newStartSeconds) {
    assertMainThread();
    const auto it =
        std::find_if(reels_.begin(), reels_.end(), [&](const Reel& reel) { return reel.id == id; });
    // An unknown id counts as success: the empty result carries no error, and nothing is
    // reevaluated.
    if (it == reels_.end()) return {};
    if (!std::isfinite(newStartSeconds)) return routerError(RouterError::invalidPlacement);
    // The reel itself is left out of the test. Otherwise a 60 s reel moved from 10 s to 20 s would
    // collide with its own old place.
    if (overlaps(newStartSeconds, it->durationSeconds(), id)) {
        return routerError(RouterError::overlap);
    }
    it->startSeconds = newStartSeconds;
    if (const auto open = openPipelines_.find(id); open != openPipelines_.end()) {
        open->second->setSyncOffsetSeconds(newStartSeconds);
    }
    if (const auto parked = parkedPipelines_.find(id); parked != parkedPipelines_.end()) {
        // Parked pipelines follow the move too, or one resumed later would still be set to the old
        // start.
        parked->second->setSyncOffsetSeconds(newStartSeconds);
    }
    // After the sort `it` may point to a different reel, so everything that uses it comes before.
    sortReels();
    // A moved reel gets a fresh chance to open.
    clearOpenFailure(id);
    reevaluateActiveReel(std::nullopt, ExternalSeek::no);
    return {};
}

void ReelRouter::removeReel(const Uuid& id) {
    assertMainThread();
    // The reel leaves the list first, so the reevaluation at the end can no longer find it there.
    std::erase_if(reels_, [&](const Reel& reel) { return reel.id == id; });
    // The outputs stop using the pipeline before it stops decoding.
    if (activeCopy().reelId == id) setActive({});
    if (const auto node = openPipelines_.extract(id)) node.mapped()->stopDecoding();
    if (const auto node = parkedPipelines_.extract(id)) node.mapped()->stopDecoding();
    openFailures_.erase(id);
    reevaluateActiveReel(std::nullopt, ExternalSeek::no);
}

bool ReelRouter::overlaps(double startSeconds, double duration,
                          const std::optional<Uuid>& excluding) const {
    for (const Reel& reel : reels_) {
        if (excluding && reel.id == *excluding) continue;
        // Ends are exclusive, so reels may touch. Against a reel from 10 s to 70 s, a 30 s movie
        // at 70 s fits, since 70 < 70 is false; at 69.5 s it overlaps, since 69.5 < 70 and 10 <
        // 99.5.
        if (startSeconds < reel.endSeconds() && reel.startSeconds < startSeconds + duration) {
            return true;
        }
    }
    return false;
}

void ReelRouter::sortReels() {
    // Two reels can share a start when one has no length, which the overlap test lets through. The
    // stable sort then keeps them in the order they had.
    std::stable_sort(reels_.begin(), reels_.end(), [](const Reel& a, const Reel& b) {
        return a.startSeconds < b.startSeconds;
    });
}

// ---- Parameters and accessors ----

double ReelRouter::previewOffsetSeconds() const {
    std::lock_guard lock(previewLeadMutex_);
    return previewOffsetSeconds_;
}

void ReelRouter::setParams(const GlCompositorParams& params) {
    assertMainThread();
    {
        // The lock ends with this block, before the loop enters the pipelines, so it is never held
        // together with one of theirs.
        std::lock_guard lock(paramsMutex_);
        params_ = params;
    }
    for (const auto& [id, pipeline] : openPipelines_) pipeline->setParams(params);
    for (const auto& [id, pipeline] : parkedPipelines_) pipeline->setParams(params);
}

void ReelRouter::setWaveformSpan(double seconds) {
    assertMainThread();
    {
        std::lock_guard lock(spanMutex_);
        spanSeconds_ = seconds;
    }
    for (const auto& [id, pipeline] : openPipelines_) pipeline->setWaveformSpan(seconds);
    for (const auto& [id, pipeline] : parkedPipelines_) pipeline->setWaveformSpan(seconds);
}

double ReelRouter::waveformSpan() const {
    std::lock_guard lock(spanMutex_);
    return spanSeconds_;
}

std::unordered_set<Uuid> ReelRouter::openReelIds() const {
    assertMainThread();
    std::unordered_set<Uuid> ids;
    for (const auto& [id, pipeline] : openPipelines_) ids.insert(id);
    return ids;
}

std::unordered_set<Uuid> ReelRouter::parkedReelIds() const {
    assertMainThread();
    std::unordered_set<Uuid> ids;
    for (const auto& [id, pipeline] : parkedPipelines_) ids.insert(id);
    return ids;
}

std::optional<Uuid> ReelRouter::activeReelId() const { return activeCopy().reelId; }

std::optional<double> ReelRouter::activeReelMediaPosition(uint64_t hostNs) const {
    const ActiveSource active = activeCopy();
    // In a gap no reel is active, and the caller gets nothing rather than a position of 0.
    if (!active.pipeline) return std::nullopt;
    return active.pipeline->mediaPosition(hostNs);
}

// ---- Open failures ----

std::optional<ReelOpenFailure> ReelRouter::openFailure(const Uuid& id) const {
    assertMainThread();
    const auto it = openFailures_.find(id);
    if (it == openFailures_.end()) return std::nullopt;
    return it->second;
}

void ReelRouter::setOpenFailureListener(
    std::function<void(const Uuid&, const std::optional<ReelOpenFailure>&)> listener) {
    assertMainThread();
    openFailureListener_ = std::move(listener);
}

void ReelRouter::clearOpenFailure(const Uuid& id) {
    // The listener hears of it only if a failure was really on record; an empty value tells it
    // that the failure is over.
    if (openFailures_.erase(id) > 0 && openFailureListener_) openFailureListener_(id, std::nullopt);
}

// ---- Movies lost while open ----

void ReelRouter::setMediaLossListener(
    std::function<void(const Reel& reel, const MediaLoss& loss)> listener) {
    assertMainThread();
    mediaLossListener_ = std::move(listener);
}

void ReelRouter::reportMediaLoss(const PipelinePtr& pipeline, const Uuid& id) {
    // Runs on the pump's queue: only posts. Neither the router nor the pipeline is kept alive
    // by the report.
    pipeline->setMediaLossHandler([main = &main_, weak = weak_from_this(),
                                   reporter = std::weak_ptr<VideoOutputPipeline>(pipeline),
                                   id](const MediaLoss& loss) {
        main->post([weak, reporter, id, loss] {
            const auto self = weak.lock();
            const PipelinePtr pipeline = reporter.lock();
            if (self && pipeline) self->mediaLost(id, pipeline, loss);
        });
    });
}

// The report was posted, so the reel may have changed pipeline before it arrives; comparing the
// pipeline itself, not just the id, catches that. Only decoding stops here: the reel stays in the
// list and its pipeline in its table.
void ReelRouter::mediaLost(const Uuid& id, const PipelinePtr& pipeline, const MediaLoss& loss) {
    assertMainThread();
    const Reel* reel = findReel(id);
    const auto open = openPipelines_.find(id);
    const auto parked = parkedPipelines_.find(id);
    // A pipeline the reel has left (removed, closed, reopened) speaks no more for it.
    const bool current = (open != openPipelines_.end() && open->second == pipeline) ||
                         (parked != parkedPipelines_.end() && parked->second == pipeline);
    if (!reel || !current) return;
    // Its pump has nothing more to do; the outputs already show gap frames in its place.
    pipeline->stopDecoding();
    ScrubDiagLog::notice("bobine HORS LIGNE | " + reelDescription(*reel) + " | " + reel->path +
                         " | " + loss.detail);
    const Reel lost = *reel;  // the listener may change the reels
    if (mediaLossListener_) mediaLossListener_(lost, loss);
}

}  // namespace qv
