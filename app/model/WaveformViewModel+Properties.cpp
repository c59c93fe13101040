/*
 * Gives the model's state one way to change: a setter writes the member, then emits its signal
 * with the stored value. With a direct connection the slots run before the setter returns and
 * already read the new member. Other parts of the model hang on these signals: a new reel list
 * goes to the plug-ins, and a change of look republishes the gap-frame snapshot. Four of the
 * setters also write the user defaults, between the store and the signal. Assigning a member
 * directly skips all of this, which is how the constructor takes over stored flags without writing
 * them back.
 */
#include "app/model/WaveformViewModel.h"

#include "app/model/UserDefaults.h"

#include <utility>

// Writers of the published properties: each stores the value and notifies, on every assignment.

namespace qv {

void WaveformViewModel::setDataSource(DataSource value) {
    dataSource_ = value;
    emit dataSourceChanged(dataSource_);
}

// Replaces the whole list: nothing is merged, sorted or checked here, so a caller that adds one
// span has to pass the earlier ones along with it.
void WaveformViewModel::setLearnedSpans(const std::vector<TimeSpan>& value) {
    learnedSpans_ = value;
    emit learnedSpansChanged(learnedSpans_);
}

void WaveformViewModel::setPluginConnected(bool value) {
    // The old value is taken in the same step as the store, because the call at the end needs it
    // and the member no longer holds it.
    const bool old = std::exchange(pluginConnected_, value);
    emit pluginConnectedChanged(pluginConnected_);
    // Runs after the directly connected slots, and also when nothing changed: a second
    // setPluginConnected(true) passes old = true, while a real connection passes old = false, so
    // the two can be told apart.
    pluginConnectedChangedFrom(old);
}

void WaveformViewModel::setPluginState(const std::string& value) {
    pluginState_ = value;
    emit pluginStateChanged(pluginState_);
}

void WaveformViewModel::setIsPlaying(bool value) {
    isPlaying_ = value;
    emit isPlayingChanged(isPlaying_);
}

void WaveformViewModel::setPluginConnectionFlash(bool value) {
    pluginConnectionFlash_ = value;
    emit pluginConnectionFlashChanged(pluginConnectionFlash_);
}

void WaveformViewModel::setPluginLostBannerVisible(bool value) {
    pluginLostBannerVisible_ = value;
    emit pluginLostBannerVisibleChanged(pluginLostBannerVisible_);
}

void WaveformViewModel::setPluginPositionStalled(bool value) {
    pluginPositionStalled_ = value;
    emit pluginPositionStalledChanged(pluginPositionStalled_);
}

// While this is true, sendReelsToPlugin returns before building a line, so the plug-ins keep the
// list they had. Setting it to false only signals; a slot or the caller has to send the held list.
void WaveformViewModel::setIsBlockedByFrameRateMismatch(bool value) {
    isBlockedByFrameRateMismatch_ = value;
    emit isBlockedByFrameRateMismatchChanged(isBlockedByFrameRateMismatch_);
}

void WaveformViewModel::setFrameRateBlockMessage(const std::string& value) {
    frameRateBlockMessage_ = value;
    emit frameRateBlockMessageChanged(frameRateBlockMessage_);
}

void WaveformViewModel::setFrameRateHoldNoticePending(bool value) {
    frameRateHoldNoticePending_ = value;
    emit frameRateHoldNoticePendingChanged(frameRateHoldNoticePending_);
}

// The constructor ties this signal to publishGapFrameSnapshot, so each assignment publishes a
// fresh look for the render threads, even when the number is the same as before.
void WaveformViewModel::setLookaheadSeconds(double value) {
    lookaheadSeconds_ = value;
    emit lookaheadSecondsChanged(lookaheadSeconds_);
}

void WaveformViewModel::setPastSeconds(double value) {
    pastSeconds_ = value;
    emit pastSecondsChanged(pastSeconds_);
}

void WaveformViewModel::setCardOutputOffsetMs(double value) {
    cardOutputOffsetMs_ = value;
    emit cardOutputOffsetMsChanged(cardOutputOffsetMs_);
}

void WaveformViewModel::setPreviewOutputOffsetMs(double value) {
    previewOutputOffsetMs_ = value;
    emit previewOutputOffsetMsChanged(previewOutputOffsetMs_);
}

// One ratio serves both bands: the constructor passes it to the store of band 1 and to that of
// band 2, and a change also republishes the gap-frame snapshot.
void WaveformViewModel::setPlayheadRatio(double value) {
    playheadRatio_ = value;
    emit playheadRatioChanged(playheadRatio_);
}

void WaveformViewModel::setPlayheadThickness(double value) {
    playheadThickness_ = value;
    emit playheadThicknessChanged(playheadThickness_);
}

void WaveformViewModel::setWaveformColor(const SrgbColor& value) {
    waveformColor_ = value;
    emit waveformColorChanged(waveformColor_);
}

void WaveformViewModel::setPlayheadColor(const SrgbColor& value) {
    playheadColor_ = value;
    emit playheadColorChanged(playheadColor_);
}

// Hiding the band republishes the gap-frame snapshot just as a change of colour or height does, so
// frames drawn on the render threads follow the switch.
void WaveformViewModel::setWaveformVisible(bool value) {
    waveformVisible_ = value;
    emit waveformVisibleChanged(waveformVisible_);
}

void WaveformViewModel::setWaveformVerticalPosition(double value) {
    waveformVerticalPosition_ = value;
    emit waveformVerticalPositionChanged(waveformVerticalPosition_);
}

void WaveformViewModel::setWaveformHeight(double value) {
    waveformHeight_ = value;
    emit waveformHeightChanged(waveformHeight_);
}

void WaveformViewModel::setWaveformOutline(double value) {
    waveformOutline_ = value;
    emit waveformOutlineChanged(waveformOutline_);
}

void WaveformViewModel::setWaveformBackgroundOpacity(double value) {
    waveformBackgroundOpacity_ = value;
    emit waveformBackgroundOpacityChanged(waveformBackgroundOpacity_);
}

// A factor on top of the automatic gain, not the final gain: the constructor gives band 1's store
// manualGain_ * cacheAutoGain_, so 1.5 with an automatic gain of 2.0 becomes 3.0.
void WaveformViewModel::setManualGain(double value) {
    manualGain_ = value;
    emit manualGainChanged(manualGain_);
}

// An empty optional clears the name and is signalled like any other value, so a slot has to test
// for a value before reading it. The same holds for the other optional properties.
void WaveformViewModel::setLoadedVideoName(const std::optional<std::string>& value) {
    loadedVideoName_ = value;
    emit loadedVideoNameChanged(loadedVideoName_);
}

void WaveformViewModel::setLoadedVideoInfo(const std::optional<VideoInfo>& value) {
    loadedVideoInfo_ = value;
    emit loadedVideoInfoChanged(loadedVideoInfo_);
}

void WaveformViewModel::setMediaStartTC(const std::optional<std::string>& value) {
    mediaStartTC_ = value;
    emit mediaStartTCChanged(mediaStartTC_);
}

void WaveformViewModel::setSessionFormat(const std::optional<VideoInfo>& value) {
    sessionFormat_ = value;
    emit sessionFormatChanged(sessionFormat_);
}

void WaveformViewModel::setProToolsSessionRate(const std::optional<TimecodeConvention>& value) {
    proToolsSessionRate_ = value;
    emit proToolsSessionRateChanged(proToolsSessionRate_);
}

void WaveformViewModel::setIsVideoPoppedOut(bool value) {
    isVideoPoppedOut_ = value;
    emit isVideoPoppedOutChanged(isVideoPoppedOut_);
}

void WaveformViewModel::setIsVideoFullscreen(bool value) {
    isVideoFullscreen_ = value;
    emit isVideoFullscreenChanged(isVideoFullscreen_);
}

void WaveformViewModel::setIsVideoPinnedOnTop(bool value) {
    isVideoPinnedOnTop_ = value;
    emit isVideoPinnedOnTopChanged(isVideoPinnedOnTop_);
}

// With the observer from setupReelListObserver in place, this also sends the list to the plug-ins,
// unless reelListObserverSilenced_ is above zero, a restore is running or the frame-rate hold is
// on.
void WaveformViewModel::setReels(const std::vector<Reel>& value) {
    reels_ = value;
    emit reelsChanged(reels_);
}

// Does not pass through the reel list observer, which listens to reelsChanged only. A caller whose
// change has to reach the plug-ins calls sendReelsToPlugin afterwards, as dropUnresolvedReel does.
void WaveformViewModel::setUnresolvedReels(const std::vector<UnresolvedReel>& value) {
    unresolvedReels_ = value;
    emit unresolvedReelsChanged(unresolvedReels_);
}

// offerReelsRestore calls this for a non-empty offer larger than the best one so far, so the list
// it stores replaces a shorter one and is never combined with it.
void WaveformViewModel::setPendingReelsRestore(
    const std::optional<std::vector<SavedReelEntry>>& value) {
    pendingReelsRestore_ = value;
    emit pendingReelsRestoreChanged(pendingReelsRestore_);
}

void WaveformViewModel::setTrackPixelsPerSecond(double value) {
    trackPixelsPerSecond_ = value;
    emit trackPixelsPerSecondChanged(trackPixelsPerSecond_);
}

void WaveformViewModel::setFollowProTools(bool value) {
    followProTools_ = value;
    emit followProToolsChanged(followProTools_);
}

void WaveformViewModel::setMidiConfigWarningPending(bool value) {
    midiConfigWarningPending_ = value;
    emit midiConfigWarningPendingChanged(midiConfigWarningPending_);
}

// The session watch raises this through its raisePluginLostWarning hook, which sets true and never
// false; taking the warning down is left to other callers.
void WaveformViewModel::setPluginLostWarningPending(bool value) {
    pluginLostWarningPending_ = value;
    emit pluginLostWarningPendingChanged(pluginLostWarningPending_);
}

// The on/off switch, both centre coordinates, the height and the background each republish the
// gap-frame snapshot, so moving in x and y with two calls publishes twice.
void WaveformViewModel::setTcEnabled(bool value) {
    tcEnabled_ = value;
    emit tcEnabledChanged(tcEnabled_);
}

void WaveformViewModel::setTcCenterX(double value) {
    tcCenterX_ = value;
    emit tcCenterXChanged(tcCenterX_);
}

void WaveformViewModel::setTcCenterY(double value) {
    tcCenterY_ = value;
    emit tcCenterYChanged(tcCenterY_);
}

void WaveformViewModel::setTcHeight(double value) {
    tcHeight_ = value;
    emit tcHeightChanged(tcHeight_);
}

void WaveformViewModel::setTcBackground(double value) {
    tcBackground_ = value;
    emit tcBackgroundChanged(tcBackground_);
}

// Unlike the tc setters above, its signal is not in the constructor's list of connections that
// republish the gap-frame snapshot.
void WaveformViewModel::setTcCardExpanded(bool value) {
    tcCardExpanded_ = value;
    emit tcCardExpandedChanged(tcCardExpanded_);
}

void WaveformViewModel::setEditOriginSeconds(double value) {
    editOriginSeconds_ = value;
    emit editOriginSecondsChanged(editOriginSeconds_);
}

void WaveformViewModel::setDeckLinkModeDescription(const std::optional<std::string>& value) {
    deckLinkModeDescription_ = value;
    emit deckLinkModeDescriptionChanged(deckLinkModeDescription_);
}

void WaveformViewModel::setDeckLinkHealth(const std::optional<CardHealth>& value) {
    deckLinkHealth_ = value;
    emit deckLinkHealthChanged(deckLinkHealth_);
}

void WaveformViewModel::setActiveColorTarget(const std::optional<ColorTarget>& value) {
    activeColorTarget_ = value;
    emit activeColorTargetChanged(activeColorTarget_);
}

void WaveformViewModel::setSettingsVisible(bool value) {
    settingsVisible_ = value;
    emit settingsVisibleChanged(settingsVisible_);
}

void WaveformViewModel::setHelpVisible(bool value) {
    helpVisible_ = value;
    emit helpVisibleChanged(helpVisible_);
}

void WaveformViewModel::setShowDebugPanel(bool value) {
    showDebugPanel_ = value;
    emit showDebugPanelChanged(showDebugPanel_);
}

void WaveformViewModel::setAvailableUpdate(const std::optional<AvailableUpdate>& value) {
    availableUpdate_ = value;
    emit availableUpdateChanged(availableUpdate_);
}

// While this holds a value, pushLearnedStateToPlugins returns without sending. It has to go back
// to an empty optional when the learn ends, or a later connection gets no re-seed.
void WaveformViewModel::setBatchLearn(const std::optional<BatchLearn>& value) {
    batchLearn_ = value;
    emit batchLearnChanged(batchLearn_);
}

// Holds the re-seed back on its own, even with no batchLearn_ value, so both have to be cleared
// before learned segments are sent again.
void WaveformViewModel::setLearnStarting(bool value) {
    learnStarting_ = value;
    emit learnStartingChanged(learnStarting_);
}

void WaveformViewModel::setLearnSummary(const std::optional<LearnSummary>& value) {
    learnSummary_ = value;
    emit learnSummaryChanged(learnSummary_);
}

// The key has to stay the same as the one the constructor reads. There a missing key counts as
// true, so only a stored false keeps band 1 out after a restart.
void WaveformViewModel::setWaveform1InLearn(bool value) {
    waveform1InLearn_ = value;
    // Written before the signal, so a slot that reads the defaults finds the new value there.
    defaults_.set(QStringLiteral("waveform1InLearn"), waveform1InLearn_);
    emit waveform1InLearnChanged(waveform1InLearn_);
}

// Stored under its own key, so the two bands are remembered independently: band 1 can stay in
// while band 2 is left out.
void WaveformViewModel::setWaveform2InLearn(bool value) {
    waveform2InLearn_ = value;
    defaults_.set(QStringLiteral("waveform2InLearn"), waveform2InLearn_);
    emit waveform2InLearnChanged(waveform2InLearn_);
}

// Read back with boolValue in the constructor, without the fallback to true that the two band
// flags have.
void WaveformViewModel::setSkipLearnSuccessConfirmation(bool value) {
    skipLearnSuccessConfirmation_ = value;
    defaults_.set(QStringLiteral("skipLearnSuccessConfirmation"), skipLearnSuccessConfirmation_);
    emit skipLearnSuccessConfirmationChanged(skipLearnSuccessConfirmation_);
}

void WaveformViewModel::setLearnReelFraction(const std::optional<double>& value) {
    learnReelFraction_ = value;
    emit learnReelFractionChanged(learnReelFraction_);
}

void WaveformViewModel::setLearnSlowDualNoAX(bool value) {
    learnSlowDualNoAX_ = value;
    emit learnSlowDualNoAXChanged(learnSlowDualNoAX_);
}

void WaveformViewModel::setLearnProjectedFastSeconds(const std::optional<double>& value) {
    learnProjectedFastSeconds_ = value;
    emit learnProjectedFastSecondsChanged(learnProjectedFastSeconds_);
}

void WaveformViewModel::setAxAccessJustGranted(bool value) {
    axAccessJustGranted_ = value;
    emit axAccessJustGrantedChanged(axAccessJustGranted_);
}

void WaveformViewModel::setAxGrantedNeedsRelaunch(bool value) {
    axGrantedNeedsRelaunch_ = value;
    emit axGrantedNeedsRelaunchChanged(axGrantedNeedsRelaunch_);
}

// Survives a restart: the constructor reads the same key back into the member, and does so without
// emitting this signal.
void WaveformViewModel::setAxPromoSuppressed(bool value) {
    axPromoSuppressed_ = value;
    defaults_.set(QStringLiteral("axPromoSuppressed"), axPromoSuppressed_);
    emit axPromoSuppressedChanged(axPromoSuppressed_);
}

void WaveformViewModel::setWaveform2Visible(bool value) {
    waveform2Visible_ = value;
    emit waveform2VisibleChanged(waveform2Visible_);
}

void WaveformViewModel::setWaveform2Name(const std::string& value) {
    waveform2Name_ = value;
    emit waveform2NameChanged(waveform2Name_);
}

void WaveformViewModel::setWaveform2Color(const SrgbColor& value) {
    waveform2Color_ = value;
    emit waveform2ColorChanged(waveform2Color_);
}

void WaveformViewModel::setWaveform2Height(double value) {
    waveform2Height_ = value;
    emit waveform2HeightChanged(waveform2Height_);
}

// Band 2's counterpart of manualGain_: the constructor multiplies it by cacheAutoGain2_, so
// changing one band's factor leaves the other band's gain alone.
void WaveformViewModel::setWaveform2Gain(double value) {
    waveform2Gain_ = value;
    emit waveform2GainChanged(waveform2Gain_);
}

void WaveformViewModel::setWaveform2VerticalPosition(double value) {
    waveform2VerticalPosition_ = value;
    emit waveform2VerticalPositionChanged(waveform2VerticalPosition_);
}

void WaveformViewModel::setWaveform1Name(const std::string& value) {
    waveform1Name_ = value;
    emit waveform1NameChanged(waveform1Name_);
}

void WaveformViewModel::setWaveform2HasData(bool value) {
    waveform2HasData_ = value;
    emit waveform2HasDataChanged(waveform2HasData_);
}

void WaveformViewModel::setImportSessionWaveformLook(bool value) {
    importSessionWaveformLook_ = value;
    emit importSessionWaveformLookChanged(importSessionWaveformLook_);
}

// Takes the full set, so opening one more waveform means passing the open ones plus the new
// number; a number added twice still counts once.
void WaveformViewModel::setExpandedWaveforms(const std::set<int>& value) {
    expandedWaveforms_ = value;
    emit expandedWaveformsChanged(expandedWaveforms_);
}

void WaveformViewModel::setBand1Source(const std::string& value) {
    band1Source_ = value;
    emit band1SourceChanged(band1Source_);
}

void WaveformViewModel::setBand2Source(const std::string& value) {
    band2Source_ = value;
    emit band2SourceChanged(band2Source_);
}

// reconcileReelsOnPluginConnect reads this list to recognise a session's first instance. If the
// new instance is listed before that call, the list is no longer empty and the reels are pushed at
// once instead of after the wait.
void WaveformViewModel::setPluginInstances(const std::vector<PluginInstance>& value) {
    pluginInstances_ = value;
    emit pluginInstancesChanged(pluginInstances_);
}

}  // namespace qv
