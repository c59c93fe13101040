#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/GlCompositorParams.h"
#include "engine/MediaLoss.h"
#include "engine/OutputID.h"
#include "engine/PixelBuffer.h"
#include "engine/Reel.h"
#include "engine/TransportClock.h"
#include "engine/Uuid.h"
#include "engine/base/Result.h"

namespace qv {

class CompositionMemo;
class VideoOutputPipeline;

// The codes of the router's errors (Error::code). They carry no message: callers word their own.
enum class RouterError : int {
    overlap = 401,
    // Part of the type for callers; no operation of the router returns it (a router without a
    // card compositor is not made at all).
    glUnavailable = 402,
    // A start that is not a finite number, or a duration that is not finite or is negative.
    invalidPlacement = 403,
};

Error routerError(RouterError code);
bool isRouterError(const Error& error, RouterError code);

// What the rest of the application asks of the reel router: the model, the plug-in link, the
// MIDI following, the card manager and the preview views. ReelRouter implements it; tests use
// a recording fake. Host times are monotonic nanoseconds.
// Thread: main, except where an operation says otherwise.
class ReelRouterPort {
public:
    virtual ~ReelRouterPort() = default;

    // The reels on the timeline, in timeline order.
    virtual std::vector<Reel> reels() const = 0;
    virtual void removeReel(const Uuid& id) = 0;

    using PipelineResult = Result<std::shared_ptr<VideoOutputPipeline>>;
    // Opens a movie as a pipeline of this router (its card compositor, drawing parameters and
    // overlay sources) without placing it; `done` runs once on the main thread with the pipeline
    // (decoding not started) or the opening's error.
    virtual void openForProbe(const std::string& path,
                              std::function<void(PipelineResult)> done) = 0;
    // Places an opened pipeline as a new reel from `startSeconds` and starts its decoding. A span
    // that would overlap a placed reel (reels that only touch do not) gives RouterError::overlap
    // with the pipeline's decoding stopped and the timeline unchanged.
    virtual Result<Reel> commitReel(std::shared_ptr<VideoOutputPipeline> pipeline,
                                    const std::string& path, const std::string& name,
                                    double startSeconds) = 0;
    // Moves a placed reel to a new start. An id that names no reel: nothing happens. A span that
    // would overlap another placed reel (its own old span does not count) gives
    // RouterError::overlap, a start that is not finite RouterError::invalidPlacement; the
    // timeline is unchanged then.
    virtual Result<void> repositionReel(const Uuid& id, double newStartSeconds) = 0;
    // Told, on the main thread and once per pipeline, of a placed reel whose movie was lost
    // while open (its file changed or went, or its frames no longer decode): from then on the
    // outputs show gap frames where the reel is, never its last picture; the reel stays placed
    // until someone takes it off.
    virtual void setMediaLossListener(
        std::function<void(const Reel& reel, const MediaLoss& loss)> listener) = 0;

    // A transport report from the DAW. Ignored while the transport is held. Thread: main.
    virtual void updateFromProTools(bool playing, double ptSeconds, double rate, uint64_t hostNs,
                                    ExternalSeek seek) = 0;
    // The session clock's position at a host time. Thread: any.
    virtual double currentPTPosition(uint64_t hostNs) = 0;
    // Whether the transport plays. Thread: any.
    virtual bool isPlaying() const = 0;
    // Stops the session clock at a position; the transport hold does not block it.
    virtual void pause(double atMediaSeconds, ExternalSeek seek) = 0;
    // Plays at rate 1 from the shown position, or stops there (the space bar's local transport).
    virtual void togglePlayPause() = 0;
    // Every output pipeline enters (true) or leaves (false) its scrub regime: the reel track
    // turns it on when a scrub gesture starts and off when it ends.
    virtual void setScrubbing(bool scrubbing) = 0;
    // The active reel drops the preview frames due after that host time.
    virtual void discardQueuedPreviewOutput(uint64_t afterHostNs) = 0;
    // The frame-rate hold: while set, transport reports are ignored.
    virtual void setTransportHeld(bool held) = 0;

    virtual void setParams(const GlCompositorParams& params) = 0;
    // Seconds of waveform the overlay spans (past plus lookahead); the same value again changes
    // nothing.
    virtual void setWaveformSpan(double seconds) = 0;
    virtual void setPreviewOutputOffsetMs(double ms) = 0;

    // The composed preview frame for a presentation time, or an empty buffer: nothing to show,
    // or, with the view's `memo`, nothing the view does not show already.
    // Thread: the preview views' render threads, possibly both at once.
    virtual PixelBuffer previewFrame(uint64_t hostNs, OutputID output,
                                     CompositionMemo* memo = nullptr) = 0;
    // Drawable size of a preview view ("console" or "popout").
    virtual void setPreviewTargetSize(const std::string& label, int64_t width, int64_t height) = 0;
    virtual void clearPreviewTargetSize(const std::string& label) = 0;

    // Composes the card's frame due at hostNs + leadNs into 8-bit BGRA bytes; false when no
    // whole frame was written. Thread: the card's callback thread.
    virtual bool render(uint8_t* into, int width, int height, int rowBytes, uint64_t hostNs,
                        uint64_t leadNs, double offsetSeconds) = 0;
    // Whether the card output runs (true after a start, false at every stop).
    virtual void setCardOutputActive(bool active) = 0;
};

}  // namespace qv
