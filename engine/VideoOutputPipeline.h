#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/FrameOverlay.h"
#include "engine/GlCompositor.h"
#include "engine/GlCompositorParams.h"
#include "engine/MediaLoss.h"
#include "engine/OutputID.h"
#include "engine/PixelBuffer.h"
#include "engine/PreviewFrameRelay.h"
#include "engine/TransportClock.h"
#include "engine/VideoInfo.h"
#include "engine/WaveformAdvanceStats.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/Result.h"

namespace qv {

class FrameDecoding;
class HostClock;
class RepeatingTimer;
class Scheduler;
class SerialQueue;
class SyncCoordinator;

// The codes of the pipeline's own errors (Error::code).
enum class PipelineErrorCode : int {
    // No GPU compositor could be made (no EGL display, or its shaders were refused).
    gpuUnavailable = 301,
    // create() was given no decoder.
    noDecoder = 302,
};

// The setting that keeps the preview composing its own frames while the card runs.
inline constexpr std::string_view kPreviewOwnCompositionWithCardKey =
    "previewOwnCompositionWithCard";

// Per preview output: keeps the output from stepping back to a card frame older than one it has
// already moved past. A fresh guard accepts anything.
struct ApercuSourceGuard {
    // The oldest publish time (host ns) of a card frame that may still be relayed.
    std::optional<uint64_t> seuil;
    // The output's last frame came from the relay.
    bool surRelais = false;

    // Refuses a frame published before `seuil` (changing nothing); otherwise moves `seuil` to
    // it and accepts, so the same card frame may be shown several times in a row.
    bool accepteDuRelais(uint64_t publishNs);
    // After an own composition that followed relayed frames, only card frames published later
    // than the last one relayed are accepted again.
    void noteCompositionPropre();
};

// A composed output frame and the media time of the video drawn in it.
struct ComposedFrame {
    PixelBuffer pb;
    double mediaTime = 0.0;
};

// One opened movie ready to be shown: its decoder, a transport clock in reel seconds, the sync
// coordinator that decodes around that clock, and a compositor (its own or a shared one), with
// everything a frame needs besides the video: drawing parameters, waveform and timecode sources,
// the waveform span and the reel's offset on the session timeline (session seconds = reel seconds
// + syncOffsetSeconds()).
//
// composeFrame() turns a host time into a finished frame for one output: the coordinator's frame
// due then (or, for up to 0.25 s, the last good one), under the overlay of the matching session
// time. render() fills a card buffer; previewFrame() answers a preview view, either with an own
// composition or by replaying the card's frames (the relay, off unless the setting says so).
//
// Thread: any, with locks inside. Settings are written from the owner's thread (the router's main
// thread); composeFrame(), render() and previewFrame() run on the card thread and the preview
// render threads at once. Each setting has a lock of its own, held only to copy or store; no two
// of the pipeline's locks are ever held together, and none while calling the coordinator, a
// provider or the compositor. Decoding control follows SyncCoordinator's rules.
class VideoOutputPipeline {
public:
    // How fresh the card's last publication must be for the card to count as live.
    static constexpr uint64_t kCardFreshNs = 100'000'000;
    // Between this and kCardFreshNs after the card's last frame, an attached card's preview
    // shows nothing rather than switch source.
    static constexpr uint64_t kCardStaleHoldNs = 2'000'000'000;
    // How far from the target the last good frame may still stand in for a missing one.
    static constexpr double kFallbackFrameSeconds = 0.25;
    static constexpr double kDefaultSpanSeconds = 5.0;
    static constexpr double kLookaheadSeconds = 1.5;
    static constexpr double kPastKeepSeconds = 1.5;
    static constexpr int kMaxDecodePerPump = 16;
    static constexpr const char* kPreviewQueueLabel = "com.quorvelleapp.preview";

    // What a pipeline is built with. Sizes, compositor and card limit are optional; see open().
    struct Setup {
        std::optional<int> outputWidth;
        std::optional<int> outputHeight;
        std::optional<int> cardMaxLongEdge;
        // A compositor to share (the router's card compositor); else the pipeline makes its own.
        std::shared_ptr<GlCompositor> compositor;
        GlCompositorParams params;
        OverlaySources sources;
        // The decode pump's and the preview pump's queues and the clock of "now"; the system's
        // when null. Must outlive the pipeline.
        Scheduler* scheduler = nullptr;
        // Whether the preview keeps composing its own frames while the card runs; the process's
        // choice (previewComposesOwnWithCard()) when absent.
        std::optional<bool> previewComposesOwnWithCard;
        // Set by whoever asked for the opening when it is no longer wanted: open() then gives up
        // (the movie's file reads are interrupted). Only open() reads it.
        std::shared_ptr<const std::atomic<bool>> cancelled;
    };

    // Opens the movie with DecoderFactory and builds the pipeline around it (create()), with
    // the file's identity taken before the opening for the pump to watch. The factory's error
    // comes back unchanged; PipelineErrorCode::gpuUnavailable when no compositor can be made.
    // Blocking: run it off the main thread.
    static Result<std::shared_ptr<VideoOutputPipeline>> open(
        const std::string& path, Setup setup,
        const EngineSettings& settings = EngineSettings::current());

    // Builds a pipeline around an opened decoder. Size: outputWidth/Height when given, else the
    // given compositor's render size, else the movie's natural size rounded (at least 2 each).
    // Compositor: the given one; else, with cardMaxLongEdge of at least 1, one sized by the card
    // composition plan of that size; else one of that size. A new clock stopped at 0, a new
    // coordinator (lookahead and past keep 1.5 s, ring derived, 16 frames per tick), span 5 s,
    // offsets 0. Decoding is not started.
    static Result<std::shared_ptr<VideoOutputPipeline>> create(
        std::shared_ptr<FrameDecoding> decoder, Setup setup);

    // Stops the preview pump; the coordinator stops its own pump.
    ~VideoOutputPipeline();
    VideoOutputPipeline(const VideoOutputPipeline&) = delete;
    VideoOutputPipeline& operator=(const VideoOutputPipeline&) = delete;

    // ---- Reading (immutable, or under the named part's own lock) ----

    const VideoInfo& videoInfo() const;
    TransportClock& transport() const { return *transport_; }
    int width() const { return width_; }
    int height() const { return height_; }
    PreviewFrameRelay& previewRelay() { return previewRelay_; }
    const std::shared_ptr<GlCompositor>& compositor() const { return compositor_; }
    // The decoder's first-frame probe (seek to 0, decode one frame). It moves the decoder:
    // call it before decoding starts.
    bool canDecodeFirstFrame();
    bool isPlaying() const;
    // Reel seconds at a host time.
    double mediaPosition(uint64_t hostNs) const;
    GlCompositorParams currentParams() const;
    double syncOffsetSeconds() const;
    double waveformSpan() const;
    double previewOffsetSeconds() const;
    // This pipeline's preview rule (the process's unless its Setup chose).
    bool composesOwnPreviewWithCard() const { return previewComposesOwn_; }

    // ---- Settings (each stored under its own lock) ----

    void setParams(const GlCompositorParams& params);
    void setWaveformSpan(double seconds);
    // The reel's start on the session timeline.
    void setSyncOffsetSeconds(double seconds);
    void setPreviewOffsetSeconds(double seconds);

    // ---- Decoding control (the coordinator's) ----

    void startDecoding(double pumpIntervalSeconds);
    void stopDecoding();
    // Stop, empty the ring, free the pool's idle buffers.
    void parkDecoding();
    // The same in two steps: stop now, give the memory back at releaseParkedMemory() (see
    // SyncCoordinator::parkHoldingMemory).
    void parkDecodingHoldingMemory();
    void releaseParkedMemory();
    // The number of frames in the coordinator's ring (diagnostics and tests).
    int bufferedFrameCount() const;
    // One decode tick (the pump's queue, or a test on virtual time).
    void pump(uint64_t hostNs);
    void setScrubbing(bool on);
    // Runs `ready` once, on the decode pump's queue, after the first tick whose ring holds the
    // frame shown at the clock's position, or whose decoder keeps failing. A watch that has not
    // run yet is replaced.
    void whenPlayheadFrameQueued(std::function<void()> ready);
    // The movie was lost while open (SyncCoordinator): no frame of it is composed any more.
    // Thread: any.
    bool mediaLost() const;
    // Runs once, on the decode pump's queue, when the movie is lost. Set it before decoding
    // starts.
    void setMediaLossHandler(std::function<void(const MediaLoss&)> handler);

    // ---- Transport ----

    // A session-time report: the clock gets ptSeconds - syncOffsetSeconds().
    void updateFromProTools(bool playing, double ptSeconds, double rate, uint64_t hostNs,
                            ExternalSeek seek);
    // Stops the clock at a reel position now (not an external seek; the rate is kept).
    void pause(double atMediaSeconds);
    // Plays at rate 1 from the current position when stopped, else stops there.
    void togglePlayPause();

    // ---- Frames ----

    // The frame for output `output` presented leadNs after hostNs (the coordinator adds
    // offsetSeconds x rate to its target), drawn with `compositor` (this pipeline's when null)
    // under the overlay of the target's session time. Without a frame due, the last good one
    // when its media time is within 0.25 s of the target. Nothing when there is no frame to draw,
    // the movie is lost or the compositor fails. Feeds the waveform-advance statistics.
    // With a preview view's `memo`, nothing when the view shows that picture already.
    std::optional<ComposedFrame> composeFrame(uint64_t hostNs, uint64_t leadNs,
                                              double offsetSeconds, OutputID output,
                                              GlCompositor* compositor, bool waitForGpu,
                                              CompositionMemo* memo = nullptr);

    // The card's frame due at hostNs + leadNs, with this pipeline's compositor, copied into the
    // caller's BGRA buffer (copyFrameToBuffer: rows when the sizes match, scaled otherwise).
    // Offered to the preview relay first. False when nothing was composed or the copy failed.
    bool render(uint8_t* into, int width, int height, int rowBytes, uint64_t hostNs,
                uint64_t leadNs, double offsetSeconds);

    // Publishes a composed card frame to the preview relay (on air at hostNs + leadNs,
    // published at hostNs) unless this pipeline's preview composes its own frames.
    void offerToPreviewRelay(const ComposedFrame& frame, uint64_t hostNs, uint64_t leadNs);

    // ---- Preview path ----

    // The frame for a preview view presenting at hostNs: a relayed card frame while the card
    // is live and relaying is on (never one older than the output has already moved past),
    // nothing while an attached card has been silent for less than 2 s, else an own
    // composition with `compositor` (this pipeline's when null) and the preview offset, without
    // waiting for the GPU. Empty when there is no frame, or when the view's `memo` says the view
    // shows that picture already.
    PixelBuffer previewFrame(uint64_t hostNs, OutputID output, GlCompositor* compositor,
                             bool cardAttached, CompositionMemo* memo = nullptr);
    // Drops relayed frames due after hostNs (the transport stopped).
    void discardQueuedPreviewOutput(uint64_t afterHostNs);
    // The relay's newest frame.
    PixelBuffer latestPreviewFrame() const;
    // A timer at `fps` that composes into the relay while the card is silent (over 100 ms).
    // Nothing when a pump runs or fps is not a positive finite number.
    void startPreviewPump(double fps);
    void stopPreviewPump();

    // The process's preview rule: the `previewOwnCompositionWithCard` setting when present, else
    // true. Read once, and its choice logged, on first use.
    static bool previewComposesOwnWithCard();
    // The same rule over given settings (no log line).
    static bool previewComposesOwnWithCardFrom(const EngineSettings& settings);

private:
    struct Parts;
    VideoOutputPipeline(Parts parts, Setup setup);

    // Preview-path helpers (VideoOutputPipeline+Preview.cpp).
    bool relaisAcceptable(uint64_t publishNs, OutputID output);
    void noterCompositionPropre(OutputID output);
    void noterSourceApercu(OutputID output, bool relais, double media, bool servi);
    void previewPumpTick();

    static constexpr std::size_t index(OutputID output) { return static_cast<std::size_t>(output); }

    // Immutable after construction.
    const std::shared_ptr<FrameDecoding> decoder_;
    const std::shared_ptr<TransportClock> transport_;
    const std::unique_ptr<SyncCoordinator> coordinator_;
    const std::shared_ptr<GlCompositor> compositor_;
    const int width_;
    const int height_;
    const OverlaySources sources_;
    const GlCompositor::ColourConversion colour_;
    const bool previewComposesOwn_;
    Scheduler& scheduler_;
    const HostClock& hostClock_;

    mutable std::mutex paramsMutex_;
    GlCompositorParams params_;  // guarded by paramsMutex_

    mutable std::mutex previewOffsetMutex_;
    double previewOffsetSeconds_ = 0.0;  // guarded by previewOffsetMutex_

    std::mutex videoFrameMutex_;
    // guarded by videoFrameMutex_: the last frame the coordinator gave, for any output.
    PixelBuffer lastVideoFrame_;
    double lastVideoFrameMedia_ = -std::numeric_limits<double>::max();

    PreviewFrameRelay previewRelay_;  // its own lock

    mutable std::mutex spanMutex_;
    double spanSeconds_ = kDefaultSpanSeconds;  // guarded by spanMutex_

    mutable std::mutex syncOffsetMutex_;
    double syncOffsetSeconds_ = 0.0;  // guarded by syncOffsetMutex_

    WaveformAdvanceStats waveAdvance_;  // its own lock

    std::mutex apercuSourceMutex_;
    std::array<ApercuSourceGuard, 3> apercuGardes_;  // guarded by apercuSourceMutex_

    struct SourceCounts {
        int relais = 0;
        int propre = 0;
    };
    std::mutex sondeSourceMutex_;
    // guarded by sondeSourceMutex_: per output, the source last served (true: relay), the media
    // time last served and the frames served from each source.
    std::array<std::optional<bool>, 3> sondeDerniereSource_;
    std::array<std::optional<double>, 3> sondeDerniereMedia_;
    std::array<SourceCounts, 3> sondeCompte_{};

    // Guarded by previewPumpMutex_ (start and stop come from the owner's thread). Declared last,
    // destroyed first; the destructor cancels the timer before anything else goes.
    std::mutex previewPumpMutex_;
    std::unique_ptr<SerialQueue> previewQueue_;  // made on the first start
    std::unique_ptr<RepeatingTimer> previewTimer_;
};

}  // namespace qv
