/*
 * Avoids composing a preview picture again when the last one was made from equal inputs.
 * composeUnlessShown() takes a snapshot of the inputs, asks the memo whether it equals the one
 * remembered, and only on a difference calls the compositor and stores the snapshot. The memo
 * keeps that snapshot and its counters under one mutex, and writes its summary from within the
 * calls it receives, without a timer.
 */
#include "engine/CompositionMemo.h"

#include "engine/base/DiagnosticLogs.h"
#include "engine/base/NumberText.h"

namespace qv {
namespace {

constexpr uint64_t kSummaryPeriodNs = 2'000'000'000;

// Two absent windows are equal, but an absent one differs from one that is present and has no
// values. Fractions are compared exactly, so the smallest shift counts as a change.
bool sameWindow(const std::optional<WaveformWindow>& a, const std::optional<WaveformWindow>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    return a->firstOffsetFraction == b->firstOffsetFraction &&
           a->stepFraction == b->stepFraction && a->values == b->values;
}

}  // namespace

CompositionInputs CompositionInputs::of(const GlCompositor& compositor, const PixelBuffer& video,
                                        const WaveformWindow* bars,
                                        const WaveformTileContext* tiles,
                                        const GlCompositorParams& params,
                                        const std::optional<WaveformWindow>& secondBars,
                                        GlCompositor::ColourConversion colour) {
    CompositionInputs inputs;
    inputs.video = video;
    if (bars) inputs.bars = *bars;
    if (tiles) {
        // A source without a generation function, or one that returns nothing, is recorded as -1;
        // two such snapshots then differ only by their time and span.
        const std::optional<int64_t> generation =
            tiles->source.generation ? tiles->source.generation() : std::nullopt;
        inputs.tiles = Tiles{generation.value_or(-1), tiles->centerSeconds, tiles->spanSeconds};
    }
    inputs.secondBars = secondBars;
    inputs.params = params;
    inputs.colour = colour;
    inputs.renderSize = {compositor.width(), compositor.height()};
    inputs.outputSize = {compositor.outputWidth(), compositor.outputHeight()};
    inputs.markerInflation = compositor.markerInflation();
    return inputs;
}

bool CompositionInputs::operator==(const CompositionInputs& other) const {
    // Cheap fields first: while playing, the video frame or the time differs at once.
    return video == other.video && tiles == other.tiles && colour == other.colour &&
           renderSize == other.renderSize && outputSize == other.outputSize &&
           markerInflation == other.markerInflation && params == other.params &&
           sameWindow(bars, other.bars) && sameWindow(secondBars, other.secondBars);
}

CompositionMemo::CompositionMemo(std::string label) : label_(std::move(label)) {}

bool CompositionMemo::showsAlready(const CompositionInputs& inputs, uint64_t hostNs) {
    std::lock_guard lock(mutex_);
    // Before the first remember() there is nothing to compare with, so the answer is false and the
    // caller composes.
    const bool same = last_ && *last_ == inputs;
    if (same) {
        ++spared_;
    } else {
        ++composed_;
    }
    flushIfDueLocked(hostNs);
    return same;
}

void CompositionMemo::remember(CompositionInputs inputs) {
    std::lock_guard lock(mutex_);
    last_ = std::move(inputs);
}

void CompositionMemo::flushIfDueLocked(uint64_t hostNs) {
    // Zero means that no window has begun. A host time before the start would wrap the unsigned
    // subtraction below, so the window restarts there; the counts so far are kept for the next
    // summary.
    if (windowStartNs_ == 0 || hostNs < windowStartNs_) {
        windowStartNs_ = hostNs;
        return;
    }
    const uint64_t elapsed = hostNs - windowStartNs_;
    if (elapsed < kSummaryPeriodNs) return;
    // The rate uses the time really elapsed, which may exceed the period: 90 pictures over 2.5 s
    // give 36 per second.
    const double seconds = double(elapsed) / 1e9;
    if (SyncDiagnosticLog::isEnabled()) {
        SyncDiagnosticLog::log("COMPOSITION[" + label_ + "] " + fixedText(seconds, 1) +
                               "s | composees=" + std::to_string(composed_) + " (" +
                               fixedText(double(composed_) / seconds, 1) +
                               "/s) | inchangees=" + std::to_string(spared_));
    }
    // Reset even when the log is off, so that a log enabled later doesn't start with old counts.
    composed_ = 0;
    spared_ = 0;
    windowStartNs_ = hostNs;
}

PixelBuffer composeUnlessShown(CompositionMemo* memo, uint64_t hostNs, GlCompositor& compositor,
                               const PixelBuffer& video, const WaveformWindow* bars,
                               const WaveformTileContext* tiles, const GlCompositorParams& params,
                               const std::optional<WaveformWindow>& secondBars,
                               GlCompositor::ColourConversion colour, bool waitForGpu) {
    std::optional<CompositionInputs> inputs;
    if (memo) {
        // Taken before composing: if the tiles change while the picture is drawn, the remembered
        // generation is the older one and the next call composes again.
        inputs = CompositionInputs::of(compositor, video, bars, tiles, params, secondBars, colour);
        if (memo->showsAlready(*inputs, hostNs)) return {};
    }
    PixelBuffer composed =
        tiles ? compositor.composite(video, *tiles, params, secondBars, colour, waitForGpu)
              : compositor.composite(video, bars ? *bars : WaveformWindow{}, params, secondBars,
                                     colour, waitForGpu);
    // A failed composition is tried again at the next call.
    if (memo && composed) memo->remember(std::move(*inputs));
    return composed;
}

}  // namespace qv
