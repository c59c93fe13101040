/*
 * Turns vsync ticks into draws: onVsync() asks the pacer whether a refresh fires and queues
 * runDraw(), and draw() fetches a frame, compares it with the last one and hands it to the
 * surface. frameTaken() and notePresented() come back later to complete that draw and release the
 * callers waiting for it. updateRenderState() is the switch: the source exists only between a
 * successful start and the next stop. Picture and size state is shared under renderLock_, waiters
 * under shownLock_, and size reports and released waiters are posted to the main executor instead
 * of being called in place.
 */
#include "engine/preview/PreviewRenderLoop.h"

#include <cmath>
#include <cstring>

#include "engine/base/DiagnosticLogs.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/NumberText.h"
#include "engine/base/Scheduler.h"

namespace qv {
namespace {

// draw() tests this limit with > and the provider's with >=, so a gap of exactly 25 ms passes, and
// so does a provider time of exactly 8 ms.
constexpr uint64_t kOutlierSinceLastDrawNs = 25'000'000;
constexpr uint64_t kOutlierProviderNs = 8'000'001;

uint64_t nowOf(const HostClock& clock) { return uint64_t(clock.nowNs()); }

// Whether two frames hold the same picture: the same buffer, or equal sizes and pixels (the
// provider composes a new buffer each time, a stopped transport the same picture).
bool samePixels(const PixelBuffer& a, const PixelBuffer& b) {
    if (a == b) return true;
    if (!a || !b || a.width() != b.width() || a.height() != b.height()) return false;
    // Four bytes per pixel. Going through row(y) keeps any padding between rows out of the
    // comparison.
    const size_t rowBytes = size_t(a.width()) * 4;
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.row(y), b.row(y), rowBytes) != 0) return false;
    }
    return true;
}

}  // namespace

PreviewRenderLoop::PreviewRenderLoop(std::string label, PreviewSurface& surface,
                                     SourceFactory sourceFactory, MainExecutor& main,
                                     Scheduler& scheduler, PreviewPacingSettings settings)
    : surface_(surface),
      sourceFactory_(std::move(sourceFactory)),
      main_(main),
      clock_(scheduler.clock()),
      pacer_(std::move(label), settings),
      renderQueue_(scheduler.makeQueue(kRenderQueueLabel)) {}

// Harmless after an explicit shutdown(): without a source, stopSource() returns at once.
PreviewRenderLoop::~PreviewRenderLoop() { shutdown(); }

void PreviewRenderLoop::setFrameSource(PreviewFrameSource source) {
    if (frameSourceSet_) return;
    frameSourceSet_ = true;
    onDrawableSize_ = std::move(source.onDrawableSize);
    onDrawableGone_ = std::move(source.onDrawableGone);
    // Only the provider needs the lock, since draws read it on the render queue; the two owner
    // callbacks stay on the main thread.
    std::lock_guard render(renderLock_);
    provider_ = std::move(source.provider);
}

// ---------------------------------------------------------------------------------------------
// Drawable size and window

void PreviewRenderLoop::drawableSizeChanged(double width, double height) {
    std::lock_guard render(renderLock_);
    drawableWidth_ = width;
    drawableHeight_ = height;
    reportDrawableSizeLocked(width, height);
}

// The caller holds renderLock_. Each draw calls this too, so after windowChanged(false) has zeroed
// the last report, the next draw reports an unchanged size again.
void PreviewRenderLoop::reportDrawableSizeLocked(double width, double height) {
    // Written as a negated test so that NaN is rejected along with zero and negative sizes.
    if (!(width > 0) || !(height > 0)) return;
    if (width == lastReportedWidth_ && height == lastReportedHeight_) return;
    lastReportedWidth_ = width;
    lastReportedHeight_ = height;
    const auto w = int64_t(std::round(width));
    const auto h = int64_t(std::round(height));
    std::weak_ptr<PreviewRenderLoop> weak = weak_from_this();
    main_.post([weak] {
        if (auto self = weak.lock()) self->logCentring();
    });
    // Posted because the render lock is held here and onDrawableSize_ belongs to the main thread.
    main_.post([weak, w, h] {
        auto self = weak.lock();
        if (self && self->onDrawableSize_) self->onDrawableSize_(w, h);
    });
}

void PreviewRenderLoop::logCentring() {
    if (!SyncDiagnosticLog::isEnabled()) return;
    const auto geometry = surface_.centring();
    if (!geometry) return;
    const PreviewRect& v = geometry->view;
    const PreviewRect& z = geometry->zone;
    // A view at x 110, 300 wide, in a zone at x 100, 320 wide, has 10 on the left and 420 - 410 =
    // 10 on the right, so it counts as centred.
    const double left = v.x - z.x;
    const double right = (z.x + z.width) - (v.x + v.width);
    SyncDiagnosticLog::log("CENTRAGE[" + label() + "] vue=" + fixedText(v.width, 0) + "×" +
                           fixedText(v.height, 0) + " | zone=" + fixedText(z.width, 0) + "×" +
                           fixedText(z.height, 0) + " | gauche=" + fixedText(left, 0) +
                           " droite=" + fixedText(right, 0) + " | " +
                           (std::fabs(left - right) < 1 ? "centré" : "⚠️ DÉCENTRÉ"));
}

void PreviewRenderLoop::windowChanged(bool hasWindow) {
    {
        // Another window's scene graph has none of this view's pictures yet.
        std::lock_guard render(renderLock_);
        shownOnce_ = false;
        if (!hasWindow) {
            lastReportedWidth_ = 0;
            lastReportedHeight_ = 0;
        }
    }
    // Called once the lock is released: the mutex is not recursive, so an owner calling
    // drawableSizeChanged() from here would otherwise deadlock.
    if (!hasWindow && onDrawableGone_) onDrawableGone_();
    updateRenderState();
    std::weak_ptr<PreviewRenderLoop> weak = weak_from_this();
    // Checks again from the main queue, for a visibility that settles only after this call; it
    // does nothing when the source already matches.
    main_.post([weak] {
        if (auto self = weak.lock()) self->updateRenderState();
    });
}

// ---------------------------------------------------------------------------------------------
// Render state and the source

void PreviewRenderLoop::updateRenderState() {
    const bool visible = surface_.isWindowVisible();
    const bool running = source_ != nullptr;
    if (visible == running) return;
    auto state = [](bool on) { return on ? "actif" : "arrêté"; };
    SyncDiagnosticLog::log("PreviewMTKView[" + label() +
                           "] updateRenderState | isWindowVisible=" + (visible ? "true" : "false") +
                           " | displayLink " + state(running) + " -> " + state(visible));
    if (visible) {
        // A failed start leaves source_ null, so the next call made while the window is visible
        // tries again.
        startSource();
    } else {
        stopSource();
    }
}

void PreviewRenderLoop::startSource() {
    if (source_) return;
    std::unique_ptr<VsyncSource> source = sourceFactory_ ? sourceFactory_() : nullptr;
    if (source) {
        // Set before start() so that the first ticks already follow the window's screen; with 0
        // the source keeps the display it was made with.
        if (const uint32_t display = surface_.windowDisplay(); display != 0) {
            source->setDisplay(display);
        }
        // The source is stopped before the loop goes (shutdown), so the raw pointer is safe.
        if (!source->start([this](uint64_t outputNs) { onVsync(outputNs); })) source.reset();
    }
    if (!source) {
        SyncDiagnosticLog::log("PreviewMTKView[" + label() +
                               "] CVDisplayLink indisponible — repli sur la prédiction de phase");
        return;
    }
    linkDisplay_.store(source->currentDisplay());
    {
        // A window shown again may have dropped its scene graph's textures meanwhile.
        std::lock_guard render(renderLock_);
        shownOnce_ = false;
    }
    source_ = std::move(source);
}

// Must not be called with renderLock_ held: the drain below waits for draws that need that lock.
void PreviewRenderLoop::stopSource() {
    if (!source_) return;
    // Stopping comes first so that no tick can queue another draw behind the drain, and the
    // pacer's pending draw is cleared only after that.
    source_->stop();
    // No draw of the stopped source may still run when this returns.
    if (pacer_.settings().renderOffMainThread) renderQueue_->sync([] {});
    pacer_.clearPending();
    linkDisplay_.store(0);
    source_.reset();
    // Nothing draws until the window is shown again: nobody waits for it.
    releaseShownWaiters({});
}

void PreviewRenderLoop::afterNextDrawShown(std::function<void()> shown) {
    // Both this test and stopSource() run on the main thread, so no waiter can slip in after a
    // stop has released the others.
    if (!source_) {
        main_.post(std::move(shown));
        return;
    }
    std::lock_guard lock(shownLock_);
    shownWaiters_.push_back(ShownWaiter{std::move(shown)});
}

void PreviewRenderLoop::releaseShownWaiters(const std::function<bool(const ShownWaiter&)>& done) {
    // Callbacks are moved out under the lock and posted after it, so an executor that ran one at
    // once could still let it call afterNextDrawShown().
    std::vector<std::function<void()>> released;
    {
        std::lock_guard lock(shownLock_);
        std::erase_if(shownWaiters_, [&](ShownWaiter& waiter) {
            if (done && !done(waiter)) return false;
            released.push_back(std::move(waiter.shown));
            return true;
        });
    }
    for (std::function<void()>& shown : released) main_.post(std::move(shown));
}

void PreviewRenderLoop::shutdown() { stopSource(); }

void PreviewRenderLoop::retargetToCurrentScreen() {
    if (!source_) return;
    const uint32_t display = surface_.windowDisplay();
    if (display == 0) return;
    source_->setDisplay(display);
    // Read back from the source, so the value is the display it really follows and not merely the
    // one asked for.
    linkDisplay_.store(source_->currentDisplay());
    pacer_.retarget();
}

void PreviewRenderLoop::desyncCheck(uint32_t linkDisplay) {
    const uint32_t window = surface_.windowDisplay();
    pacer_.setLastSeenWindowDisplay(window);
    // Zero means no running source or no screen. Only two known and different numbers, such as 1
    // and 2, cause a retarget.
    if (linkDisplay != 0 && window != 0 && linkDisplay != window) {
        SyncDiagnosticLog::log("PreviewMTKView[" + label() +
                               "] ⚠️ DESYNC ECRAN : lien=" + std::to_string(linkDisplay) +
                               " fenetre=" + std::to_string(window) + " — recalage");
        retargetToCurrentScreen();
    }
}

// ---------------------------------------------------------------------------------------------
// Paced draws

void PreviewRenderLoop::onVsync(uint64_t outputNs) {
    const PreviewPacer::Step step = pacer_.vsync(outputNs);
    if (!step.fire) return;
    // Taken before queueing, so that runDraw() can tell the pacer how long the draw waited for its
    // thread.
    const uint64_t queued = nowOf(clock_);
    if (pacer_.settings().renderOffMainThread) {
        // Drained by stopSource() before the loop can go.
        renderQueue_->async([this, queued, step] { runDraw(queued, step.targetNs, step.drawId); });
    } else {
        std::weak_ptr<PreviewRenderLoop> weak = weak_from_this();
        main_.post([weak, queued, step] {
            if (auto self = weak.lock()) self->runDraw(queued, step.targetNs, step.drawId);
        });
    }
}

void PreviewRenderLoop::runDraw(uint64_t queuedNs, uint64_t targetNs, uint64_t drawId) {
    const uint64_t start = nowOf(clock_);
    // The values are unsigned: without the test, a start before queuedNs would wrap to a huge
    // delay.
    pacer_.noteDispatch(start >= queuedNs ? start - queuedNs : 0);
    {
        // This draw answers for the waiters that came before it began.
        std::lock_guard lock(shownLock_);
        for (ShownWaiter& waiter : shownWaiters_) {
            // A waiter keeps the first draw it is given: once draw 7 has claimed it, draw 8 leaves
            // it alone. This relies on draw ids never being 0.
            if (waiter.drawId == 0) waiter.drawId = drawId;
        }
    }
    bool handedOver;
    {
        std::lock_guard render(renderLock_);
        handedOver = draw(targetNs, drawId);
    }
    // Runs after renderLock_ is released, because the pacer's pending lock must not be taken under
    // it.
    pacer_.drawFinished(drawId, handedOver);
    // Nothing handed over: the screen shows already what this draw gave.
    if (!handedOver) {
        releaseShownWaiters(
            [drawId](const ShownWaiter& waiter) { return waiter.drawId == drawId; });
    }
}

void PreviewRenderLoop::frameTaken(uint64_t drawId) {
    pacer_.frameTaken(drawId);
    std::lock_guard lock(shownLock_);
    for (ShownWaiter& waiter : shownWaiters_) {
        // Only marks the waiter; notePresented() releases it. A picture presented before the frame
        // was taken therefore does not count.
        if (waiter.drawId == drawId) waiter.taken = true;
    }
}

void PreviewRenderLoop::notePresented(uint64_t presentedNs) {
    pacer_.notePresentedHandler(presentedNs);
    // The picture that reached the screen shows the frames taken so far.
    releaseShownWaiters([](const ShownWaiter& waiter) { return waiter.taken; });
}

bool PreviewRenderLoop::draw(uint64_t presentationTargetNs, uint64_t drawId) {
    reportDrawableSizeLocked(drawableWidth_, drawableHeight_);
    const uint64_t start = nowOf(clock_);
    // Returning false ends the pending draw and releases its waiters in runDraw(), and leaves
    // lastDrawWallNs_ untouched.
    if (!surface_.acquireDrawable()) return false;
    const uint64_t acquired = nowOf(clock_);
    pacer_.noteDrawableAcquired(acquired - start);

    // The first draw has no predecessor, so its gap is 0 and cannot be logged as an outlier.
    const uint64_t sinceLastDraw = lastDrawWallNs_ == 0 ? 0 : acquired - lastDrawWallNs_;
    lastDrawWallNs_ = acquired;
    const uint64_t target =
        presentationTargetNs != 0 ? presentationTargetNs : pacer_.predictedPresentationNs(acquired);

    // The picture for when it will be on screen, which is later than the target by what this
    // platform takes to show a picture handed over.
    const uint64_t shownAt = target + pacer_.screenLatencyNs();
    PixelBuffer fresh = provider_ ? provider_(shownAt) : PixelBuffer();
    const uint64_t providerDone = nowOf(clock_);
    const bool providerWasNil = !fresh;
    // What the view shows already is not handed over again: nothing new, nothing drawn.
    const bool changed = !shownOnce_ || (fresh && !samePixels(fresh, lastPixelBuffer_));
    if (fresh) lastPixelBuffer_ = std::move(fresh);

    const uint64_t providerNs = providerDone - acquired;
    if (sinceLastDraw > kOutlierSinceLastDrawNs || providerNs >= kOutlierProviderNs) {
        SyncDiagnosticLog::log("PreviewMTKView[" + label() + "] draw OUTLIER | sinceLastDrawMs=" +
                               numberText(double(sinceLastDraw) / 1e6) +
                               " | providerMs=" + numberText(double(providerNs) / 1e6) +
                               " | providerWasNil=" + (providerWasNil ? "true" : "false"));
    }
    pacer_.noteDrawn(providerNs);

    // Qt Quick has no presentation at a given time: such frames are shown as soon as possible.
    if (pacer_.settings().presentAtTargetTime && presentationTargetNs != 0 &&
        !presentAtTimeNoted_.exchange(true)) {
        SyncDiagnosticLog::log("PreviewMTKView[" + label() +
                               "] présentation à l'heure cible indisponible — images présentées "
                               "au plus tôt");
    }
    // Noted before the hand-over: the surface may take the frame before present() returns.
    if (changed) pacer_.noteHandedOver(drawId, target);
    const bool handedOver = changed && surface_.present(lastPixelBuffer_, drawId);
    if (handedOver) shownOnce_ = true;

    const uint64_t end = nowOf(clock_);
    // Covers the provider and the hand-over but not the wait for the drawable, which was noted
    // separately.
    pacer_.noteDrawTime(end - acquired);
    if (pacer_.flushCadenceStatsIfDue(end, linkDisplay_.load())) {
        const uint32_t linkDisplay = linkDisplay_.load();
        std::weak_ptr<PreviewRenderLoop> weak = weak_from_this();
        // The window's screen may be read only on the main thread, so the comparison is posted
        // with the display number seen here.
        main_.post([weak, linkDisplay] {
            if (auto self = weak.lock()) self->desyncCheck(linkDisplay);
        });
    }
    return handedOver;
}

}  // namespace qv
