/*
 * Opens one card output for a reel and keeps its handle, its provider context and the reel router
 * in step. A start first stops what is open, then tries a mode on a serial queue and posts the
 * result back to the main thread, which installs the output and sets the provider. A generation
 * counter, raised by each stop, lets both threads recognise an opening that has been overtaken.
 * Closing runs the other way: the main thread gives up handle and context, and the queue stops the
 * output before dropping the context. Polling logs how the frame counters moved.
 */
#include "app/decklink/DeckLinkManager.h"

#include <cassert>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "app/decklink/CardModeChoice.h"
#include "app/decklink/DeckLinkOutput.h"
#include "app/decklink/DeckLinkRouterContext.h"
#include "engine/ReelRouterPort.h"
#include "engine/ScrubDiagLog.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/NumberText.h"

namespace qv {
namespace {

// Takes a card-layer text; nothing for null.
std::optional<std::string> takeText(char* text) {
    if (!text) return std::nullopt;
    // The text is copied before its buffer is released. The card layer allocates these texts with
    // malloc, so free is the matching release.
    std::string copy = text;
    std::free(text);
    return copy;
}

// The error text is process-wide, so this must be read straight after the call that failed; a
// later start clears it.
std::string lastCardError() { return takeText(dl_output_last_error()).value_or(""); }

double elapsedMs(const HostClock& clock, int64_t sinceNs) {
    return double(clock.nowNs() - sinceNs) / double(kNsPerMs);
}

}  // namespace

// The result of an opening on the queue.
struct DeckLinkManager::Opening {
    // A plain pointer, so copies of an Opening share one output. Exactly one path may keep or stop
    // it: the queue when stale, the hop when the manager is gone, or finishStart.
    DLOutput* handle = nullptr;
    DLDisplayMode mode = DLMode1080p25;
    // The card layer's reason when nothing opened, read on the queue right after the attempt.
    std::optional<std::string> error;
    // The queue found the opening stale and closed it.
    bool closedAsStale = false;
};

DeckLinkManager::DeckLinkManager(MainExecutor& main, Scheduler& scheduler, const HostClock& clock)
    : main_(main),
      clock_(clock),
      teardownQueue_(scheduler.makeQueue("com.quorvelleapp.decklink.teardown")) {
    // A negative count means that no device iterator could be made, while zero means that one ran
    // and found no playback device. The two cases are logged apart, but both leave hasDevice_
    // false.
    const int32_t count = dl_device_count();
    hasDevice_ = count > 0;
    if (count < 0) {
        ScrubDiagLog::log(
            "CARTE : framework Desktop Video absent (dl_device_count = " + std::to_string(count) +
            ") — sortie carte indisponible, l'aperçu et le pop-out fonctionnent");
    } else if (count == 0) {
        ScrubDiagLog::log("CARTE : Desktop Video présent, aucune carte de sortie détectée");
    } else {
        deviceName_ = takeText(dl_device_name(deviceIndex_));
        ScrubDiagLog::log("CARTE détectée : " + deviceName_.value_or("modèle illisible") + " (" +
                          std::to_string(count) + " périphérique" + (count == 1 ? "" : "s") +
                          " de sortie)");
        logCardCapabilities();
    }
}

// stop() raises the generation, so an opening still waiting on the queue closes itself when it
// sees the new value. An opening already posted to the main thread finds alive_ expired and closes
// its output there.
DeckLinkManager::~DeckLinkManager() {
    stop();
    // Waits for the queue to run what it holds (the close); a test's virtual queue runs it
    // only when its clock advances.
    teardownQueue_->sync([] {});
    teardownQueue_.reset();
}

void DeckLinkManager::logCardCapabilities() {
    // The capability and mode reports serve the log alone, so the card is not queried for them
    // while logging is off.
    if (!ScrubDiagLog::isEnabled()) return;
    if (auto text = takeText(dl_output_capabilities(deviceIndex_))) {
        ScrubDiagLog::log("CARTE capacités :\n" + *text);
    }
    if (auto text = takeText(dl_output_mode_support_report(deviceIndex_))) {
        ScrubDiagLog::log("CARTE modes de sortie acceptés :\n" + *text);
    }
}

void DeckLinkManager::start(std::shared_ptr<ReelRouterPort> router, float fps, int64_t width,
                            int64_t height, double extraOffsetMs,
                            std::function<void(std::optional<std::string>)> done) {
    assert(main_.isMainThread());
    // Runs before the checks below, so even a start that cannot proceed closes the current output
    // and makes pending openings stale.
    stop();
    // Written as !(fps > 0) rather than fps <= 0 so that a NaN rate is refused too.
    if (!hasDevice_ || !(fps > 0) || !router) {
        // Posted rather than called here, so the caller gets its answer after start() has
        // returned, as it does when the card is tried.
        if (done) main_.post([done = std::move(done)] { done(std::nullopt); });
        return;
    }
    // Read after the stop() above has raised it, so this value belongs to this start. If stop()
    // moves it from 4 to 5, the opening carries 5, and the next stop or start makes it 6 and the
    // opening stale.
    const uint64_t generation = startGeneration_->load();
    const DLDisplayMode primary = cardModeForFrameRate(fps, width, height);
    const DLDisplayMode fallback = cardModeForFrameRate(fps, 1920, 1080);
    std::weak_ptr<bool> alive = alive_;
    // The generation counter is captured as a shared pointer and the executor by reference, so the
    // queue's work reads no member through this. The pointer is only handed on to the main-thread
    // hop, which checks alive first.
    teardownQueue_->async([this, alive, generation, currentGeneration = startGeneration_, primary,
                           fallback, router = std::move(router), fps, width, height, extraOffsetMs,
                           done = std::move(done), deviceIndex = deviceIndex_,
                           &main = main_]() mutable {
        Opening opening;
        opening.handle = dl_output_start(deviceIndex, primary);
        opening.mode = primary;
        // The second attempt asks for the same rate at 1920x1080. It is skipped when that gives
        // the mode just refused.
        if (!opening.handle && fallback != primary) {
            opening.handle = dl_output_start(deviceIndex, fallback);
            opening.mode = fallback;
        }
        if (!opening.handle) {
            // Each dl_output_start clears the previous error, so after two attempts this is the
            // reason for the fallback's failure.
            opening.error = takeText(dl_output_last_error());
        } else if (currentGeneration->load() != generation) {
            // A stop or a later start came in meanwhile: close here, before the queue runs the
            // later opening, so that one finds the device free.
            ScrubDiagLog::log(
                "CARTE ouverture périmée pendant le démarrage, refermée sans "
                "installer");
            dl_output_stop(opening.handle);
            opening.handle = nullptr;
            opening.closedAsStale = true;
        }
        // The handle must be installed on the main thread, which owns outputHandle_ and the
        // context. The manager is also destroyed there, so the alive test cannot be overtaken
        // halfway through the hop.
        main.post([this, alive, opening, generation, router = std::move(router), fps, width, height,
                   extraOffsetMs, done = std::move(done)]() mutable {
            if (alive.expired()) {
                // The manager went while this hop was queued: nobody installs the output.
                if (opening.handle) dl_output_stop(opening.handle);
                if (done) done(std::nullopt);
                return;
            }
            finishStart(opening, generation, std::move(router), fps, width, height, extraOffsetMs,
                        done);
        });
    });
}

void DeckLinkManager::finishStart(Opening opening, uint64_t generation,
                                  std::shared_ptr<ReelRouterPort> router, float fps, int64_t width,
                                  int64_t height, double extraOffsetMs,
                                  const std::function<void(std::optional<std::string>)>& done) {
    auto answer = [&](std::optional<std::string> description) {
        if (done) done(std::move(description));
    };
    // Worked out again from the same inputs as in start(), so that the log can tell whether the
    // fallback was used.
    const DLDisplayMode primary = cardModeForFrameRate(fps, width, height);
    const DLDisplayMode fallback = cardModeForFrameRate(fps, 1920, 1080);
    const std::string source = std::to_string(width) + "x" + std::to_string(height);
    if (opening.closedAsStale) return answer(std::nullopt);
    if (!opening.handle) {
        if (ScrubDiagLog::isEnabled() && opening.error) {
            std::string line = "CARTE start ÉCHEC | " + deviceName_.value_or("carte") +
                               " | source " + source + " @ " +
                               std::to_string(roundedFrameRate(fps)) + "p | modes tentés " +
                               cardModeDescription(primary, fps);
            if (fallback != primary) line += " puis " + cardModeDescription(fallback, fps);
            ScrubDiagLog::log(line + " | " + *opening.error);
        }
        return answer(std::nullopt);
    }
    // The queue's own check is not enough: a stop can run on the main thread after that check and
    // before this hop. The output is then closed on the queue, so the main thread does not wait
    // for the card.
    if (startGeneration_->load() != generation) {
        ScrubDiagLog::log("CARTE ouverture périmée pendant le démarrage, refermée sans installer");
        closeOnQueue(opening.handle);
        return answer(std::nullopt);
    }

    outputHandle_ = opening.handle;
    // stop() leaves this flag as it was, so a freeze of the previous output must be forgotten
    // here. Otherwise the first resume would flush an output that was never frozen.
    cardFrozen_ = false;
    const CardModeSize size = cardModeSize(opening.mode);
    ScrubDiagLog::log(
        "CARTE " + deviceName_.value_or("?") + " | mode négocié = " + std::to_string(size.width) +
        "x" + std::to_string(size.height) + " · " + std::to_string(roundedFrameRate(fps)) +
        "p | source " + source + " | repli utilisé = " + (opening.mode == primary ? "non" : "OUI") +
        " | préroll actif = " + std::to_string(dl_output_active_preroll(opening.handle)) +
        " frame(s)");
    activeRouter_ = router;
    router->setCardOutputActive(true);
    // The output receives only a raw pointer to the context. pipelineContext_ keeps the object
    // alive until stop() hands it to the queue.
    pipelineContext_ =
        std::make_shared<DeckLinkRouterContext>(router, opening.handle, fps, extraOffsetMs, clock_);
    dl_output_set_provider(opening.handle, &DeckLinkRouterContext::provide, pipelineContext_.get());
    answer(cardModeDescription(opening.mode, fps));
}

void DeckLinkManager::closeOnQueue(DLOutput* handle) {
    teardownQueue_->async([handle] { dl_output_stop(handle); });
}

void DeckLinkManager::stop() {
    assert(main_.isMainThread());
    // Raised even when no output is installed, because an opening may still be on its way. This is
    // what cancels it.
    startGeneration_->fetch_add(1);
    if (auto router = activeRouter_.lock()) router->setCardOutputActive(false);
    activeRouter_.reset();
    // Handle and context leave the members before the queue runs, so later calls on the main
    // thread see no output while the old one is still closing.
    DLOutput* handle = std::exchange(outputHandle_, nullptr);
    std::shared_ptr<DeckLinkRouterContext> context = std::exchange(pipelineContext_, nullptr);
    if (!handle && !context) return;
    const std::string label = deviceName_.value_or("carte");
    // The task owns the context and captures the clock rather than this, so it touches no
    // main-thread state.
    teardownQueue_->async([handle, context = std::move(context), label, &clock = clock_]() mutable {
        const int64_t startNs = clock.nowNs();
        if (handle) {
            ScrubDiagLog::log("CARTE démontage " + label +
                              " : dl_output_stop lancé sur la file dédiée…");
            dl_output_stop(handle);
        }
        // Only now can no completion run the provider with it.
        context.reset();
        if (handle) {
            ScrubDiagLog::log("CARTE démontage " + label + " : terminé en " +
                              fixedText(elapsedMs(clock, startNs), 0) + " ms");
        }
    });
}

void DeckLinkManager::freezeForStop() {
    assert(main_.isMainThread());
    if (!outputHandle_) return;
    if (dl_output_freeze(outputHandle_)) {
        // Set only after the card accepted the freeze, so that resumeIfFrozen does not flush a
        // card that kept playing.
        cardFrozen_ = true;
    } else {
        ScrubDiagLog::log("DeckLink gel au stop refusé : " + lastCardError());
    }
}

void DeckLinkManager::resumeIfFrozen() {
    assert(main_.isMainThread());
    if (!cardFrozen_ || !outputHandle_) return;
    // Cleared before the flush, so a refused flush is logged once and not tried again until
    // another freeze succeeds.
    cardFrozen_ = false;
    const int64_t startNs = clock_.nowNs();
    if (!dl_output_unfreeze_by_flush(outputHandle_)) {
        ScrubDiagLog::log("DeckLink dégel refusé : " + lastCardError());
    } else {
        ScrubDiagLog::log("DÉGEL carte : purge + re-préroll en " +
                          fixedText(elapsedMs(clock_, startNs), 1) + " ms");
    }
}

std::optional<CardHealth> DeckLinkManager::pollHealth() {
    assert(main_.isMainThread());
    if (!outputHandle_) return std::nullopt;
    uint32_t running = 0;
    uint64_t failures = 0;
    // Health is returned whether or not logging is on; the counters and the resume trace below are
    // fetched for the log alone.
    dl_output_health(outputHandle_, &running, &failures);
    logFrameStatsDeltaIfNeeded(outputHandle_);
    if (ScrubDiagLog::isEnabled()) {
        std::string trace = takeText(dl_output_take_resume_trace(outputHandle_)).value_or("");
        if (!trace.empty()) {
            ScrubDiagLog::log("CARTE trace de reprise (8 premières frames après un dégel) :\n" +
                              trace);
        }
    }
    return CardHealth{running != 0, failures};
}

void DeckLinkManager::logFrameStatsDeltaIfNeeded(DLOutput* handle) {
    if (!ScrubDiagLog::isEnabled()) return;
    uint64_t late = 0, dropped = 0, flushed = 0, bufferFailures = 0, rebases = 0;
    dl_output_frame_stats(handle, &late, &dropped, &flushed, &bufferFailures, &rebases);
    // The differences are unsigned, so a counter that went down would wrap to a huge number. This
    // happens when a new output starts again from zero: with 5 late frames stored and 1 read, no
    // line is written and 1 becomes the new base.
    const bool noneWentDown = late >= lastLate_ && dropped >= lastDropped_ &&
                              flushed >= lastFlushed_ && bufferFailures >= lastBufferFailures_ &&
                              rebases >= lastRebases_;
    const bool moved = late != lastLate_ || dropped != lastDropped_ ||
                       bufferFailures != lastBufferFailures_ || rebases != lastRebases_;
    // The first reading only sets the base. After that, going from 5 late frames to 7 logs "+2"
    // with a total of 7.
    if (frameStatsBaseline_ && noneWentDown && moved) {
        std::string line =
            "CARTE compteurs frame : +" + std::to_string(late - lastLate_) + " en retard (tot " +
            std::to_string(late) + ") | +" + std::to_string(dropped - lastDropped_) +
            " droppées (tot " + std::to_string(dropped) + ") | +" +
            std::to_string(bufferFailures - lastBufferFailures_) + " accès buffer ratés (tot " +
            std::to_string(bufferFailures) + ") | flushed tot " + std::to_string(flushed);
        if (rebases != lastRebases_) {
            line += " | RECALAGE : +" + std::to_string(rebases - lastRebases_) +
                    " case(s) de grille sautée(s) pour rendre l'avance (tot " +
                    std::to_string(rebases) + ")";
        }
        ScrubDiagLog::log(line);
    }
    lastLate_ = late;
    lastDropped_ = dropped;
    lastFlushed_ = flushed;
    lastBufferFailures_ = bufferFailures;
    lastRebases_ = rebases;
    frameStatsBaseline_ = true;
}

bool DeckLinkManager::supportsOutput(float fps, int64_t width, int64_t height) {
    // Without a card or a usable rate there is nothing to refuse, so the reel counts as supported.
    if (!hasDevice_ || fps <= 0) return true;
    const DLDisplayMode primary = cardModeForFrameRate(fps, width, height);
    if (dl_output_supports_mode(deviceIndex_, primary)) return true;
    const DLDisplayMode fallback = cardModeForFrameRate(fps, 1920, 1080);
    // Accepts the same two modes that start() would try, in the same order, and does not ask the
    // card twice when they are equal.
    return fallback != primary && dl_output_supports_mode(deviceIndex_, fallback);
}

int64_t DeckLinkManager::cardMaxLongEdge() {
    // With no card to set a limit, the larger size is allowed. Otherwise the answer for 2160p25
    // alone decides between 3840 and 1920.
    if (!hasDevice_) return 3840;
    return dl_output_supports_mode(deviceIndex_, DLMode2160p25) ? 3840 : 1920;
}

}  // namespace qv
