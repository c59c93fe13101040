// The look settings turned into the engine's drawing parameters and handed to the reel router,
// the timecode formatter kept in step with the session, the timecode box's round trip through the
// session, automatic gain.

#include <cmath>

#include "app/model/Observe.h"
#include "app/model/WaveformViewModel.h"
#include "engine/ReelRouterPort.h"
#include "engine/Timecode.h"
#include "engine/base/PluginLine.h"

namespace qv {
namespace {

// Turns the look and timecode settings into one complete parameter value, which goes to the reel
// router on a reported change and into a snapshot for gap frames. Both routes use
// compositorParams(), so they derive the drawing from the same members. The waveform span is no
// part of that value and goes to the router separately. The snapshot is the state shared under a
// mutex, and readers keep the copy they took. Timecode settings leave as a plug-in line and come
// back through the setters, with ranges enforced on the way in.
ColorRgba vectorOf(const SrgbColor& color) {
    return ColorRgba{float(color.red), float(color.green), float(color.blue), float(color.alpha)};
}

// lo when value <= lo, hi when value > hi, else the value (NaN stays NaN).
double clampedKeepingNaN(double value, double lo, double hi) {
    // Both comparisons are false for NaN, which therefore reaches the last return. With limits
    // 0.01 and 0.42, 0.005 gives 0.01 and 0.5 gives 0.42.
    if (value <= lo) return lo;
    if (value > hi) return hi;
    return value;
}

}  // namespace

GlCompositorParams WaveformViewModel::compositorParams() const {
    GlCompositorParams params(float(playheadRatio_), float(waveformHeight_),
                              vectorOf(waveformColor_), vectorOf(playheadColor_),
                              /*barWidthFraction=*/0.0f, float(waveformVerticalPosition_),
                              /*xInsetFraction=*/0.0f, float(waveformOutline_),
                              float(waveformBackgroundOpacity_),
                              // The bar pass runs when either band is shown.
                              waveformVisible_ || waveform2Visible_, std::nullopt);
    // Kept apart from the bar pass flag above: with only the second band shown, the pass runs but
    // this is false, so the primary band stays hidden.
    params.primaryBandVisible = waveformVisible_;
    params.playheadThickness = float(playheadThickness_);
    params.timecode = timecodeSpec();
    if (waveform2Visible_) {
        params.secondBand = GlCompositorParams::SecondBand{
            vectorOf(waveform2Color_), float(waveform2VerticalPosition_), float(waveform2Height_)};
    }
    return params;
}

void WaveformViewModel::setupRouterLookObservers() {
    using Model = WaveformViewModel;
    // The generic parameter lets one lambda serve bool, number and colour properties. It ignores
    // the reported value and rebuilds everything from the members.
    const auto params = [this](const auto&) { pushParamsToRouter(); };
    whenChanged(this, *this, &Model::waveformVisible, &Model::waveformVisibleChanged, params);
    whenChanged(this, *this, &Model::waveformVerticalPosition,
                &Model::waveformVerticalPositionChanged, params);
    whenChanged(this, *this, &Model::waveformHeight, &Model::waveformHeightChanged, params);
    whenChanged(this, *this, &Model::playheadRatio, &Model::playheadRatioChanged, params);
    whenChanged(this, *this, &Model::playheadThickness, &Model::playheadThicknessChanged, params);
    whenChanged(this, *this, &Model::waveformColor, &Model::waveformColorChanged, params);
    whenChanged(this, *this, &Model::playheadColor, &Model::playheadColorChanged, params);
    whenChanged(this, *this, &Model::waveformOutline, &Model::waveformOutlineChanged, params);
    whenChanged(this, *this, &Model::waveformBackgroundOpacity,
                &Model::waveformBackgroundOpacityChanged, params);
    whenChanged(this, *this, &Model::waveform2Visible, &Model::waveform2VisibleChanged, params);
    whenChanged(this, *this, &Model::waveform2VerticalPosition,
                &Model::waveform2VerticalPositionChanged, params);
    whenChanged(this, *this, &Model::waveform2Height, &Model::waveform2HeightChanged, params);
    whenChanged(this, *this, &Model::waveform2Color, &Model::waveform2ColorChanged, params);
    // compositorParams() does not read this property; the change only causes the current look to
    // be sent again.
    whenChanged(this, *this, &Model::waveform2HasData, &Model::waveform2HasDataChanged, params);
    whenChanged(this, *this, &Model::tcEnabled, &Model::tcEnabledChanged, params);
    whenChanged(this, *this, &Model::tcCenterX, &Model::tcCenterXChanged, params);
    whenChanged(this, *this, &Model::tcCenterY, &Model::tcCenterYChanged, params);
    whenChanged(this, *this, &Model::tcHeight, &Model::tcHeightChanged, params);
    whenChanged(this, *this, &Model::tcBackground, &Model::tcBackgroundChanged, params);

    // Both change the span, so the overlay never shows a stale amount of past waveform.
    const auto span = [this](double) { pushWaveformSpanToRouter(); };
    // These two need their own callback because compositorParams() carries neither of them.
    whenChanged(this, *this, &Model::lookaheadSeconds, &Model::lookaheadSecondsChanged, span);
    whenChanged(this, *this, &Model::pastSeconds, &Model::pastSecondsChanged, span);
}

void WaveformViewModel::pushParamsToRouter() const {
    // The local shared_ptr keeps the router alive during the call. Without a router nothing is
    // queued, but nothing is lost either: the next push rebuilds the full set from the members.
    if (const std::shared_ptr<ReelRouterPort> router = reelRouter())
        router->setParams(compositorParams());
}

void WaveformViewModel::pushWaveformSpanToRouter() const {
    // The router gets the total only: 2 s of past and 6 s of lookahead give a span of 8 s.
    // publishGapFrameSnapshot() must use the same sum.
    if (const std::shared_ptr<ReelRouterPort> router = reelRouter())
        router->setWaveformSpan(pastSeconds_ + lookaheadSeconds_);
}

std::optional<GlCompositorParams::TimecodeSpec> WaveformViewModel::timecodeSpec() const {
    if (!tcEnabled_) return std::nullopt;
    // The engine writes the text of each frame's time.
    return GlCompositorParams::TimecodeSpec{std::string(), float(tcCenterX_), float(tcCenterY_),
                                            float(tcHeight_), float(tcBackground_)};
}

void WaveformViewModel::refreshTCFormatter() {
    assertMainThread();
    // Until the session format is known, the formatter counts at 25 frames per second.
    const float frameRate = sessionFormat_ ? sessionFormat_->frameRate : 25.0f;
    const FrameRateConvention convention = Timecode::convention(frameRate);
    // A start timecode written with ";" is drop-frame, whatever the rate says.
    const bool dropFrame =
        mediaStartTC_ ? Timecode::isDropFrameText(*mediaStartTC_) : convention.dropFrame;
    tcFormatter_->update(convention.quanta, dropFrame, convention.pullDown, editOriginSeconds_);
    // The listener gets the same pull-down as the formatter, so both convert time alike.
    if (mmcListener_) mmcListener_->setSessionPullDown(convention.pullDown);
}

void WaveformViewModel::pushTimecodeSettingsToSession() {
    assertMainThread();
    // Without a send callback the settings simply stay in the model.
    if (!sendToPlugin) return;
    const auto line = PluginLine("set_tc_settings")
                          .boolean("on", tcEnabled_)
                          .number("x", tcCenterX_)
                          .number("y", tcCenterY_)
                          .number("size", tcHeight_)
                          .number("bg", tcBackground_)
                          .text();
    // The builder may yield no line, in which case nothing is sent.
    if (line) sendToPlugin(*line);
}

void WaveformViewModel::applyTimecodeSettings(bool on, double x, double y, double size, double bg) {
    // Session data: a value that is not finite is ignored and the setting kept.
    setTcEnabled(on);
    // Each value is judged alone, so a NaN here does not stop the others. An x of 1.3 becomes 1.0,
    // while infinity is dropped rather than clamped.
    if (std::isfinite(x)) setTcCenterX(clampedKeepingNaN(x, 0.0, 1.0));
    if (std::isfinite(y)) setTcCenterY(clampedKeepingNaN(y, 0.0, 1.0));
    if (std::isfinite(size)) setTcHeight(clampedKeepingNaN(size, 0.01, 0.42));
    if (std::isfinite(bg)) setTcBackground(clampedKeepingNaN(bg, 0.0, 1.0));
}

double WaveformViewModel::autoGain(const std::vector<float>& samples, float target, float maxGain) {
    if (samples.empty()) return 1.0;
    // Starting at minus infinity means a vector holding only NaN ends below the threshold in
    // autoGainForPeak() and gets a gain of 1.0.
    float peak = -INFINITY;
    for (float sample : samples)
        if (sample > peak) peak = sample;  // a NaN never replaces the running peak
    return autoGainForPeak(peak, target, maxGain);
}

double WaveformViewModel::autoGainForPeak(float peak, float target, float maxGain) {
    // Written as a negation so that a NaN peak also returns 1.0. It also keeps near silence from
    // being amplified and rules out a division by zero.
    if (!(peak > 0.001f)) return 1.0;
    // With target 0.9 and maxGain 4, a peak of 0.3 gives about 3, and a peak of 0.1 would give 9
    // but is capped at 4.
    const float gain = std::min(target / peak, maxGain);
    // Gains up to 1.05 count as no change, so this never attenuates: target 0.9 over peak 1.8
    // gives 0.5, which is returned as 1.0.
    return gain > 1.05f ? double(gain) : 1.0;
}

void WaveformViewModel::publishGapFrameSnapshot() {
    assertMainThread();
    // Built before the lock is taken, on the thread that owns the settings, so readers wait only
    // for the pointer swap.
    auto snapshot = std::make_shared<const GapFrameSnapshot>(
        GapFrameSnapshot{compositorParams(), pastSeconds_ + lookaheadSeconds_});
    std::lock_guard lock(gapFrameMutex_);
    gapFrameSnapshot_ = std::move(snapshot);
}

std::shared_ptr<const WaveformViewModel::GapFrameSnapshot> WaveformViewModel::gapFrameSnapshot()
    const {
    // The lock covers the pointer copy. The returned snapshot is const and stays alive for its
    // holder even after a newer one is published.
    std::lock_guard lock(gapFrameMutex_);
    return gapFrameSnapshot_;
}

}  // namespace qv
