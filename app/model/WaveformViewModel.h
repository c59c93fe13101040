#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/decklink/CardOutputPort.h"
#include "app/link/LinkModelPort.h"
#include "app/link/MMCListener.h"
#include "app/link/SessionRecords.h"
#include "app/model/AvailableUpdate.h"
#include "app/model/BoundedProcess.h"
#include "app/model/LearnProToolsReads.h"
#include "app/model/SampleBand.h"
#include "app/model/SessionWatchPort.h"
#include "app/model/SrgbColor.h"
#include "engine/GlCompositorParams.h"
#include "engine/PixelBuffer.h"
#include "engine/Reel.h"
#include "engine/Timecode.h"
#include "engine/Uuid.h"
#include "engine/VideoInfo.h"
#include "engine/base/Liveness.h"
#include "engine/base/MainExecutor.h"

class QProcess;

namespace QCoro {
template <typename T>
class Task;
}

namespace qv {

class BounceClientProcess;
class BounceFolderSurvey;
class LearnProToolsReads;
class CompositionMemo;
class GlCompositor;
class ReelRouterPort;
namespace ax {
class Accessibility;
}
class Scheduler;
class SerialQueue;
class TransportClock;
class UserDefaults;
class WaveformDataStore;

// The application model: the one observable state object. Windows bind to its published
// properties; the plug-in link, the MIDI listener, the learn workflow and the windows call its
// operations; it drives the reel router, the card manager and the line sender to the plug-ins.
//
// Published properties are Q_PROPERTYs whose NOTIFY signal carries the new value and fires on
// every assignment, also of an unchanged value. Properties without a WRITE are assigned only by
// the model's own operations.
//
// Thread: main (the MainExecutor), with one exception: fallbackGapFrame() runs on the preview
// views' render threads and reads only objects with their own locks and the gap-frame snapshot.
class WaveformViewModel : public QObject, public LinkModelPort {
    Q_OBJECT
    // Tests set the state that later-built members (MIDI following, learn) own.
    friend class WaveformViewModelTestAccess;

public:
    // What band 1 shows.
    enum class DataSource { simulation, plugin };
    Q_ENUM(DataSource)
    // Which colour the shared colour panel edits.
    enum class ColorTarget { waveform, waveform2, playhead };
    Q_ENUM(ColorTarget)

    using SessionBandSettings = qv::SessionBandSettings;
    using SavedReelEntry = qv::SavedReelEntry;

    // One plug-in instance that announced itself on a connection (id: its socket descriptor).
    struct PluginInstance {
        int32_t id = 0;
        std::string track;
        int64_t connectedAtNs = 0;
        bool operator==(const PluginInstance&) const = default;
    };

    // A session reel that failed to reopen; its identity is its path.
    struct UnresolvedReel {
        enum class Reason { missing, unreadable, formatMismatch };
        std::string path;
        double startSeconds = 0;
        double durationSeconds = 0;
        Reason reason = Reason::missing;
        // What the user reads of why, when the reason alone does not say it (the frame rate
        // that a movie reads as); empty otherwise.
        std::string detail;
        bool operator==(const UnresolvedReel&) const = default;
    };

    // The default colours of the two bands.
    struct BandDefaults {
        static const SrgbColor& color1();
        static const SrgbColor& color2();
    };

    // The reel being learned in a batch.
    struct BatchLearn {
        Uuid reelId;
        int index = 0;
        int total = 0;
        bool operator==(const BatchLearn&) const = default;
    };

    // Outcome of a learn: reels done, reels asked for, why fewer were done (or empty).
    struct LearnSummary {
        int done = 0;
        int total = 0;
        std::string reason;
        bool operator==(const LearnSummary&) const = default;
    };

    // Where the scripting client was found: the script or the compiled program.
    struct PtslExecutable {
        enum class Kind { script, compiled };
        Kind kind = Kind::script;
        std::string path;
        bool operator==(const PtslExecutable&) const = default;
    };

    // A session time range, seconds.
    struct TimeSpan {
        double start = 0;
        double end = 0;
        bool operator==(const TimeSpan&) const = default;
    };

    // One waveform segment as it entered a band, kept to be sent back to the plug-ins.
    struct LearnedSegment {
        int band = 1;
        double startSeconds = 0;
        std::vector<float> samples;
    };

    // A band paired with a plug-in track.
    struct BandTrack {
        int band = 0;
        std::string track;
        bool operator==(const BandTrack&) const = default;
    };
    // How one bounce run ended; `reason` is what the user reads when it failed.
    struct BounceOutcome {
        enum class Kind { succeeded, cancelled, failed };
        Kind kind = Kind::succeeded;
        std::string reason;
        bool operator==(const BounceOutcome&) const = default;
    };
    // One source of a mix export and the band its envelope goes to.
    struct BandBus {
        int band = 0;
        std::string bus;
        bool operator==(const BandBus&) const = default;
    };

    // For the debug sheet; times are MainExecutor nanoseconds.
    struct MidiDiagnosticSnapshot {
        std::optional<int64_t> lastMMCLocate;
        std::optional<int64_t> lastMTCRateUpdate;
        std::optional<double> mtcRate;
    };

    // What the model is built with. Times of the model ("dates" included) are MainExecutor
    // nanoseconds.
    struct Services {
        MainExecutor& main;
        UserDefaults& defaults;
        // Made in the constructor; a card manager without a card when empty.
        std::function<std::unique_ptr<CardOutputPort>()> makeCardOutput;
        // Made last in the constructor; the MIDI listener itself when empty.
        std::function<std::unique_ptr<MMCListener>(MMCListener::Callbacks)> makeMidiListener;
        // The session watch and what it knows of Pro Tools; must outlive the model. When empty,
        // the model runs its own SessionWatch over `accessibility`; without that either, Pro
        // Tools never counts as running: the last socket's loss ends the session at once.
        SessionWatchPort* sessionWatch = nullptr;
        // What the model may see of Pro Tools; must outlive the model.
        ax::Accessibility* accessibility = nullptr;
        // The scripting client's session query for the watch; the client itself when empty.
        std::function<void(std::function<void(ProToolsSighting)>)> sessionQuery{};
        // Runs work off the main thread (the re-seed's formatting, the learn's analysis); the
        // system one when empty.
        Scheduler* scheduler = nullptr;
        // What the learn plan reads of Pro Tools; must outlive the model. When empty, nothing is
        // trusted and every answer is empty, so learns bounce each track.
        LearnProToolsReads* learnReads = nullptr;
    };

    Q_PROPERTY(DataSource dataSource READ dataSource NOTIFY dataSourceChanged)
    Q_PROPERTY(std::vector<TimeSpan> learnedSpans READ learnedSpans NOTIFY learnedSpansChanged)
    Q_PROPERTY(bool pluginConnected READ pluginConnected NOTIFY pluginConnectedChanged)
    Q_PROPERTY(std::string pluginState READ pluginState NOTIFY pluginStateChanged)
    // Why the plug-in socket is not served, empty while it is: the console says why no plug-in
    // can connect. Notifies on change only.
    Q_PROPERTY(std::string pluginServingFailure READ pluginServingFailure NOTIFY
                   pluginServingFailureChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(
        bool pluginConnectionFlash READ pluginConnectionFlash NOTIFY pluginConnectionFlashChanged)
    Q_PROPERTY(bool pluginLostBannerVisible READ pluginLostBannerVisible NOTIFY
                   pluginLostBannerVisibleChanged)
    Q_PROPERTY(
        bool pluginPositionStalled READ pluginPositionStalled NOTIFY pluginPositionStalledChanged)
    Q_PROPERTY(bool isBlockedByFrameRateMismatch READ isBlockedByFrameRateMismatch NOTIFY
                   isBlockedByFrameRateMismatchChanged)
    Q_PROPERTY(std::string frameRateBlockMessage READ frameRateBlockMessage NOTIFY
                   frameRateBlockMessageChanged)
    Q_PROPERTY(bool frameRateHoldNoticePending READ frameRateHoldNoticePending NOTIFY
                   frameRateHoldNoticePendingChanged)
    Q_PROPERTY(double lookaheadSeconds READ lookaheadSeconds WRITE setLookaheadSeconds NOTIFY
                   lookaheadSecondsChanged)
    Q_PROPERTY(double pastSeconds READ pastSeconds WRITE setPastSeconds NOTIFY pastSecondsChanged)
    Q_PROPERTY(double cardOutputOffsetMs READ cardOutputOffsetMs WRITE setCardOutputOffsetMs NOTIFY
                   cardOutputOffsetMsChanged)
    Q_PROPERTY(double previewOutputOffsetMs READ previewOutputOffsetMs WRITE
                   setPreviewOutputOffsetMs NOTIFY previewOutputOffsetMsChanged)
    Q_PROPERTY(
        double playheadRatio READ playheadRatio WRITE setPlayheadRatio NOTIFY playheadRatioChanged)
    Q_PROPERTY(double playheadThickness READ playheadThickness WRITE setPlayheadThickness NOTIFY
                   playheadThicknessChanged)
    Q_PROPERTY(SrgbColor waveformColor READ waveformColor WRITE setWaveformColor NOTIFY
                   waveformColorChanged)
    Q_PROPERTY(SrgbColor playheadColor READ playheadColor WRITE setPlayheadColor NOTIFY
                   playheadColorChanged)
    Q_PROPERTY(bool waveformVisible READ waveformVisible WRITE setWaveformVisible NOTIFY
                   waveformVisibleChanged)
    Q_PROPERTY(double waveformVerticalPosition READ waveformVerticalPosition WRITE
                   setWaveformVerticalPosition NOTIFY waveformVerticalPositionChanged)
    Q_PROPERTY(double waveformHeight READ waveformHeight WRITE setWaveformHeight NOTIFY
                   waveformHeightChanged)
    Q_PROPERTY(double waveformOutline READ waveformOutline WRITE setWaveformOutline NOTIFY
                   waveformOutlineChanged)
    Q_PROPERTY(double waveformBackgroundOpacity READ waveformBackgroundOpacity WRITE
                   setWaveformBackgroundOpacity NOTIFY waveformBackgroundOpacityChanged)
    Q_PROPERTY(double manualGain READ manualGain WRITE setManualGain NOTIFY manualGainChanged)
    Q_PROPERTY(std::optional<std::string> loadedVideoName READ loadedVideoName WRITE
                   setLoadedVideoName NOTIFY loadedVideoNameChanged)
    Q_PROPERTY(std::optional<VideoInfo> loadedVideoInfo READ loadedVideoInfo WRITE
                   setLoadedVideoInfo NOTIFY loadedVideoInfoChanged)
    Q_PROPERTY(std::optional<std::string> mediaStartTC READ mediaStartTC WRITE setMediaStartTC
                   NOTIFY mediaStartTCChanged)
    Q_PROPERTY(std::optional<VideoInfo> sessionFormat READ sessionFormat WRITE setSessionFormat
                   NOTIFY sessionFormatChanged)
    Q_PROPERTY(std::optional<TimecodeConvention> proToolsSessionRate READ proToolsSessionRate WRITE
                   setProToolsSessionRate NOTIFY proToolsSessionRateChanged)
    Q_PROPERTY(bool isVideoPoppedOut READ isVideoPoppedOut WRITE setIsVideoPoppedOut NOTIFY
                   isVideoPoppedOutChanged)
    Q_PROPERTY(bool isVideoFullscreen READ isVideoFullscreen WRITE setIsVideoFullscreen NOTIFY
                   isVideoFullscreenChanged)
    Q_PROPERTY(bool isVideoPinnedOnTop READ isVideoPinnedOnTop WRITE setIsVideoPinnedOnTop NOTIFY
                   isVideoPinnedOnTopChanged)
    Q_PROPERTY(std::vector<Reel> reels READ reels WRITE setReels NOTIFY reelsChanged)
    Q_PROPERTY(std::vector<UnresolvedReel> unresolvedReels READ unresolvedReels WRITE
                   setUnresolvedReels NOTIFY unresolvedReelsChanged)
    Q_PROPERTY(
        std::optional<std::vector<SavedReelEntry>> pendingReelsRestore READ pendingReelsRestore
            WRITE setPendingReelsRestore NOTIFY pendingReelsRestoreChanged)
    Q_PROPERTY(double trackPixelsPerSecond READ trackPixelsPerSecond WRITE setTrackPixelsPerSecond
                   NOTIFY trackPixelsPerSecondChanged)
    Q_PROPERTY(bool followProTools READ followProTools WRITE setFollowProTools NOTIFY
                   followProToolsChanged)
    Q_PROPERTY(bool midiConfigWarningPending READ midiConfigWarningPending NOTIFY
                   midiConfigWarningPendingChanged)
    Q_PROPERTY(bool pluginLostWarningPending READ pluginLostWarningPending NOTIFY
                   pluginLostWarningPendingChanged)
    Q_PROPERTY(bool tcEnabled READ tcEnabled WRITE setTcEnabled NOTIFY tcEnabledChanged)
    Q_PROPERTY(double tcCenterX READ tcCenterX WRITE setTcCenterX NOTIFY tcCenterXChanged)
    Q_PROPERTY(double tcCenterY READ tcCenterY WRITE setTcCenterY NOTIFY tcCenterYChanged)
    Q_PROPERTY(double tcHeight READ tcHeight WRITE setTcHeight NOTIFY tcHeightChanged)
    Q_PROPERTY(
        double tcBackground READ tcBackground WRITE setTcBackground NOTIFY tcBackgroundChanged)
    Q_PROPERTY(bool tcCardExpanded READ tcCardExpanded WRITE setTcCardExpanded NOTIFY
                   tcCardExpandedChanged)
    Q_PROPERTY(double editOriginSeconds READ editOriginSeconds NOTIFY editOriginSecondsChanged)
    Q_PROPERTY(std::optional<std::string> deckLinkModeDescription READ deckLinkModeDescription WRITE
                   setDeckLinkModeDescription NOTIFY deckLinkModeDescriptionChanged)
    Q_PROPERTY(std::optional<CardHealth> deckLinkHealth READ deckLinkHealth WRITE setDeckLinkHealth
                   NOTIFY deckLinkHealthChanged)
    Q_PROPERTY(std::optional<ColorTarget> activeColorTarget READ activeColorTarget WRITE
                   setActiveColorTarget NOTIFY activeColorTargetChanged)
    Q_PROPERTY(bool settingsVisible READ settingsVisible WRITE setSettingsVisible NOTIFY
                   settingsVisibleChanged)
    Q_PROPERTY(bool helpVisible READ helpVisible WRITE setHelpVisible NOTIFY helpVisibleChanged)
    Q_PROPERTY(bool showDebugPanel READ showDebugPanel WRITE setShowDebugPanel NOTIFY
                   showDebugPanelChanged)
    Q_PROPERTY(std::optional<AvailableUpdate> availableUpdate READ availableUpdate WRITE
                   setAvailableUpdate NOTIFY availableUpdateChanged)
    Q_PROPERTY(std::optional<BatchLearn> batchLearn READ batchLearn NOTIFY batchLearnChanged)
    Q_PROPERTY(bool learnStarting READ learnStarting NOTIFY learnStartingChanged)
    Q_PROPERTY(
        std::optional<LearnSummary> learnSummary READ learnSummary NOTIFY learnSummaryChanged)
    Q_PROPERTY(bool waveform1InLearn READ waveform1InLearn WRITE setWaveform1InLearn NOTIFY
                   waveform1InLearnChanged)
    Q_PROPERTY(bool waveform2InLearn READ waveform2InLearn WRITE setWaveform2InLearn NOTIFY
                   waveform2InLearnChanged)
    Q_PROPERTY(bool skipLearnSuccessConfirmation READ skipLearnSuccessConfirmation WRITE
                   setSkipLearnSuccessConfirmation NOTIFY skipLearnSuccessConfirmationChanged)
    Q_PROPERTY(std::optional<double> learnReelFraction READ learnReelFraction NOTIFY
                   learnReelFractionChanged)
    Q_PROPERTY(bool learnSlowDualNoAX READ learnSlowDualNoAX NOTIFY learnSlowDualNoAXChanged)
    Q_PROPERTY(std::optional<double> learnProjectedFastSeconds READ learnProjectedFastSeconds NOTIFY
                   learnProjectedFastSecondsChanged)
    Q_PROPERTY(bool axAccessJustGranted READ axAccessJustGranted NOTIFY axAccessJustGrantedChanged)
    Q_PROPERTY(bool axGrantedNeedsRelaunch READ axGrantedNeedsRelaunch NOTIFY
                   axGrantedNeedsRelaunchChanged)
    Q_PROPERTY(bool axPromoSuppressed READ axPromoSuppressed WRITE setAxPromoSuppressed NOTIFY
                   axPromoSuppressedChanged)
    Q_PROPERTY(bool waveform2Visible READ waveform2Visible WRITE setWaveform2Visible NOTIFY
                   waveform2VisibleChanged)
    Q_PROPERTY(std::string waveform2Name READ waveform2Name WRITE setWaveform2Name NOTIFY
                   waveform2NameChanged)
    Q_PROPERTY(SrgbColor waveform2Color READ waveform2Color WRITE setWaveform2Color NOTIFY
                   waveform2ColorChanged)
    Q_PROPERTY(double waveform2Height READ waveform2Height WRITE setWaveform2Height NOTIFY
                   waveform2HeightChanged)
    Q_PROPERTY(
        double waveform2Gain READ waveform2Gain WRITE setWaveform2Gain NOTIFY waveform2GainChanged)
    Q_PROPERTY(double waveform2VerticalPosition READ waveform2VerticalPosition WRITE
                   setWaveform2VerticalPosition NOTIFY waveform2VerticalPositionChanged)
    Q_PROPERTY(std::string waveform1Name READ waveform1Name WRITE setWaveform1Name NOTIFY
                   waveform1NameChanged)
    Q_PROPERTY(bool waveform2HasData READ waveform2HasData NOTIFY waveform2HasDataChanged)
    Q_PROPERTY(bool importSessionWaveformLook READ importSessionWaveformLook WRITE
                   setImportSessionWaveformLook NOTIFY importSessionWaveformLookChanged)
    Q_PROPERTY(std::set<int> expandedWaveforms READ expandedWaveforms WRITE setExpandedWaveforms
                   NOTIFY expandedWaveformsChanged)
    Q_PROPERTY(
        std::string band1Source READ band1Source WRITE setBand1Source NOTIFY band1SourceChanged)
    Q_PROPERTY(
        std::string band2Source READ band2Source WRITE setBand2Source NOTIFY band2SourceChanged)
    Q_PROPERTY(std::vector<PluginInstance> pluginInstances READ pluginInstances NOTIFY
                   pluginInstancesChanged)

    explicit WaveformViewModel(Services services, QObject* parent = nullptr);
    ~WaveformViewModel() override;

    // ---- Published properties: read accessors -------------------------------------------------
    DataSource dataSource() const { return dataSource_; }
    const std::vector<TimeSpan>& learnedSpans() const { return learnedSpans_; }
    bool pluginConnected() const { return pluginConnected_; }
    const std::string& pluginState() const { return pluginState_; }
    const std::string& pluginServingFailure() const { return pluginServingFailure_; }
    bool isPlaying() const { return isPlaying_; }
    bool pluginConnectionFlash() const { return pluginConnectionFlash_; }
    bool pluginLostBannerVisible() const { return pluginLostBannerVisible_; }
    bool pluginPositionStalled() const { return pluginPositionStalled_; }
    bool isBlockedByFrameRateMismatch() const { return isBlockedByFrameRateMismatch_; }
    const std::string& frameRateBlockMessage() const { return frameRateBlockMessage_; }
    bool frameRateHoldNoticePending() const { return frameRateHoldNoticePending_; }
    double lookaheadSeconds() const { return lookaheadSeconds_; }
    double pastSeconds() const { return pastSeconds_; }
    double cardOutputOffsetMs() const { return cardOutputOffsetMs_; }
    double previewOutputOffsetMs() const { return previewOutputOffsetMs_; }
    double playheadRatio() const { return playheadRatio_; }
    double playheadThickness() const { return playheadThickness_; }
    const SrgbColor& waveformColor() const { return waveformColor_; }
    const SrgbColor& playheadColor() const { return playheadColor_; }
    bool waveformVisible() const { return waveformVisible_; }
    double waveformVerticalPosition() const { return waveformVerticalPosition_; }
    double waveformHeight() const { return waveformHeight_; }
    double waveformOutline() const { return waveformOutline_; }
    double waveformBackgroundOpacity() const { return waveformBackgroundOpacity_; }
    double manualGain() const { return manualGain_; }
    const std::optional<std::string>& loadedVideoName() const { return loadedVideoName_; }
    const std::optional<VideoInfo>& loadedVideoInfo() const { return loadedVideoInfo_; }
    const std::optional<std::string>& mediaStartTC() const { return mediaStartTC_; }
    const std::optional<VideoInfo>& sessionFormat() const { return sessionFormat_; }
    const std::optional<TimecodeConvention>& proToolsSessionRate() const {
        return proToolsSessionRate_;
    }
    bool isVideoPoppedOut() const { return isVideoPoppedOut_; }
    bool isVideoFullscreen() const { return isVideoFullscreen_; }
    bool isVideoPinnedOnTop() const { return isVideoPinnedOnTop_; }
    const std::vector<Reel>& reels() const { return reels_; }
    const std::vector<UnresolvedReel>& unresolvedReels() const { return unresolvedReels_; }
    const std::optional<std::vector<SavedReelEntry>>& pendingReelsRestore() const {
        return pendingReelsRestore_;
    }
    double trackPixelsPerSecond() const { return trackPixelsPerSecond_; }
    bool followProTools() const { return followProTools_; }
    bool midiConfigWarningPending() const { return midiConfigWarningPending_; }
    bool pluginLostWarningPending() const { return pluginLostWarningPending_; }
    bool tcEnabled() const { return tcEnabled_; }
    double tcCenterX() const { return tcCenterX_; }
    double tcCenterY() const { return tcCenterY_; }
    double tcHeight() const { return tcHeight_; }
    double tcBackground() const { return tcBackground_; }
    bool tcCardExpanded() const { return tcCardExpanded_; }
    double editOriginSeconds() const { return editOriginSeconds_; }
    const std::optional<std::string>& deckLinkModeDescription() const {
        return deckLinkModeDescription_;
    }
    const std::optional<CardHealth>& deckLinkHealth() const { return deckLinkHealth_; }
    const std::optional<ColorTarget>& activeColorTarget() const { return activeColorTarget_; }
    bool settingsVisible() const { return settingsVisible_; }
    bool helpVisible() const { return helpVisible_; }
    bool showDebugPanel() const { return showDebugPanel_; }
    const std::optional<AvailableUpdate>& availableUpdate() const { return availableUpdate_; }
    const std::optional<BatchLearn>& batchLearn() const { return batchLearn_; }
    bool learnStarting() const { return learnStarting_; }
    const std::optional<LearnSummary>& learnSummary() const { return learnSummary_; }
    bool waveform1InLearn() const { return waveform1InLearn_; }
    bool waveform2InLearn() const { return waveform2InLearn_; }
    bool skipLearnSuccessConfirmation() const { return skipLearnSuccessConfirmation_; }
    const std::optional<double>& learnReelFraction() const { return learnReelFraction_; }
    bool learnSlowDualNoAX() const { return learnSlowDualNoAX_; }
    const std::optional<double>& learnProjectedFastSeconds() const {
        return learnProjectedFastSeconds_;
    }
    bool axAccessJustGranted() const { return axAccessJustGranted_; }
    bool axGrantedNeedsRelaunch() const { return axGrantedNeedsRelaunch_; }
    bool axPromoSuppressed() const { return axPromoSuppressed_; }
    bool waveform2Visible() const { return waveform2Visible_; }
    const std::string& waveform2Name() const { return waveform2Name_; }
    const SrgbColor& waveform2Color() const { return waveform2Color_; }
    double waveform2Height() const { return waveform2Height_; }
    double waveform2Gain() const { return waveform2Gain_; }
    double waveform2VerticalPosition() const { return waveform2VerticalPosition_; }
    const std::string& waveform1Name() const { return waveform1Name_; }
    bool waveform2HasData() const { return waveform2HasData_; }
    bool importSessionWaveformLook() const { return importSessionWaveformLook_; }
    const std::set<int>& expandedWaveforms() const { return expandedWaveforms_; }
    const std::string& band1Source() const { return band1Source_; }
    const std::string& band2Source() const { return band2Source_; }
    const std::vector<PluginInstance>& pluginInstances() const { return pluginInstances_; }
    // What became of a rename: sent, or why not. The name's own refusals are the plug-in's
    // (instancename::judge), so that nothing is sent that the instance would drop unsaid.
    enum class RenameOutcome {
        sent,
        notListed,        // no listed instance announced the track (or no plug-in link)
        unchanged,        // the name it already has
        hiddenCharacter,  // a control, direction or invisible format character
        tooLong,          // more than instancename::kMaxCharacters characters
        nothingVisible,   // blanks only, or empty
        taken,            // another listed instance announces it
    };
    // Asks the listed instance that announced `track` to take `name` (spaces around it
    // dropped); the instance announces it back if it is one that names itself. Nothing is sent
    // unless the outcome is `sent`.
    RenameOutcome renamePluginInstance(const std::string& track, const std::string& name);

    // ---- Published properties: writers (the others are assigned by the model only) ----------
    void setLookaheadSeconds(double value);
    void setPastSeconds(double value);
    void setCardOutputOffsetMs(double value);
    void setPreviewOutputOffsetMs(double value);
    void setPlayheadRatio(double value);
    void setPlayheadThickness(double value);
    void setWaveformColor(const SrgbColor& value);
    void setPlayheadColor(const SrgbColor& value);
    void setWaveformVisible(bool value);
    void setWaveformVerticalPosition(double value);
    void setWaveformHeight(double value);
    void setWaveformOutline(double value);
    void setWaveformBackgroundOpacity(double value);
    void setManualGain(double value);
    void setLoadedVideoName(const std::optional<std::string>& value);
    void setLoadedVideoInfo(const std::optional<VideoInfo>& value);
    void setMediaStartTC(const std::optional<std::string>& value);
    void setSessionFormat(const std::optional<VideoInfo>& value);
    void setProToolsSessionRate(const std::optional<TimecodeConvention>& value);
    void setIsVideoPoppedOut(bool value);
    void setIsVideoFullscreen(bool value);
    void setIsVideoPinnedOnTop(bool value);
    void setReels(const std::vector<Reel>& value);
    void setUnresolvedReels(const std::vector<UnresolvedReel>& value);
    void setPendingReelsRestore(const std::optional<std::vector<SavedReelEntry>>& value);
    void setTrackPixelsPerSecond(double value);
    void setFollowProTools(bool value);
    void setTcEnabled(bool value);
    void setTcCenterX(double value);
    void setTcCenterY(double value);
    void setTcHeight(double value);
    void setTcBackground(double value);
    void setTcCardExpanded(bool value);
    void setDeckLinkModeDescription(const std::optional<std::string>& value);
    void setDeckLinkHealth(const std::optional<CardHealth>& value);
    void setActiveColorTarget(const std::optional<ColorTarget>& value);
    void setSettingsVisible(bool value);
    void setHelpVisible(bool value);
    void setShowDebugPanel(bool value);
    void setAvailableUpdate(const std::optional<AvailableUpdate>& value);
    void setWaveform1InLearn(bool value);
    void setWaveform2InLearn(bool value);
    void setSkipLearnSuccessConfirmation(bool value);
    void setAxPromoSuppressed(bool value);
    void setWaveform2Visible(bool value);
    void setWaveform2Name(const std::string& value);
    void setWaveform2Color(const SrgbColor& value);
    void setWaveform2Height(double value);
    void setWaveform2Gain(double value);
    void setWaveform2VerticalPosition(double value);
    void setWaveform1Name(const std::string& value);
    void setImportSessionWaveformLook(bool value);
    void setExpandedWaveforms(const std::set<int>& value);
    void setBand1Source(const std::string& value);
    void setBand2Source(const std::string& value);

    // ---- Plain properties that other parts of the application read or set -------------------
    // Band 1's samples, index 0 at session time 0.
    const SampleBand& allSamples() const { return allSamples_; }
    double cacheAutoGain() const { return cacheAutoGain_; }
    double cacheAutoGain2() const { return cacheAutoGain2_; }
    // The segments received, in order of arrival, one per band and start.
    const std::vector<LearnedSegment>& learnedSegmentsMirror() const {
        return learnedSegmentsMirror_;
    }
    std::optional<int> waveformNameEditingSlot;
    // Sends one line to every connected plug-in; lines are dropped while it is empty.
    std::function<void(const std::string& line)> sendToPlugin;
    // Counts the open plug-in connections; empty until the link runs.
    std::function<int()> livePluginSocketCount;
    // Restarts the application with a label for its log; nothing happens while it is empty.
    std::function<void(const std::string& label)> relaunchApplication;

    // The reel router, once the console has made one. Replaced on the main thread, read by the
    // preview views' render threads.
    std::shared_ptr<ReelRouterPort> reelRouter() const;
    // A router set here is first handed the preview views' drawable sizes reported so far.
    void setReelRouter(std::shared_ptr<ReelRouterPort> router);
    // A preview view's drawable size by its label, and its going: passed to the current router
    // and kept for any later one, which otherwise would compose for no known view (at twice the
    // movie's size) until the view is next resized. Main thread.
    void setPreviewTargetSize(const std::string& label, int64_t width, int64_t height);
    void clearPreviewTargetSize(const std::string& label);
    // A preview view's way to run a task on the main thread once it shows a frame drawn from
    // now (PreviewRenderLoop::afterNextDrawShown), by its label; an empty one for a view that
    // goes. Main thread.
    using PreviewShownHook = std::function<void(std::function<void()> shown)>;
    void setPreviewShownHook(const std::string& label, PreviewShownHook hook);
    // Runs `done` on the main thread once every preview view shows a frame drawn after this
    // call: at once without views, and after kPreviewShownGuardNs whatever a view does (one
    // that never draws again holds nothing up for long). Main thread.
    static constexpr int64_t kPreviewShownGuardNs = 1'000'000'000;
    void afterPreviewsShowNextDraw(std::function<void()> done);
    // Entered by the preview views' render threads around their calls into the model; ended
    // first thing in the destructor, which waits for a call under way.
    const std::shared_ptr<Liveness>& liveness() const { return liveness_; }

    // ---- Scrubbing from the reel track (main thread) -----------------------------------------
    // A scrub gesture against the reel router, nothing of it without one: its start puts the
    // router in scrub mode, each move pauses it at the time under the pointer as an external
    // seek, and its end leaves scrub mode, then settles the picture on `lastScrubbedSeconds`.
    void beginScrub();
    void scrubTo(double seconds);
    void endScrub(double lastScrubbedSeconds);
    // The reel router's session position at a host time; nothing without a router.
    std::optional<double> sessionPositionAt(uint64_t hostNs) const;

    // What the model runs on and stores its settings in; the console's reactions and questions
    // share them.
    MainExecutor& mainExecutor() const { return main_; }
    UserDefaults& defaults() const { return defaults_; }

    // Owned objects with their own locks, shared with the engine's provider functions.
    const std::shared_ptr<WaveformDataStore>& waveformStore() const { return waveformStore_; }
    const std::shared_ptr<WaveformDataStore>& waveformStore2() const { return waveformStore2_; }
    const std::shared_ptr<TimecodeTextFormatter>& tcFormatter() const { return tcFormatter_; }
    TransportClock& fallbackClock() const { return *fallbackClock_; }
    CardOutputPort& deckLinkManager() const { return *deckLinkManager_; }
    MMCListener* mmcListener() const { return mmcListener_.get(); }

    // ---- Waveform intake and learned spans --------------------------------------------------
    bool hasLearned(const Reel& reel) const;
    void noteReelRemoved(double start, double duration, const std::string& name);
    std::optional<std::string> reelReplacesLearnedVersion(double newStart, double newDuration,
                                                          float frameRate);
    void registerPluginTrack(const std::string& track) override;
    // The texts name the host from then on where they name the DAW (see SystemWording).
    void pluginHostAnnounced(int fd, const std::string& host) override;
    void setWaveformNameEditing(std::optional<int> slot);
    void setWaveformName(const std::string& name, int slot);
    std::string defaultBandName(int band) const;
    void loadPluginCache(std::vector<float> samples, double rate, double startSeconds,
                         int64_t band) override;

    // ---- Plug-in position following ----------------------------------------------------------
    bool pluginStalledNeedsBanner() const;
    // An absent editOrigin (refused by the link) keeps editOriginSeconds.
    void updateFromPlugin(double time, bool isPlaying, std::optional<double> editOrigin,
                          double rate, int wind, bool looping, int64_t receivedAtNs) override;
    void resumeFollowingProTools();
    void updatePluginState(const std::string& state) override;
    void acknowledgeFrameRateHoldNotice();
    void refreshFrameRateMismatchBlock();
    // True the first time it is asked for the current session rate (the import says once that
    // the session's rate and a reel's differ only by a pull-down the host did not report).
    bool takePullDownNotice();
    std::optional<TimecodeConvention> reelTimecodeConvention() const;
    void updateSessionFrameRate(int64_t base, bool drop, bool pullDown,
                                bool pullDownUnknown) override;
    // A rate whose pull-down the host reports.
    void updateSessionFrameRate(int64_t base, bool drop, bool pullDown) {
        updateSessionFrameRate(base, drop, pullDown, false);
    }
    // The host gives the session's rate but never says whether it is pulled down.
    bool sessionPullDownUnknown() const { return sessionPullDownUnknown_; }
    // While the reported position is stuck during play: the position run on from the play
    // anchor at `now` (MainExecutor nanoseconds); nothing otherwise.
    std::optional<double> reconstructedTime(int64_t now) const;

    // ---- Plug-in connection lifecycle --------------------------------------------------------
    void handlePluginSocketDisconnected() override;
    void pushLearnedStateToPlugins() override;
    void pluginConnectionEstablished() override;
    void pluginConnectionAnnounced(int fd, const std::string& track,
                                   int64_t connectedAtNs) override;
    void pluginConnectionClosed(int fd) override;
    // The socket path does not fit a socket address: the link serves nothing.
    void pluginServingChanged(const std::string& failure) override;
    void acknowledgePluginLostWarning();
    void triggerConnectionFlash();
    void refreshHeartbeat();
    // The session watch confirmed that the session seen at the loss is still open.
    void maybeFireFastLossAlert();
    // Declares the session ended: ends the watch, logs "FIN DE SESSION (<reason>)", forgets the
    // offers and the unresolved reels and returns to the simulated state, without telling the
    // plug-ins (a plug-in of the next session may already listen).
    void endSession(const std::string& reason);

    // ---- Reel list sync with the plug-in ----------------------------------------------------
    std::vector<UnresolvedReel> offlineReels() const;
    int beginReelsRestore();
    // The newest restore's generation while it runs, else nothing.
    std::optional<int> restoringReelsGeneration() const { return restoringReelsGeneration_; }
    void endReelsRestore(int generation);
    void noteUnresolvedReel(const SavedReelEntry& entry, UnresolvedReel::Reason reason,
                            int generation, std::string detail = {});
    // A placed reel whose movie was lost while it played: listed like a reel that failed to
    // reopen, whether or not a restore runs, in place of what an earlier failure of its path
    // noted (its caller then takes it off the timeline, so the session keeps it in its list).
    void noteReelOffline(const SavedReelEntry& entry, UnresolvedReel::Reason reason,
                         std::string detail);
    void dropUnresolvedReel(const std::string& path);
    void offerReelsRestore(const std::vector<SavedReelEntry>& reels) override;
    void reconcileReelsOnPluginConnect() override;
    void resetReelsRestoreArbitration();
    void pushCurrentReelsToPlugins();
    // "reels_changed" with these reels and the unresolved ones not among them, by start.
    void sendReelsToPlugin(const std::vector<Reel>& reels);

    // ---- MIDI following ----------------------------------------------------------------------
    MidiDiagnosticSnapshot midiDiagnosticSnapshot() const;
    void acknowledgeMIDIConfigWarning();

    // ---- Compositor parameters, timecode box and gap frames ----------------------------------
    void pushTimecodeSettingsToSession();
    void applyTimecodeSettings(bool on, double x, double y, double size, double bg) override;
    GlCompositorParams compositorParams() const;
    // The session's timecode convention and origin into tcFormatter, the pull-down into the MIDI
    // listener.
    void refreshTCFormatter();
    // The preview's frame while no reel router exists: the bands, playhead and timecode box over
    // black at the fallback clock's position for that host time; empty when none can be made, or
    // when the view's `memo` says the view shows that picture already.
    // Thread: any (the preview views' render threads, possibly both at once).
    PixelBuffer fallbackGapFrame(uint64_t hostNs, CompositionMemo* memo = nullptr);
    // The automatic gain of a band's samples: lifts quiet material, never below 1.
    static double autoGain(const std::vector<float>& samples, float target, float maxGain);
    static double autoGainForPeak(float peak, float target, float maxGain);

    // ---- Learn workflow ----------------------------------------------------------------------
    bool bandIncludedInLearn(int band) const;
    bool hasAnyLearn() const;
    std::optional<Uuid> batchLearnActiveReelId() const;
    int batchLearnIndex() const;
    int batchLearnTotal() const;
    void dismissLearnSummary();
    void triggerOfflineLearn(std::optional<double> startSeconds, std::optional<double> endSeconds);
    void ingestBounce(const std::string& directory, const std::vector<std::string>& sources,
                      double startSeconds);
    void relaunchForAccessibility();
    void requestAccessibilityAccess();
    void learnSelection();
    void noteBounceProgress(double pct);
    void cancelOfflineLearn();
    void learnReels(const std::vector<Reel>& reels, std::optional<TimeSpan> boundsOverride);
    void cancelBatchLearn();
    // The plug-in asked to stop the running learn.
    void cancelLearnFromPlugin() override;
    std::vector<std::string> ignoredPluginTracks() const;
    std::vector<BandTrack> bandsExcludedFromLearn() const;
    std::vector<BandTrack> currentLearnTargetsPreview(bool applyIncludeFilter) const;
    // May record automatically paired tracks as band sources and push those bands' settings.
    std::vector<BandTrack> currentLearnTargets(bool applyIncludeFilter);
    // "59 s", "1 min 00 s", "60 min 00 s": whole seconds, halves away from zero.
    static std::string formatLearnDuration(double seconds);

    // ---- Band looks ----------------------------------------------------------------------------
    void toggleWaveformExpanded(int band);
    void applySessionBandSettings(const SessionBandSettings& settings) override;
    void pushBandSettingsToSession(int band);
    void swapBandAssignments();

    // ---- Scripting client --------------------------------------------------------------------
    // Any thread. The script beside the executable, else the compiled client; only a file that
    // passes ptsl::trustedClientPath() counts (a refused one is logged and passed over).
    static std::optional<PtslExecutable> findPtslScript(const std::string& name);
    // Any thread. Sets program, arguments and environment; the caller sets the channels and
    // starts the process.
    static void configurePtslProcess(QProcess& process, const PtslExecutable& executable,
                                     const std::vector<std::string>& extraArgs);
    // Any thread. The interpreter for the script, chosen once per process on first use.
    static std::optional<std::string> resolvedPython3();

    // ---- Model lifecycle -----------------------------------------------------------------------
    void resetToSimulation();
    void unloadAllReels();
    void releaseVideoChain();
    void handleWaveformCleared() override;
    // Empties learnedSegmentsMirror, then sends {"type":"clear_waveform"}.
    void sendClearWaveformCommand();

signals:
    void dataSourceChanged(DataSource value);
    void learnedSpansChanged(const std::vector<TimeSpan>& value);
    void pluginConnectedChanged(bool value);
    // A plug-in named its host differently: the texts that name the DAW are due again.
    void pluginHostChanged();
    void pluginStateChanged(const std::string& value);
    void pluginServingFailureChanged(const std::string& value);
    void isPlayingChanged(bool value);
    void pluginConnectionFlashChanged(bool value);
    void pluginLostBannerVisibleChanged(bool value);
    void pluginPositionStalledChanged(bool value);
    void isBlockedByFrameRateMismatchChanged(bool value);
    void frameRateBlockMessageChanged(const std::string& value);
    void frameRateHoldNoticePendingChanged(bool value);
    void lookaheadSecondsChanged(double value);
    void pastSecondsChanged(double value);
    void cardOutputOffsetMsChanged(double value);
    void previewOutputOffsetMsChanged(double value);
    void playheadRatioChanged(double value);
    void playheadThicknessChanged(double value);
    void waveformColorChanged(const SrgbColor& value);
    void playheadColorChanged(const SrgbColor& value);
    void waveformVisibleChanged(bool value);
    void waveformVerticalPositionChanged(double value);
    void waveformHeightChanged(double value);
    void waveformOutlineChanged(double value);
    void waveformBackgroundOpacityChanged(double value);
    void manualGainChanged(double value);
    void loadedVideoNameChanged(const std::optional<std::string>& value);
    void loadedVideoInfoChanged(const std::optional<VideoInfo>& value);
    void mediaStartTCChanged(const std::optional<std::string>& value);
    void sessionFormatChanged(const std::optional<VideoInfo>& value);
    void proToolsSessionRateChanged(const std::optional<TimecodeConvention>& value);
    void isVideoPoppedOutChanged(bool value);
    void isVideoFullscreenChanged(bool value);
    void isVideoPinnedOnTopChanged(bool value);
    void reelsChanged(const std::vector<Reel>& value);
    void unresolvedReelsChanged(const std::vector<UnresolvedReel>& value);
    void pendingReelsRestoreChanged(const std::optional<std::vector<SavedReelEntry>>& value);
    void trackPixelsPerSecondChanged(double value);
    void followProToolsChanged(bool value);
    void midiConfigWarningPendingChanged(bool value);
    void pluginLostWarningPendingChanged(bool value);
    void tcEnabledChanged(bool value);
    void tcCenterXChanged(double value);
    void tcCenterYChanged(double value);
    void tcHeightChanged(double value);
    void tcBackgroundChanged(double value);
    void tcCardExpandedChanged(bool value);
    void editOriginSecondsChanged(double value);
    void deckLinkModeDescriptionChanged(const std::optional<std::string>& value);
    void deckLinkHealthChanged(const std::optional<CardHealth>& value);
    void activeColorTargetChanged(const std::optional<ColorTarget>& value);
    void settingsVisibleChanged(bool value);
    void helpVisibleChanged(bool value);
    void showDebugPanelChanged(bool value);
    void availableUpdateChanged(const std::optional<AvailableUpdate>& value);
    void batchLearnChanged(const std::optional<BatchLearn>& value);
    void learnStartingChanged(bool value);
    void learnSummaryChanged(const std::optional<LearnSummary>& value);
    void waveform1InLearnChanged(bool value);
    void waveform2InLearnChanged(bool value);
    void skipLearnSuccessConfirmationChanged(bool value);
    void learnReelFractionChanged(const std::optional<double>& value);
    void learnSlowDualNoAXChanged(bool value);
    // The learning overlay lowers its panel so the system's prompt or settings are not hidden.
    void lowerLearnMaskRequested();
    void learnProjectedFastSecondsChanged(const std::optional<double>& value);
    void axAccessJustGrantedChanged(bool value);
    void axGrantedNeedsRelaunchChanged(bool value);
    void axPromoSuppressedChanged(bool value);
    void waveform2VisibleChanged(bool value);
    void waveform2NameChanged(const std::string& value);
    void waveform2ColorChanged(const SrgbColor& value);
    void waveform2HeightChanged(double value);
    void waveform2GainChanged(double value);
    void waveform2VerticalPositionChanged(double value);
    void waveform1NameChanged(const std::string& value);
    void waveform2HasDataChanged(bool value);
    void importSessionWaveformLookChanged(bool value);
    void expandedWaveformsChanged(const std::set<int>& value);
    void band1SourceChanged(const std::string& value);
    void band2SourceChanged(const std::string& value);
    void pluginInstancesChanged(const std::vector<PluginInstance>& value);

private:
    // The texts' host: the one the latest connection still open named, none without one.
    void reportPluginHost();
    void armHeartbeatCheck(int64_t delayNs);
    void checkHeartbeat();
    void cancelHeartbeat();
    struct RemovedReel {
        double start = 0;
        double duration = 0;
        std::string name;
    };
    struct AdvanceSample {
        int64_t at = 0;
        double time = 0;
    };
    struct PlayStartAnchor {
        double media = 0;
        int64_t wall = 0;
        double rate = 1;
    };
    struct LearnBounds {
        double start = 0;
        double end = 0;
        int bandIndex = 0;
        int bandCount = 0;
    };
    // What an accepted learn request hands to its task.
    struct LearnRequest {
        std::vector<BandTrack> targets;
        int64_t acceptedAt = 0;
        std::vector<Reel> reels;
        std::optional<TimeSpan> boundsOverride;
    };
    // How a run's client ended (ok: exit status 0); `errText` is its standard error's end,
    // `errorLine` its last "✗" line on standard output.
    struct ClientEnd {
        bool ok = false;
        std::string errText;
        std::optional<std::string> errorLine;
        bool cancelled = false;
        bool failedToStart = false;
        // Ended because it made no progress for kBounceStallNs; the seconds it was to bounce.
        std::optional<double> stalledSeconds;
    };
    // Whether an analysed work folder is removed afterwards.
    enum class AfterAnalysis { removeFolder, keepFolder };
    // What a gap frame is drawn with, published whole by the main thread on every change of a
    // look setting, so render threads never read the published properties.
    struct GapFrameSnapshot {
        GlCompositorParams params;
        double spanSeconds = 0;
    };

    // ---- Writers of the properties only the model assigns -------------------------------------
    void setDataSource(DataSource value);
    void setLearnedSpans(const std::vector<TimeSpan>& value);
    void setPluginConnected(bool value);
    void setPluginState(const std::string& value);
    void setIsPlaying(bool value);
    void setPluginConnectionFlash(bool value);
    void setPluginLostBannerVisible(bool value);
    void setPluginPositionStalled(bool value);
    void setIsBlockedByFrameRateMismatch(bool value);
    void setFrameRateBlockMessage(const std::string& value);
    void setFrameRateHoldNoticePending(bool value);
    void setMidiConfigWarningPending(bool value);
    void setPluginLostWarningPending(bool value);
    void setEditOriginSeconds(double value);
    void setBatchLearn(const std::optional<BatchLearn>& value);
    void setLearnStarting(bool value);
    void setLearnSummary(const std::optional<LearnSummary>& value);
    void setLearnReelFraction(const std::optional<double>& value);
    void setLearnSlowDualNoAX(bool value);
    void setLearnProjectedFastSeconds(const std::optional<double>& value);
    void setAxAccessJustGranted(bool value);
    void setAxGrantedNeedsRelaunch(bool value);
    void setWaveform2HasData(bool value);
    void setPluginInstances(const std::vector<PluginInstance>& value);

    // ---- Construction and persistence --------------------------------------------------------
    static std::vector<float> generateSimulatedWaveform(double durationSeconds, double rate,
                                                        float (*amplitude)(double));
    MMCListener::Callbacks midiCallbacks();
    void seedIdleDefaults();
    void loadPersistedSettings();
    void setupPersistence();
    void restoreIdleLook();

    // ---- Waveform intake ----------------------------------------------------------------------
    void noteLearnedSpan(double start, size_t count, double rate);

    // ---- Learn plan and bounce runs (+LearnPlan, +BounceRuns) ---------------------------------
    // The body of an accepted learn: holds the model weakly until its first step.
    static QCoro::Task<void> runLearn(std::weak_ptr<WaveformViewModel*> weak, MainExecutor& main,
                                      LearnRequest request);
    QCoro::Task<void> learnPlannedReels(LearnRequest request);
    // The selection query's answer, back on the main thread: the refusal or the learn.
    void learnAnsweredSelection(const std::optional<TimeSpan>& selection);
    QCoro::Task<std::map<std::string, TrackInput>> readTrackInputs(
        std::vector<std::string> tracks, double budgetSeconds);
    QCoro::Task<std::vector<std::string>> fetchExportMixSources();
    QCoro::Task<std::map<std::string, std::string>> fetchTrackTypes();
    QCoro::Task<BounceOutcome> runTrackBounce(std::string track, int band, int bandIndex,
                                              int bandCount, double startSeconds,
                                              double endSeconds);
    QCoro::Task<BounceOutcome> runExportMixPair(std::vector<BandBus> pairs, double startSeconds,
                                                double endSeconds);
    // Both runs from the start of the client to its end: `learnProcess` is set meanwhile, the
    // client's end lines reach the plug-ins and its progress the reel's fraction. A client that
    // makes no progress for kBounceStallNs (no higher percentage on a progress line, no byte
    // added to `workFolder`) is ended, and the end says so.
    QCoro::Task<ClientEnd> runClient(PtslExecutable client, std::vector<std::string> arguments,
                                     std::string workFolder);
    // What the stall check of a running client knows; shared by the run, its output handler and
    // the check.
    struct BounceStallWatch;
    // The stall check's next look, kBounceStallCheckNs from now, unless the run is over.
    void armBounceStallCheck(std::shared_ptr<BounceStallWatch> watch);
    // Why a run cannot start (nothing sent, nothing changed); nothing when it can.
    std::optional<BounceOutcome> bounceRefusal(const std::optional<PtslExecutable>& client) const;
    // Announces the run, makes its work folder and starts the file watch; the folder's path.
    std::string beginBounceRun(const std::string& workDirectory, LearnBounds bounds,
                               int fileCount);
    // The end of a run whose client failed or was cancelled; nothing when it went on.
    std::optional<BounceOutcome> endOfFailedClient(const ClientEnd& end,
                                                   const std::string& workFolder,
                                                   const std::string* track);
    // The analysis and installation of a finished mix export's folder.
    QCoro::Task<BounceOutcome> analyseAndInstallMix(std::string workFolder,
                                                    std::vector<BandBus> pairs,
                                                    double startSeconds, AfterAnalysis after);
    // Runs `work` on the learn's worker queue and resumes on the main thread with its result.
    template <typename T>
    QCoro::Task<T> onLearnWorker(std::function<T()> work);
    SerialQueue& learnWorker();
    void sendLine(const std::string& line) const;

    // ---- Bounce progress (+Learn) -------------------------------------------------------------
    // Cancels the running bounce file watch; with `seconds` (the span bounced) above 0, starts a
    // new one that looks at `directory` every 400 ms while a learn runs, expecting `fileCount`
    // WAV files of that span, and hands what it sees to noteBounceFraction().
    void startBounceFileWatch(const std::string& directory, double seconds, int fileCount);
    // Raises learnReelFraction to the current bounce's share of the reel, `fraction` (clamped to
    // 0...1) of the band's part; never lowers it. Nothing without a current bounce or learn.
    void noteBounceFraction(double fraction);
    // The watch's next look, 400 ms from now, unless `cancelled` is set by then.
    void armBounceFileWatchTick(std::shared_ptr<BounceFolderSurvey> survey,
                                std::shared_ptr<std::atomic<bool>> cancelled);

    // ---- Accessibility grant (+Learn) ---------------------------------------------------------
    // Cancels the running grant watch and starts one that checks every 0.7 s, at most 260 times,
    // while the learn summary is shown, whether access works or is granted but inert.
    void watchForAccessibilityGrant();
    // The watch's next check, 0.7 s from now, unless `cancelled` is set by then.
    void armAccessibilityGrantCheck(int failedChecks, std::shared_ptr<std::atomic<bool>> cancelled);

    // ---- MIDI following (the listener's events, on the main thread) -------------------------
    void handleMMCLocate(double seconds);
    void handleMTCRateUpdate(double rate, double seconds, uint64_t hostNs);
    void handleMMCWind(int direction);
    void windTick();
    // Arms the wind timer's next firing, unless `cancelled` is set by then.
    void armWindTick(std::shared_ptr<std::atomic<bool>> cancelled);
    void stopMMCWind();
    bool isInMMCBurst();
    double softLandedPosition(double position, double effectiveRate, uint64_t hostNs);
    void noteStartWindowTick(double eff, double rate, uint64_t hostNs);
    void checkMIDIConfigurationPassively(double stoppedTime);

    // ---- Plug-in position following: steps and diagnostics -----------------------------------
    void notePluginPositionFreshness(double time, bool playing);
    void handToRouter(ReelRouterPort& router, double t, double r, int wind, bool looping,
                      std::optional<uint64_t> receivedAtNs, int64_t now);
    // A stop report's time t, rate r and the host time at which it was received.
    struct StopReport {
        double t = 0;
        double r = 1.0;
        uint64_t hostNs = 0;
    };
    void handleStopTransition(ReelRouterPort& router, const StopReport& report, uint64_t h0,
                              int64_t now);
    void signalFrameRateHoldNotice();
    void noteMainHop(std::optional<uint64_t> receivedAtNs, bool playing);
    void logRawTickAnomaly(double time, bool playing, double rate, double editOrigin);
    void journaliserBoucle(const std::string& text);
    void armLoopWatch(double time);
    void countDownLoopWatch();
    void logLoopWatchEntry(double time, bool playing, double rate);
    void logTransition(bool wasPlaying, bool playing, double time, uint64_t h0);
    void logRestTick(double time, int64_t now);
    void logHandOff(double handed, double entry, double eff, bool rewinding, int64_t now);
    void logPeriodic(double time, double entry, double rate, double eff, bool mtcFresh,
                     uint64_t hostNs, int64_t now);
    // The reel router's session clock at a host time, or -1 without a router.
    double sessionClockAt(uint64_t hostNs) const;
    uint64_t hostNow() const;

    // ---- Plug-in connection lifecycle and reel list sync ----------------------------------------
    void pluginConnectedChangedFrom(bool old);
    void decideAfterReconnect();
    void resolveFirstConnectionReelVerdict();
    void beginSessionWatch(std::optional<double> episodeSeconds);
    void endSessionWatch();
    // The model's own session watch over the accessibility layer (+SessionWatch.cpp).
    std::unique_ptr<SessionWatchPort> makeSessionWatch(
        ax::Accessibility& accessibility,
        std::function<void(std::function<void(ProToolsSighting)>)> sessionQuery);
    // Runs `step` on the main thread after `delayNs`, only while the model exists.
    TaskHandle afterDelay(int64_t delayNs, std::function<void(WaveformViewModel&)> step);
    // Every assignment of `reels` reaches the plug-ins, except while silenced.
    void setupReelListObserver();
    // Silences the reel list observer for its lifetime (nests).
    class ReelListObserverSilence {
    public:
        explicit ReelListObserverSilence(WaveformViewModel& model) : model_(model) {
            ++model_.reelListObserverSilenced_;
        }
        ~ReelListObserverSilence() { --model_.reelListObserverSilenced_; }
        ReelListObserverSilence(const ReelListObserverSilence&) = delete;
        ReelListObserverSilence& operator=(const ReelListObserverSilence&) = delete;

    private:
        WaveformViewModel& model_;
    };

    // ---- Compositor parameters ---------------------------------------------------------------
    std::optional<GlCompositorParams::TimecodeSpec> timecodeSpec() const;
    // The reel router is handed fresh drawing parameters when one of the 19 settings they are
    // made of changes value, and the waveform span (past plus lookahead seconds) when either
    // changes value. Nothing goes for the values the settings start with, for an assignment of
    // the value a setting holds, or while there is no router (the reel flows hand both to a
    // router as they place reels).
    void setupRouterLookObservers();
    void pushParamsToRouter() const;
    void pushWaveformSpanToRouter() const;
    void publishGapFrameSnapshot();
    // Model state is touched on the main thread only; checked in debug builds.
    void assertMainThread() const;
    std::shared_ptr<const GapFrameSnapshot> gapFrameSnapshot() const;

    MainExecutor& main_;
    UserDefaults& defaults_;
    Scheduler& scheduler_;
    // The watch in use: the one given, or ownSessionWatch_.
    SessionWatchPort* sessionWatch_ = nullptr;
    std::unique_ptr<SessionWatchPort> ownSessionWatch_;
    // Lets MIDI tasks that run after the model is gone find nothing.
    std::shared_ptr<WaveformViewModel*> alive_;
    // Lets render threads reach the model only while it lives (thread-safe, unlike alive_).
    const std::shared_ptr<Liveness> liveness_ = std::make_shared<Liveness>();

    // ---- Published properties (main thread) --------------------------------------------------
    DataSource dataSource_{DataSource::simulation};
    std::vector<TimeSpan> learnedSpans_;
    bool pluginConnected_{false};
    std::string pluginState_{"idle"};
    bool isPlaying_{false};
    bool pluginConnectionFlash_{false};
    bool pluginLostBannerVisible_{false};
    bool pluginPositionStalled_{false};
    bool isBlockedByFrameRateMismatch_{false};
    std::string frameRateBlockMessage_;
    bool frameRateHoldNoticePending_{false};
    double lookaheadSeconds_{9.0};
    double pastSeconds_{2.0};
    double cardOutputOffsetMs_{0.0};
    double previewOutputOffsetMs_{0.0};
    double playheadRatio_{0.25};
    double playheadThickness_{1.0};
    SrgbColor waveformColor_{BandDefaults::color1()};
    SrgbColor playheadColor_{SrgbColor{1.0, 0.18, 0.18, 1.0}};
    bool waveformVisible_{true};
    double waveformVerticalPosition_{0.867};
    double waveformHeight_{0.082};
    double waveformOutline_{0.5};
    double waveformBackgroundOpacity_{0.25};
    double manualGain_{1.4};
    std::optional<std::string> loadedVideoName_;
    std::optional<VideoInfo> loadedVideoInfo_;
    std::optional<std::string> mediaStartTC_;
    std::optional<VideoInfo> sessionFormat_;
    std::optional<TimecodeConvention> proToolsSessionRate_;
    bool isVideoPoppedOut_{false};
    bool isVideoFullscreen_{false};
    bool isVideoPinnedOnTop_{false};
    std::vector<Reel> reels_;
    std::vector<UnresolvedReel> unresolvedReels_;
    std::optional<std::vector<SavedReelEntry>> pendingReelsRestore_;
    double trackPixelsPerSecond_{6.0};
    bool followProTools_{true};
    bool midiConfigWarningPending_{false};
    bool pluginLostWarningPending_{false};
    bool tcEnabled_{true};
    double tcCenterX_{0.14};
    double tcCenterY_{0.05};
    double tcHeight_{0.12};
    double tcBackground_{0.0};
    bool tcCardExpanded_{true};
    double editOriginSeconds_{0.0};
    std::optional<std::string> deckLinkModeDescription_;
    std::optional<CardHealth> deckLinkHealth_;
    std::optional<ColorTarget> activeColorTarget_;
    bool settingsVisible_{false};
    bool helpVisible_{false};
    bool showDebugPanel_{false};
    std::optional<AvailableUpdate> availableUpdate_;
    std::optional<BatchLearn> batchLearn_;
    bool learnStarting_{false};
    std::optional<LearnSummary> learnSummary_;
    bool waveform1InLearn_{true};
    bool waveform2InLearn_{true};
    bool skipLearnSuccessConfirmation_{false};
    std::optional<double> learnReelFraction_;
    bool learnSlowDualNoAX_{false};
    std::optional<double> learnProjectedFastSeconds_;
    bool axAccessJustGranted_{false};
    bool axGrantedNeedsRelaunch_{false};
    bool axPromoSuppressed_{false};
    bool waveform2Visible_{true};
    std::string waveform2Name_{"Waveform 2"};
    SrgbColor waveform2Color_{BandDefaults::color2()};
    double waveform2Height_{0.05};
    double waveform2Gain_{1.4};
    double waveform2VerticalPosition_{0.95};
    std::string waveform1Name_{"Waveform 1"};
    bool waveform2HasData_{false};
    bool importSessionWaveformLook_{true};
    std::set<int> expandedWaveforms_{{1, 2}};
    std::string band1Source_;
    std::string band2Source_;
    std::vector<PluginInstance> pluginInstances_;

    // ---- Plain state (main thread) -------------------------------------------------------------
    SampleBand allSamples_;
    std::optional<RemovedReel> lastRemovedReel_;
    double samplesPerSecond_ = 100.0;
    double pluginTime_ = 0;
    std::optional<double> stopFrozenAt_;
    std::optional<double> resumeFromFrozen_;
    std::optional<int64_t> lastCardPurgeAt_;
    std::optional<double> playQuarantineFirstTime_;
    double stopOvershootEma_ = 0;
    TaskHandle pluginLostBannerTask_;
    // The heartbeat's one armed check and the time it marks the plug-in lost.
    TaskHandle disconnectTask_;
    bool heartbeatArmed_ = false;
    std::optional<int64_t> heartbeatDeadlineNs_;
    std::optional<uint64_t> lastPeriodicLogNs_;
    std::vector<QMetaObject::Connection> cancellables_;
    int mainHopCount_ = 0;
    uint64_t mainHopSumNs_ = 0;
    uint64_t mainHopMaxNs_ = 0;
    int mainHopOver10_ = 0;
    int mainHopOver20_ = 0;
    std::optional<double> rawTickTime_;
    uint64_t rawTickHostNs_ = 0;
    bool rawTickWasPlaying_ = false;
    double rawTickRate_ = 1.0;
    std::optional<double> rawTickEditOrigin_;
    std::vector<AdvanceSample> pluginAdvanceWindow_;
    std::optional<PlayStartAnchor> playStartAnchor_;
    int boucleWatchTicks_ = 0;
    std::optional<int64_t> lastFrameRateNoticeAt_;
    // The session rate for which the pull-down note was last given.
    std::optional<TimecodeConvention> pullDownNoticeGivenFor_;
    bool sessionPullDownUnknown_ = false;
    std::vector<LearnedSegment> learnedSegmentsMirror_;
    std::optional<int64_t> connectionEpisodeStartedAt_;
    bool sameSessionLossAlerted_ = false;
    bool awaitingReconnectVerdict_ = false;
    std::optional<std::vector<SavedReelEntry>> reelsAnnouncedSinceReconnect_;
    std::optional<int> restoringReelsGeneration_;
    int reelsRestoreCounter_ = 0;
    int bestOfferedReelCount_ = 0;
    bool awaitingFirstConnectionReelVerdict_ = false;
    std::optional<double> lastKnownPosition_;
    std::optional<int64_t> lastMMCLocateAt_;
    std::optional<double> lastStoppedPluginTime_;
    bool hasWarnedMIDIConfigThisSession_ = false;
    std::optional<int64_t> lastStopTransitionAt_;
    int unexplainedMovesInARow_ = 0;
    std::optional<int64_t> pluginConnectedAt_;
    bool everReceivedMMC_ = false;
    std::optional<double> mtcDerivedRate_;
    std::optional<int64_t> lastMTCRateUpdateAt_;
    std::optional<double> mtcDerivedPosition_;
    std::optional<uint64_t> mtcDerivedPositionHostNs_;
    std::optional<int64_t> playTransitionAt_;
    std::optional<double> lastHandedPtSeconds_;
    double prevTickEffectiveRate_ = 1.0;
    std::optional<double> softLandingSlope_;
    std::optional<int64_t> softLandingLastAt_;
    std::optional<double> softLandingOffset_;
    std::optional<int64_t> startWindowPlayBeganAt_;
    std::optional<double> startWindowPrevEff_;
    uint64_t startWindowPrevHostNs_ = 0;
    int startWindowBackCount_ = 0;
    double startWindowBackSum_ = 0;
    double startWindowBackMax_ = 0;
    std::optional<double> startWindowFirstRateAt_;
    bool startWindowReported_ = false;
    std::optional<double> restTickTime_;
    std::optional<int64_t> restTickAt_;
    std::optional<double> lastWindPosition_;
    std::optional<int64_t> lastBackwardJumpAt_;
    std::optional<double> windRatchetCeiling_;
    bool reculConsecutif_ = false;
    bool sautExterneCeTick_ = false;
    int lastWindHintSeen_ = 0;
    bool windPreviousPlaying_ = false;
    std::vector<int64_t> recentMMCLocates_;
    std::optional<int64_t> lastMMCBurstAt_;
    TaskHandle windTimer_;
    int windDirection_ = 0;
    double windSpeed_ = 0;
    std::optional<int64_t> windLastTickAt_;
    std::optional<int64_t> windStartedAt_;
    double cacheAutoGain_ = 1.0;
    double cacheAutoGain2_ = 1.0;
    // The running client of a bounce run, owned by its run; cleared when it ends or is cancelled.
    BounceClientProcess* learnProcess_ = nullptr;
    bool batchLearnCancelRequested_ = false;
    bool learnCancelRequested_ = false;
    std::string pluginServingFailure_;
    std::optional<LearnBounds> learnCurrentBounds_;
    std::optional<int64_t> learnStartedAt_;
    double learnBounceSeconds_ = 0;
    double learnAnalysisSeconds_ = 0;
    TaskHandle axGrantWatch_;
    TaskHandle bounceFileWatch_;
    bool sessionOpen_ = false;
    std::optional<std::string> lastLoggedPluginTrack_;
    // The host each open connection named in its hello (connection, name), in the order named.
    std::vector<std::pair<int, std::string>> pluginHosts_;
    SampleBand allSamples2_;
    double samplesPerSecond2_ = 100.0;
    int reelListObserverSilenced_ = 0;
    // Formats the re-seed's lines; made on first use.
    std::unique_ptr<SerialQueue> reseedQueue_;
    // Analyses the learn's bounces; made on first use.
    std::unique_ptr<SerialQueue> learnWorker_;
    // Takes the place of the bounce runs when set (tests of the plan, on virtual time): called
    // with the track bounce's target (nothing for a mix export), the export's pairs, the
    // bounce's position among the reel's bounces, their count, and the span.
    std::function<QCoro::Task<BounceOutcome>(std::optional<BandTrack>, std::vector<BandBus>, int,
                                             int, TimeSpan)>
        bounceRunStandIn_;
    // The learn plan's view of Pro Tools: the one given, or ownLearnReads_.
    LearnProToolsReads* learnReads_ = nullptr;
    // What the grant watch reads through; none: access is never granted.
    ax::Accessibility* accessibility_ = nullptr;
    std::unique_ptr<LearnProToolsReads> ownLearnReads_;
    // The scripting client's short queries (the selection learn's); tests shorten the deadline.
    ProcessLimits ptslQueryLimits_;

    // ---- Owned objects with their own locks (immutable pointers after construction) -----------
    std::unique_ptr<TransportClock> fallbackClock_;
    std::shared_ptr<TimecodeTextFormatter> tcFormatter_;
    std::unique_ptr<CardOutputPort> deckLinkManager_;
    std::shared_ptr<WaveformDataStore> waveformStore_;
    std::shared_ptr<WaveformDataStore> waveformStore2_;
    std::unique_ptr<MMCListener> mmcListener_;

    // guarded by reelRouterMutex_
    mutable std::mutex reelRouterMutex_;
    std::shared_ptr<ReelRouterPort> reelRouter_;
    // Main thread: the preview views' last drawable sizes, by label.
    std::map<std::string, std::pair<int64_t, int64_t>> previewTargetSizes_;
    // Main thread: the preview views' hooks, by label.
    std::map<std::string, PreviewShownHook> previewShownHooks_;

    // guarded by gapFrameMutex_ (held only to copy or replace the pointer)
    mutable std::mutex gapFrameMutex_;
    std::shared_ptr<const GapFrameSnapshot> gapFrameSnapshot_;

    // guarded by fallbackMutex_, held across their lazy creation
    std::mutex fallbackMutex_;
    std::shared_ptr<GlCompositor> fallbackCompositor_;
    PixelBuffer fallbackBlackFrame_;
};

}  // namespace qv
