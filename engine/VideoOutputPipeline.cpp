/*
 * Joins one movie's decoder, transport clock, frame coordinator and GPU compositor into a source
 * of composed pictures. The factories build these parts first and return an error before any
 * pipeline exists. Transport calls then move the clock, pumping lets the coordinator queue decoded
 * frames, and each composition asks the coordinator for the frame due at a host time and draws it
 * with the current settings. The card's render adds a copy into the caller's memory and, in relay
 * mode, an offer to the preview. Each setting has its own mutex, so it can be changed while
 * another thread composes.
 */
#include "engine/VideoOutputPipeline.h"

#include <algorithm>
#include <cmath>

#include "engine/CardCompositionPlan.h"
#include "engine/CardFrameCopy.h"
#include "engine/DecoderFactory.h"
#include "engine/FrameDecoding.h"
#include "engine/MovieFileWatch.h"
#include "engine/SyncCoordinator.h"
#include "engine/base/FrameTrace.h"
#include "engine/base/Scheduler.h"

namespace qv {
namespace {

constexpr std::string_view kDciTransfer = "smpte428";

// A natural dimension rounded half away from zero, at least 2 (and within what a buffer holds).
int roundedOutputDimension(double natural) {
    // NaN and infinity become 2, and the cap comes before the conversion so that a huge value fits
    // an int. For example 1919.5 gives 1920 and 0 gives 2.
    if (!std::isfinite(natural)) return 2;
    const double capped = std::min(natural, double(PixelBuffer::kMaxDimension));
    return std::max(2, int(std::lround(capped)));
}

}  // namespace

// Carries the finished parts from create() to the constructor, which therefore has no failure of
// its own to report.
struct VideoOutputPipeline::Parts {
    std::shared_ptr<FrameDecoding> decoder;
    std::shared_ptr<TransportClock> transport;
    std::unique_ptr<SyncCoordinator> coordinator;
    std::shared_ptr<GlCompositor> compositor;
    int width = 0;
    int height = 0;
};

// ---- Construction ----

Result<std::shared_ptr<VideoOutputPipeline>> VideoOutputPipeline::open(
    const std::string& path, Setup setup, const EngineSettings& settings) {
    // Taken first: a file that changes while it opens is then seen as changed, never the
    // other way round.
    std::optional<MovieFileWatch> watch = MovieFileWatch::of(path);
    Result<std::shared_ptr<FrameDecoding>> decoder =
        DecoderFactory::open(path, settings, setup.cancelled);
    if (!decoder) return decoder.error();
    Result<std::shared_ptr<VideoOutputPipeline>> pipeline =
        create(std::move(decoder).value(), std::move(setup));
    // The watch is attached only once the pipeline exists. When none could be made, the movie
    // still opens but is not watched.
    if (pipeline && watch) pipeline.value()->coordinator_->watchFile(std::move(*watch));
    return pipeline;
}

Result<std::shared_ptr<VideoOutputPipeline>> VideoOutputPipeline::create(
    std::shared_ptr<FrameDecoding> decoder, Setup setup) {
    if (!decoder) return Error{int(PipelineErrorCode::noDecoder), "No decoder for the movie."};
    Parts parts;
    const Size natural = decoder->naturalSize();
    // An explicit size wins, then the given compositor's, then the movie's natural size. Width and
    // height are settled separately, so a caller that sets only one gets the other from the next
    // source.
    parts.width = setup.outputWidth ? *setup.outputWidth
                  : setup.compositor ? setup.compositor->width()
                                     : roundedOutputDimension(natural.width);
    parts.height = setup.outputHeight ? *setup.outputHeight
                   : setup.compositor ? setup.compositor->height()
                                      : roundedOutputDimension(natural.height);

    Scheduler& scheduler = setup.scheduler ? *setup.scheduler : Scheduler::system();
    parts.transport = std::make_shared<TransportClock>();
    // The coordinator gets its own shared references to the decoder and the clock: transport
    // updates made through the pipeline reach it by that same clock object.
    parts.coordinator =
        std::make_unique<SyncCoordinator>(decoder, parts.transport, kLookaheadSeconds,
                                          kPastKeepSeconds, std::nullopt, kMaxDecodePerPump,
                                          scheduler);

    parts.compositor = setup.compositor;
    if (!parts.compositor) {
        // With a usable edge limit the plan may render at one size and output at another; without
        // it, or below 1, both are the movie's output size. A compositor given by the caller skips
        // all this, and the limit is then ignored.
        if (setup.cardMaxLongEdge && *setup.cardMaxLongEdge >= 1) {
            const CardCompositionPlan plan =
                cardCompositionPlan(parts.width, parts.height, *setup.cardMaxLongEdge);
            parts.compositor = GlCompositor::create(plan.renderWidth, plan.renderHeight,
                                                    plan.outputWidth, plan.outputHeight,
                                                    GlGroup::Queue, scheduler.clock());
        } else {
            parts.compositor = GlCompositor::create(parts.width, parts.height, std::nullopt,
                                                    std::nullopt, GlGroup::Queue,
                                                    scheduler.clock());
        }
    }
    if (!parts.compositor) {
        return Error{int(PipelineErrorCode::gpuUnavailable),
                     "No GPU compositor could be made for the movie."};
    }
    // Moved only now, since the coordinator above still needed the pointer.
    parts.decoder = std::move(decoder);
    return std::shared_ptr<VideoOutputPipeline>(
        new VideoOutputPipeline(std::move(parts), std::move(setup)));
}

// Members are built in the order the class declares them, whatever the order written here:
// decoder_ must be declared before colour_, and scheduler_ before hostClock_, because the later
// ones read the earlier. value_or evaluates its argument even when the setup holds a choice, so
// the process's rule is read in either case.
VideoOutputPipeline::VideoOutputPipeline(Parts parts, Setup setup)
    : decoder_(std::move(parts.decoder)),
      transport_(std::move(parts.transport)),
      coordinator_(std::move(parts.coordinator)),
      compositor_(std::move(parts.compositor)),
      width_(parts.width),
      height_(parts.height),
      sources_(std::move(setup.sources)),
      colour_(decoder_->info().colorTransfer == kDciTransfer
                  ? GlCompositor::ColourConversion::P3D65ToRec709
                  : GlCompositor::ColourConversion::None),
      previewComposesOwn_(
          setup.previewComposesOwnWithCard.value_or(previewComposesOwnWithCard())),
      scheduler_(setup.scheduler ? *setup.scheduler : Scheduler::system()),
      hostClock_(scheduler_.clock()),
      params_(std::move(setup.params)) {}

VideoOutputPipeline::~VideoOutputPipeline() { stopPreviewPump(); }

// ---- Reading ----

const VideoInfo& VideoOutputPipeline::videoInfo() const { return decoder_->info(); }

bool VideoOutputPipeline::canDecodeFirstFrame() { return probeDecodesFrame(*decoder_); }

bool VideoOutputPipeline::isPlaying() const { return transport_->isPlaying(); }

double VideoOutputPipeline::mediaPosition(uint64_t hostNs) const {
    return transport_->position(hostNs);
}

// Returns a copy, so a composition works on one consistent set while setParams replaces the
// original.
GlCompositorParams VideoOutputPipeline::currentParams() const {
    std::lock_guard lock(paramsMutex_);
    return params_;
}

double VideoOutputPipeline::syncOffsetSeconds() const {
    std::lock_guard lock(syncOffsetMutex_);
    return syncOffsetSeconds_;
}

double VideoOutputPipeline::waveformSpan() const {
    std::lock_guard lock(spanMutex_);
    return spanSeconds_;
}

double VideoOutputPipeline::previewOffsetSeconds() const {
    std::lock_guard lock(previewOffsetMutex_);
    return previewOffsetSeconds_;
}

// ---- Settings ----

void VideoOutputPipeline::setParams(const GlCompositorParams& params) {
    std::lock_guard lock(paramsMutex_);
    params_ = params;
}

void VideoOutputPipeline::setWaveformSpan(double seconds) {
    std::lock_guard lock(spanMutex_);
    spanSeconds_ = seconds;
}

// The offset is session time minus media time. A new value reaches the clock only with the next
// updateFromProTools, but the next composition already uses it for the waveforms and timecode.
void VideoOutputPipeline::setSyncOffsetSeconds(double seconds) {
    std::lock_guard lock(syncOffsetMutex_);
    syncOffsetSeconds_ = seconds;
}

void VideoOutputPipeline::setPreviewOffsetSeconds(double seconds) {
    std::lock_guard lock(previewOffsetMutex_);
    previewOffsetSeconds_ = seconds;
}

// ---- Decoding control ----

void VideoOutputPipeline::startDecoding(double pumpIntervalSeconds) {
    coordinator_->start(pumpIntervalSeconds);
}

void VideoOutputPipeline::stopDecoding() { coordinator_->stop(); }

void VideoOutputPipeline::parkDecoding() { coordinator_->park(); }

void VideoOutputPipeline::parkDecodingHoldingMemory() { coordinator_->parkHoldingMemory(); }

void VideoOutputPipeline::releaseParkedMemory() { coordinator_->releaseParked(); }

int VideoOutputPipeline::bufferedFrameCount() const { return coordinator_->bufferStats().count; }

void VideoOutputPipeline::pump(uint64_t hostNs) { coordinator_->pump(hostNs); }

void VideoOutputPipeline::setScrubbing(bool on) { coordinator_->setScrubbing(on); }

void VideoOutputPipeline::whenPlayheadFrameQueued(std::function<void()> ready) {
    coordinator_->whenPlayheadFrameQueued(std::move(ready));
}

bool VideoOutputPipeline::mediaLost() const { return coordinator_->mediaLost(); }

void VideoOutputPipeline::setMediaLossHandler(std::function<void(const MediaLoss&)> handler) {
    coordinator_->setMediaLossHandler(std::move(handler));
}

// ---- Transport ----

void VideoOutputPipeline::updateFromProTools(bool playing, double ptSeconds, double rate,
                                             uint64_t hostNs, ExternalSeek seek) {
    // From session to media time: at session 3600 s with an offset of 3590 s the clock is set to
    // 10 s. composeFrame adds the offset back.
    const double offset = syncOffsetSeconds();
    transport_->update(playing, ptSeconds - offset, rate, hostNs, seek);
}

// Takes a media position, so no sync offset is subtracted here.
void VideoOutputPipeline::pause(double atMediaSeconds) {
    transport_->stop(atMediaSeconds, uint64_t(hostClock_.nowNs()), ExternalSeek::no);
}

void VideoOutputPipeline::togglePlayPause() {
    // One reading of the clock serves both the position and the update; with two, the time between
    // them would shift the playhead. Playback resumes at rate 1.0, whatever the rate was before.
    const uint64_t now = uint64_t(hostClock_.nowNs());
    const double position = transport_->position(now);
    if (!transport_->isPlaying()) {
        transport_->update(true, position, 1.0, now, ExternalSeek::no);
    } else {
        transport_->stop(position, now, ExternalSeek::no);
    }
}

// ---- Frames ----

std::optional<ComposedFrame> VideoOutputPipeline::composeFrame(uint64_t hostNs, uint64_t leadNs,
                                                               double offsetSeconds,
                                                               OutputID output,
                                                               GlCompositor* compositor,
                                                               bool waitForGpu,
                                                               CompositionMemo* memo) {
    // Not even the last good frame: it would stand for a picture the movie no longer has.
    if (coordinator_->mediaLost()) return std::nullopt;
    // A null compositor means the pipeline's own.
    GlCompositor& comp = compositor ? *compositor : *compositor_;
    const OutputFrame chosen = coordinator_->outputFrame(hostNs, leadNs, offsetSeconds, output);
    // Noted before a picture is found, so the requested time is recorded even when the call then
    // returns nothing.
    waveAdvance_.note(chosen.targetTime, hostNs);

    PixelBuffer video;
    double videoMedia = 0.0;
    {
        // When the coordinator has no frame, the last one is drawn again if it lies within
        // kFallbackFrameSeconds of the wanted time, on either side. For target 10.00 s and a last
        // frame at 9.96 s the distance is 0.04 s. The distance bars the old picture after a long
        // jump. Reuse leaves the stored time unchanged, so repeats cannot stretch the limit. All
        // outputs share this one frame.
        std::lock_guard lock(videoFrameMutex_);
        if (chosen.buffer) {
            lastVideoFrame_ = chosen.buffer;
            lastVideoFrameMedia_ = chosen.mediaTime;
            video = chosen.buffer;
            videoMedia = chosen.mediaTime;
        } else if (lastVideoFrame_ &&
                   std::abs(chosen.targetTime - lastVideoFrameMedia_) <= kFallbackFrameSeconds) {
            video = lastVideoFrame_;
            videoMedia = lastVideoFrameMedia_;
        }
    }
    if (!video) return std::nullopt;

    // Read once and used for both the session time and the trace below, so the two agree even if
    // the offset changes meanwhile.
    const double offset = syncOffsetSeconds();
    const double span = waveformSpan();
    GlCompositorParams params = currentParams();
    // Waveforms and timecode follow the requested position, not the frame actually drawn.
    const double sessionSeconds = chosen.targetTime + offset;
    // Drawn from the local copies, with no settings or frame lock held during the composition.
    PixelBuffer composed = sources_.compose(comp, video, sessionSeconds, span, std::move(params),
                                            colour_, waitForGpu, memo, hostNs);
    // Lost while it was composed (the pump runs beside the composing thread): not shown, not
    // relayed.
    if (!composed || coordinator_->mediaLost()) return std::nullopt;
    // Presented leadNs after hostNs.
    frameTrace::stamp(FrameStage::composed, videoMedia, hostNs + leadNs);
    // The same picture is stamped a second time under its session time, so a trace can be followed
    // on either time scale.
    frameTrace::stamp(FrameStage::composedSession, videoMedia + offset, hostNs + leadNs);
    // Carries the time of the frame drawn, which after a fallback differs from the time requested.
    return ComposedFrame{std::move(composed), videoMedia};
}

// Waits for the GPU because the pixels are then copied into the caller's memory. Without a frame
// it returns false and leaves `into` untouched, so the caller must decide what to show.
bool VideoOutputPipeline::render(uint8_t* into, int width, int height, int rowBytes,
                                 uint64_t hostNs, uint64_t leadNs, double offsetSeconds) {
    const std::optional<ComposedFrame> frame =
        composeFrame(hostNs, leadNs, offsetSeconds, OutputID::Card, nullptr, true);
    if (!frame) return false;
    // Offered before the copy, so the preview gets the picture even when the copy reports failure.
    offerToPreviewRelay(*frame, hostNs, leadNs);
    return copyFrameToBuffer(frame->pb, into, width, height, rowBytes);
}

// The relay gets two times: when the card will show the picture and when it was made. With hostNs
// at 1,000 ms and a lead of 80 ms, it is due at 1,080 ms but published at 1,000 ms. When previews
// compose their own pictures, nothing is offered.
void VideoOutputPipeline::offerToPreviewRelay(const ComposedFrame& frame, uint64_t hostNs,
                                              uint64_t leadNs) {
    if (previewComposesOwn_) return;
    previewRelay_.publish(frame.pb, hostNs + leadNs, hostNs, frame.mediaTime);
}

}  // namespace qv
