#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/PixelBuffer.h"
#include "engine/base/HostClock.h"
#include "engine/preview/PreviewGeometry.h"
#include "engine/preview/PreviewPacer.h"
#include "engine/preview/VsyncSource.h"

namespace qv {

class MainExecutor;
class Scheduler;
class SerialQueue;

// Where a preview view's frames come from, set once by its owner.
struct PreviewFrameSource {
    // The composed frame for a presentation time (monotonic ns), or an empty buffer. Called on the
    // view's render queue (the main thread when rendering off it is switched off), never on the
    // GUI or scene-graph thread; it may compose.
    std::function<PixelBuffer(uint64_t hostNs)> provider;
    // Main thread: the drawable's size in whole pixels; never the same size twice in a row.
    std::function<void(int64_t width, int64_t height)> onDrawableSize;
    // Main thread: the view left its window.
    std::function<void()> onDrawableGone;
};

// One afterNextDrawShown() call that waits.
struct ShownWaiter {
    std::function<void()> shown;
    uint64_t drawId = 0;
    bool taken = false;
};

// The on-screen side of a preview view (the Qt Quick item), as the render loop needs it.
class PreviewSurface {
public:
    virtual ~PreviewSurface() = default;

    // Render thread: whether a frame can be shown now (the item is in a window with a scene
    // graph). A draw without it is skipped and counts nothing.
    virtual bool acquireDrawable() = 0;
    // Render thread: hands over the frame of draw drawId (empty: clear only). True when the
    // surface will take it; it then calls PreviewRenderLoop::frameTaken(drawId) once the scene
    // graph has taken it (or it was dropped), from any thread but never from inside present().
    virtual bool present(const PixelBuffer& frame, uint64_t drawId) = 0;

    // Main thread: the item has a window that is shown, not minimised and exposed.
    virtual bool isWindowVisible() const = 0;
    // Main thread: the number of the window's screen (1 + its index), 0 for none.
    virtual uint32_t windowDisplay() const = 0;
    // Main thread: the item's and the window content's rectangles in window coordinates, for the
    // centring line; nothing without a window.
    struct Centring {
        PreviewRect view;
        PreviewRect zone;
    };
    virtual std::optional<Centring> centring() const = 0;
};

// The paced draw loop of one preview view, everything but the picture itself: a vsync source
// paces it (one refresh in N, PreviewPacer), each selected refresh queues one draw on the view's
// render queue, the draw asks the frame provider for the frame at the target time, keeps the last
// frame when the provider gives none and hands the frame to the surface only when it differs
// from the one handed over last (a held or repeated picture draws nothing). A draw stays pending
// until the surface has taken its frame, so a slow provider or upload drops refreshes instead of
// queueing them. It reports the drawable size to the owner and runs the source only while the
// window is visible.
//
// Thread: main (the MainExecutor) for everything but what says otherwise. Tasks on the main
// thread hold the loop weakly; the render queue and the source are stopped and drained before
// the loop goes (shutdown()), so the loop must be made with std::make_shared and shut down on
// the main thread before its owner lets it go. Locks: the render lock (a whole draw, a size
// report), then the pacer's; the pacer's pending lock is never taken under the render lock.
class PreviewRenderLoop : public std::enable_shared_from_this<PreviewRenderLoop> {
public:
    static constexpr const char* kRenderQueueLabel = "com.quorvelleapp.QuorvellePro.preview.render";

    using SourceFactory = std::function<std::unique_ptr<VsyncSource>()>;

    PreviewRenderLoop(std::string label, PreviewSurface& surface, SourceFactory sourceFactory,
                      MainExecutor& main, Scheduler& scheduler,
                      PreviewPacingSettings settings = PreviewPacingSettings::process());
    ~PreviewRenderLoop();

    const std::string& label() const { return pacer_.label(); }
    PreviewPacer& pacer() { return pacer_; }

    // The first source is kept; later ones are ignored.
    void setFrameSource(PreviewFrameSource source);

    // The item's drawable size changed (item size × device pixel ratio).
    void drawableSizeChanged(double width, double height);
    // The item entered a window (true) or left it (false).
    void windowChanged(bool hasWindow);
    // Starts or stops the source after a change of visibility.
    void updateRenderState();
    // The window moved to another screen.
    void retargetToCurrentScreen();
    // Stops the source and drains the render queue; nothing runs on the render queue afterwards.
    void shutdown();

    bool isSourceRunning() const { return source_ != nullptr; }

    // Any thread: the surface took (or dropped) the frame of draw drawId.
    void frameTaken(uint64_t drawId);
    // Any thread: a picture that showed a handed-over frame reached the screen at presentedNs.
    void notePresented(uint64_t presentedNs);

    // Runs `shown` on the main thread once the view shows what a draw begun after this call
    // gave: its frame has reached the screen, or it had nothing new to hand over (or nothing to
    // draw on). Posted at once when the source is not running; the waiters of a source that
    // stops (or a loop shut down) are run then. Lets the owner put heavy main-thread work after
    // a picture that must reach the screen first.
    void afterNextDrawShown(std::function<void()> shown);

private:
    void onVsync(uint64_t outputNs);                                      // source thread
    void runDraw(uint64_t queuedNs, uint64_t targetNs, uint64_t drawId);  // render queue
    bool draw(uint64_t targetNs, uint64_t drawId);  // render queue, under renderLock_
    void reportDrawableSizeLocked(double width, double height);
    void logCentring();                      // main thread
    void desyncCheck(uint32_t linkDisplay);  // main thread
    void startSource();
    void stopSource();
    // Posts the waiters that `done` picks (all when it is empty) and forgets them.
    void releaseShownWaiters(const std::function<bool(const ShownWaiter&)>& done);

    PreviewSurface& surface_;
    const SourceFactory sourceFactory_;
    MainExecutor& main_;
    const HostClock& clock_;
    PreviewPacer pacer_;
    std::unique_ptr<SerialQueue> renderQueue_;

    // main thread only
    std::unique_ptr<VsyncSource> source_;
    bool frameSourceSet_ = false;
    std::function<void(int64_t, int64_t)> onDrawableSize_;
    std::function<void()> onDrawableGone_;

    // The link's display for the summary line, 0 without a running source.
    std::atomic<uint32_t> linkDisplay_{0};
    std::atomic<bool> presentAtTimeNoted_{false};

    std::mutex renderLock_;
    // guarded by renderLock_
    std::function<PixelBuffer(uint64_t)> provider_;
    double drawableWidth_ = 0;
    double drawableHeight_ = 0;
    double lastReportedWidth_ = 0;
    double lastReportedHeight_ = 0;
    PixelBuffer lastPixelBuffer_;
    // Whether the surface took a hand-over since the loop was made or the window last changed.
    bool shownOnce_ = false;
    uint64_t lastDrawWallNs_ = 0;

    std::mutex shownLock_;
    // guarded by shownLock_: afterNextDrawShown's waiters, each with the draw that answers for
    // it once one has begun (0 before) and whether the scene graph has taken that draw's frame.
    std::vector<ShownWaiter> shownWaiters_;
};

}  // namespace qv
