// Back towards the start state: session gone, reels dropped, learned waveform cleared.

#include "app/model/WaveformDataStore.h"
#include "app/model/WaveformViewModel.h"
#include "engine/ReelRouterPort.h"
#include "engine/ScrubDiagLog.h"
#include "engine/SimulatedWaveform.h"

namespace qv {
namespace {

constexpr double kSimulatedDurationSeconds = 600.0;
constexpr double kSimulatedRate = 100.0;

}  // namespace

// Drops the session and its reels, then refills both bands with simulated waveforms. The observer
// silence is scoped to the whole function, so it also covers unloadAllReels.
void WaveformViewModel::resetToSimulation() {
    assertMainThread();
    // The plug-ins keep the session's reel list: dropping the reels here is not a change of it.
    ReelListObserverSilence silence(*this);
    learnedSegmentsMirror_.clear();
    ScrubDiagLog::log("DÉCONNEXION socket : retour au témoin simulé et au look personnel");
    setLearnedSpans({});
    lastRemovedReel_.reset();
    sessionPullDownUnknown_ = false;
    setProToolsSessionRate(std::nullopt);
    unloadAllReels();
    sessionOpen_ = false;
    restoreIdleLook();
    // Set before the samples are generated, because the generator and the store below both read
    // this rate.
    samplesPerSecond_ = kSimulatedRate;
    setDataSource(DataSource::simulation);
    setPluginState("idle");
    setPluginConnected(false);
    setIsPlaying(false);

    allSamples_ = SampleBand(generateSimulatedWaveform(kSimulatedDurationSeconds, samplesPerSecond_,
                                            &SimulatedWaveform::amplitude));
    waveformStore_->update(allSamples_, samplesPerSecond_, false);
    // The automatic gain belonged to the previous samples and returns to 1, which leaves the
    // user's manual gain as the whole gain.
    cacheAutoGain_ = 1.0;
    waveformStore_->setGain(manualGain_ * cacheAutoGain_);

    samplesPerSecond2_ = kSimulatedRate;
    allSamples2_ = SampleBand(generateSimulatedWaveform(kSimulatedDurationSeconds, samplesPerSecond2_,
                                             &SimulatedWaveform::musicAmplitude));
    waveformStore2_->update(allSamples2_, samplesPerSecond2_, false);
    cacheAutoGain2_ = 1.0;
    waveformStore2_->setGain(waveform2Gain_ * cacheAutoGain2_);
    // The second band now holds simulated samples, but it must not be reported as having real
    // data.
    setWaveform2HasData(false);
}

// Without a router there is nothing to unload, and the video chain is left as it is.
void WaveformViewModel::unloadAllReels() {
    assertMainThread();
    const auto router = reelRouter();
    if (!router) return;
    for (const Reel& reel : router->reels()) router->removeReel(reel.id);
    // Read back from the router after the removals, so the model's list matches what the router
    // really holds.
    setReels(router->reels());
    setLoadedVideoName(std::nullopt);
    setLoadedVideoInfo(std::nullopt);
    setMediaStartTC(std::nullopt);
    releaseVideoChain();
}

void WaveformViewModel::releaseVideoChain() {
    assertMainThread();
    setSessionFormat(std::nullopt);
    setReelRouter(nullptr);
    deckLinkManager_->stop();
    setDeckLinkModeDescription(std::nullopt);
    // Comes last, so that the mismatch is judged with the session format and the output mode
    // already cleared.
    refreshFrameRateMismatchBlock();
}

// Unlike resetToSimulation, this leaves the reels and the session alone. The first band returns to
// the simulated waveform, while the second is emptied and keeps its sample rate.
void WaveformViewModel::handleWaveformCleared() {
    assertMainThread();
    setLearnedSpans({});
    allSamples2_ = SampleBand();
    waveformStore2_->update(allSamples2_, samplesPerSecond2_, false);
    cacheAutoGain2_ = 1.0;
    waveformStore2_->setGain(waveform2Gain_ * cacheAutoGain2_);
    setWaveform2HasData(false);
    samplesPerSecond_ = kSimulatedRate;
    setDataSource(DataSource::simulation);
    setPluginState("idle");
    allSamples_ = SampleBand(generateSimulatedWaveform(kSimulatedDurationSeconds, samplesPerSecond_,
                                            &SimulatedWaveform::amplitude));
    waveformStore_->update(allSamples_, samplesPerSecond_, false);
    cacheAutoGain_ = 1.0;
    waveformStore_->setGain(manualGain_ * cacheAutoGain_);
}

}  // namespace qv
