// VideoOutputPipeline: the preview views' frames, the relay of card frames and the preview pump.

#include <cmath>
#include <limits>
#include <string>

#include "engine/ScrubDiagLog.h"
#include "engine/VideoOutputPipeline.h"
#include "engine/base/NumberText.h"
#include "engine/base/Scheduler.h"

namespace qv {
namespace {

// 2 ms.
constexpr int64_t kPreviewPumpLeewayNs = 2'000'000;

const char* sourceName(bool relais) { return relais ? "relais" : "propre"; }

}  // namespace

// ---- The process's rule ----

bool VideoOutputPipeline::previewComposesOwnWithCardFrom(const EngineSettings& settings) {
    return settings.boolValue(kPreviewOwnCompositionWithCardKey, true);
}

bool VideoOutputPipeline::previewComposesOwnWithCard() {
    // A function-local static: the settings are read and the choice logged once, at the first
    // call. A setting changed later has no effect until the process restarts.
    static const bool value = [] {
        const bool own = previewComposesOwnWithCardFrom(EngineSettings::current());
        ScrubDiagLog::log(
            own ? "APERÇU : composition PROPRE carte branchée (par défaut : chaque compositeur "
                  "a son contexte GL) — le relais carte n'est pas servi à l'aperçu"
                : "APERÇU : relais carte (previewOwnCompositionWithCard = NO) "
                  "— carte branchée, l'aperçu rejoue les images de la carte");
        return own;
    }();
    return value;
}

// ---- Source guard ----

bool ApercuSourceGuard::accepteDuRelais(uint64_t publishNs) {
    // Publication times served to one output may not go back. An equal time passes, so the same
    // relayed picture can be served again.
    if (seuil && publishNs < *seuil) return false;
    seuil = publishNs;
    surRelais = true;
    return true;
}

// Raises the threshold by one only on the first own picture after a relayed one. If the last
// relayed picture was published at 100, the threshold becomes 101, so that same picture is refused
// if the relay takes over again; later own pictures leave it at 101.
void ApercuSourceGuard::noteCompositionPropre() {
    if (!surRelais) return;
    surRelais = false;
    if (seuil) *seuil += 1;
}

bool VideoOutputPipeline::relaisAcceptable(uint64_t publishNs, OutputID output) {
    // Each output has its own guard, but one mutex covers them all.
    std::lock_guard lock(apercuSourceMutex_);
    return apercuGardes_[index(output)].accepteDuRelais(publishNs);
}

void VideoOutputPipeline::noterCompositionPropre(OutputID output) {
    std::lock_guard lock(apercuSourceMutex_);
    apercuGardes_[index(output)].noteCompositionPropre();
}

// ---- Source probe ----

void VideoOutputPipeline::noterSourceApercu(OutputID output, bool relais, double media,
                                            bool servi) {
    // Counts only pictures really served, and only while the log is on.
    if (!servi || !ScrubDiagLog::isEnabled()) return;
    const std::size_t i = index(output);
    std::optional<bool> previous;
    std::optional<double> previousMedia;
    SourceCounts counts;
    {
        // The state is copied and updated under the lock; the text is built and logged after it is
        // released.
        std::lock_guard lock(sondeSourceMutex_);
        previous = sondeDerniereSource_[i];
        previousMedia = sondeDerniereMedia_[i];
        if (relais) {
            ++sondeCompte_[i].relais;
        } else {
            ++sondeCompte_[i].propre;
        }
        counts = sondeCompte_[i];
        sondeDerniereSource_[i] = relais;
        // A non-finite time is not stored, so the next gap is measured from the last usable one.
        if (std::isfinite(media)) sondeDerniereMedia_[i] = media;
    }
    // Only a change of source is logged; the first picture has nothing to be compared with.
    if (!previous || *previous == relais) return;

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double before = previousMedia.value_or(nan);
    // From media 10.00 to 10.04 the gap is +40 ms; it is NaN when either time is unknown.
    const double gapMs =
        previousMedia && std::isfinite(*previousMedia) && std::isfinite(media)
            ? (media - *previousMedia) * 1000.0
            : nan;
    ScrubDiagLog::log(std::string("APERÇU bascule de source | ") + sourceName(*previous) +
                      " → " + sourceName(relais) + " | sortie=" +
                      std::string(outputName(output)) + " | media " + fixedText(before, 4) +
                      " → " + fixedText(media, 4) + " | écart " + signedFixedText(gapMs, 0) +
                      " ms | servies depuis le début : relais=" + std::to_string(counts.relais) +
                      " propre=" + std::to_string(counts.propre));
}

// ---- Preview frames ----

PixelBuffer VideoOutputPipeline::previewFrame(uint64_t hostNs, OutputID output,
                                              GlCompositor* compositor, bool cardAttached,
                                              CompositionMemo* memo) {
    // Relay mode has three stages by the age of the last publication: below kCardFreshNs the relay
    // is the only source, then an attached card still holds the preview back until
    // kCardStaleHoldNs, and after that the preview composes its own picture. Without a card the
    // middle stage is skipped.
    if (!previewComposesOwn_) {
        // Unsigned: a publication after hostNs gives a huge age (not live).
        const uint64_t age = hostNs - previewRelay_.lastPublishHostNs();
        if (age < kCardFreshNs) {
            std::optional<PreviewFrameRelay::Published> entry =
                previewRelay_.latestWithMedia(hostNs);
            // An empty result ends the call rather than falling through to an own composition,
            // which would mix the two sources while the card is publishing.
            if (!entry || !relaisAcceptable(entry->publishNs, output)) return {};
            noterSourceApercu(output, true, entry->mediaSeconds, true);
            return std::move(entry->buffer);
        }
        if (cardAttached && age < kCardStaleHoldNs) return {};
    }

    // No lead and no wait for the GPU, unlike the card's render.
    const std::optional<ComposedFrame> own =
        composeFrame(hostNs, 0, previewOffsetSeconds(), output, compositor, false, memo);
    // Noted only when a picture was made, so a failed composition does not shut out the last
    // relayed one.
    if (own) noterCompositionPropre(output);
    noterSourceApercu(output, false,
                      own ? own->mediaTime : std::numeric_limits<double>::quiet_NaN(),
                      own.has_value());
    return own ? own->pb : PixelBuffer{};
}

void VideoOutputPipeline::discardQueuedPreviewOutput(uint64_t afterHostNs) {
    previewRelay_.discardFuture(afterHostNs);
}

PixelBuffer VideoOutputPipeline::latestPreviewFrame() const {
    return previewRelay_.latestPublished();
}

// ---- Preview pump ----

void VideoOutputPipeline::startPreviewPump(double fps) {
    // Written as a negation so that NaN is refused together with zero, negative and infinite
    // rates.
    if (!(std::isfinite(fps) && fps > 0.0)) return;
    std::lock_guard lock(previewPumpMutex_);
    // A pump already running keeps its rate: stop it before starting with another one. The queue
    // is made once and outlives each stop.
    if (previewTimer_) return;
    if (!previewQueue_) previewQueue_ = scheduler_.makeQueue(kPreviewQueueLabel);
    TimerSpec spec;
    // 25 fps gives 40,000,000 ns; the floor of 1 keeps the period positive at very high rates.
    spec.periodNs = std::max<int64_t>(1, std::llround(1e9 / fps));
    spec.leewayNs = kPreviewPumpLeewayNs;
    spec.firstDelayNs = 0;
    // The destructor cancels the timer (waiting for a running tick) before any member goes.
    previewTimer_ = previewQueue_->makeTimer(spec, [this] { previewPumpTick(); });
}

// The timer is taken out under the lock and cancelled outside it, so that waiting for a running
// tick does not block other callers of start or stop. A second stop finds no timer and does
// nothing.
void VideoOutputPipeline::stopPreviewPump() {
    std::unique_ptr<RepeatingTimer> timer;
    {
        std::lock_guard lock(previewPumpMutex_);
        timer = std::move(previewTimer_);
    }
    if (timer) timer->cancel();
}

void VideoOutputPipeline::previewPumpTick() {
    const uint64_t now = uint64_t(hostClock_.nowNs());
    // Leaves the relay alone while its last publication is fresh.
    if (now - previewRelay_.lastPublishHostNs() < kCardFreshNs) return;
    const std::optional<ComposedFrame> frame = composeFrame(
        now, 0, previewOffsetSeconds(), OutputID::ConsolePreview, nullptr, true);
    // Presentation and publication times are the same here because the picture was composed
    // without lead.
    if (frame) previewRelay_.publish(frame->pb, now, now, frame->mediaTime);
}

}  // namespace qv
