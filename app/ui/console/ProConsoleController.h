#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/model/WaveformViewModel.h"
#include "app/ui/reels/BatchImportRow.h"
#include "app/ui/console/ConnectionPulse.h"
#include "app/ui/console/FlashMotion.h"
#include "app/ui/console/FollowPillPresenter.h"
#include "app/ui/console/FooterPresenter.h"
#include "app/ui/console/LearnRowPresenter.h"
#include "app/ui/console/LiveTimecode.h"
#include "app/ui/console/TimecodeCardController.h"
#include "app/ui/console/TimecodeEntryRequest.h"
#include "app/ui/console/WaveformCardController.h"
#include "app/ui/kit/ConsoleVisibility.h"
#include "app/ui/sheets/ReelAlertRequest.h"
#include "app/ui/sheets/SheetPresentation.h"

class QWindow;

namespace QCoro {
template <typename T>
class Task;
}

namespace qv::ui {

class AccessibilityPreferences;
class BrandLogo;

// Behind the console window's root view (ProConsoleView): the state that the console's parts
// share (which sheet is up, the reel flows' pending questions, the batch-import rows, reel card
// focus and expansion, the band-name editing focus, the connection flash, the swap line, the
// timecode convention of its read-outs), the system's display options it observes, the two flag
// actions of its buttons, and the header's texts and colours: the brand, the plug-in and card
// chips, the help and settings buttons and the version label. Every notice of the system's
// accessibility display options re-renders what reads them, also when no value changed.
//
// The reel flows ask the user through two request slots, one for start timecodes and one for
// alerts; each slot is a queue whose first request is the one on screen, the next one showing
// once it is answered. An answer completes the request's continuation first, then takes it off
// the slot; a request still waiting when the controller goes is answered with its neutral answer
// (no timecode, OK), so no flow waits forever.
//
// Every member starts at its initial value when the controller is made; the console's parts
// change it afterwards. QML sees the state as properties of Qt types; the reel flows and the
// sheets reach the typed members (requests, rows, identifiers) from C++.
//
// Thread: main. The model, the console's visibility, the display options and the logo must
// outlive the controller.
class ProConsoleController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the console window's owner with the model")

    // ---- Shared view state ----
    Q_PROPERTY(bool isDropTargeted READ isDropTargeted WRITE setIsDropTargeted NOTIFY
                   isDropTargetedChanged)
    Q_PROPERTY(int tcQuanta READ tcQuanta WRITE setTcQuanta NOTIFY timecodeConventionChanged)
    Q_PROPERTY(
        bool tcDropFrame READ tcDropFrame WRITE setTcDropFrame NOTIFY timecodeConventionChanged)
    Q_PROPERTY(
        bool tcPullDown READ tcPullDown WRITE setTcPullDown NOTIFY timecodeConventionChanged)
    Q_PROPERTY(qreal flashOpacity READ flashOpacity WRITE setFlashOpacity NOTIFY flashChanged)
    Q_PROPERTY(qreal glowRadius READ glowRadius WRITE setGlowRadius NOTIFY flashChanged)
    // How the glow moves to its latest values: milliseconds (0: at once) and the curve's
    // control points. Told before the values change.
    Q_PROPERTY(int flashAnimationMs READ flashAnimationMs NOTIFY flashAnimationChanged)
    Q_PROPERTY(QList<qreal> flashAnimationCurve READ flashAnimationCurve NOTIFY
                   flashAnimationChanged)
    // The values the flash shows now, moving to the latest ones over that duration and curve
    // on the model's clock (a value written through flashOpacity or glowRadius shows at once).
    Q_PROPERTY(qreal shownFlashOpacity READ shownFlashOpacity NOTIFY flashShownChanged)
    Q_PROPERTY(qreal shownGlowRadius READ shownGlowRadius NOTIFY flashShownChanged)
    Q_PROPERTY(bool showMIDIWarning READ showMIDIWarning WRITE setShowMIDIWarning NOTIFY
                   showMIDIWarningChanged)
    Q_PROPERTY(bool showPluginLostWarning READ showPluginLostWarning WRITE
                   setShowPluginLostWarning NOTIFY showPluginLostWarningChanged)
    // The reel's identifier as text; empty when no card has focus.
    Q_PROPERTY(QString focusedReelId READ focusedReelIdText NOTIFY focusedReelIdChanged)
    Q_PROPERTY(QStringList expandedReelIds READ expandedReelIdTexts NOTIFY expandedReelIdsChanged)
    // The band (1 or 2) whose name field has the keyboard focus; 0 for none.
    Q_PROPERTY(int editingNameSlot READ editingNameSlotNumber WRITE setEditingNameSlotNumber
                   NOTIFY editingNameSlotChanged)
    Q_PROPERTY(bool showBatchImport READ showBatchImport WRITE setShowBatchImport NOTIFY
                   showBatchImportChanged)
    Q_PROPERTY(qreal swapLineY READ swapLineY NOTIFY swapLineYChanged)
    Q_PROPERTY(bool differentiateWithoutColor READ differentiateWithoutColor NOTIFY
                   displayOptionsChanged)
    // Where the console's sheets are presented (ConsoleSheets decides which one is up).
    Q_PROPERTY(qv::ui::SheetPresentation* sheets READ sheets CONSTANT)

    // ---- The control column's cards and rows ----
    Q_PROPERTY(qv::ui::LearnRowPresenter* learnRow READ learnRow CONSTANT)
    Q_PROPERTY(qv::ui::WaveformCardController* waveformCard READ waveformCard CONSTANT)
    Q_PROPERTY(qv::ui::TimecodeCardController* timecodeCard READ timecodeCard CONSTANT)

    // ---- Transport row ----
    Q_PROPERTY(qv::ui::FollowPillPresenter* followPill READ followPill CONSTANT)
    Q_PROPERTY(qv::ui::LiveTimecode* transportTimecode READ transportTimecode CONSTANT)

    // ---- Footer ----
    // Whether the reel router plays; false without a router.
    Q_PROPERTY(bool footerPlaying READ footerPlaying NOTIFY footerPlayingChanged)
    Q_PROPERTY(qv::ui::FooterPresenter* footer READ footer CONSTANT)

    // ---- Header: brand ----
    Q_PROPERTY(bool hasLogo READ hasLogo CONSTANT)
    Q_PROPERTY(QImage brandLogo READ brandLogo CONSTANT)
    Q_PROPERTY(QString wordmarkLead READ wordmarkLead CONSTANT)
    Q_PROPERTY(QString wordmarkAccent READ wordmarkAccent CONSTANT)
    Q_PROPERTY(QString wordmarkTail READ wordmarkTail CONSTANT)
    Q_PROPERTY(QString wordmarkSuffix READ wordmarkSuffix CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString versionLabel READ versionLabel CONSTANT)

    // ---- Header: plug-in chip ----
    Q_PROPERTY(QColor pluginIconColor READ pluginIconColor NOTIFY pluginChipChanged)
    Q_PROPERTY(QString pluginStatusText READ pluginStatusText NOTIFY pluginChipChanged)
    Q_PROPERTY(QColor pluginStatusColor READ pluginStatusColor NOTIFY pluginChipChanged)
    Q_PROPERTY(bool pluginShowsWaveform READ pluginShowsWaveform NOTIFY pluginChipChanged)
    Q_PROPERTY(QColor pluginWaveformColor READ pluginWaveformColor NOTIFY pluginChipChanged)
    Q_PROPERTY(QString pluginDetailText READ pluginDetailText NOTIFY pluginChipChanged)
    Q_PROPERTY(QColor pluginDetailColor READ pluginDetailColor NOTIFY pluginChipChanged)
    // The chip as one status for screen readers: what it is, then what it shows.
    Q_PROPERTY(QString pluginChipName READ pluginChipName NOTIFY pluginChipChanged)

    // ---- Header: card chip ----
    Q_PROPERTY(QString cardStatusText READ cardStatusText NOTIFY cardChipChanged)
    Q_PROPERTY(QColor cardStatusColor READ cardStatusColor NOTIFY cardChipChanged)
    Q_PROPERTY(QString cardChipName READ cardChipName NOTIFY cardChipChanged)

    // ---- Header: help and settings buttons ----
    Q_PROPERTY(QString helpIcon READ helpIcon NOTIFY helpVisibleChanged)
    Q_PROPERTY(QColor helpColor READ helpColor NOTIFY helpVisibleChanged)
    Q_PROPERTY(QString helpHint READ helpHint CONSTANT)
    Q_PROPERTY(QString settingsIcon READ settingsIcon NOTIFY settingsVisibleChanged)
    Q_PROPERTY(QColor settingsColor READ settingsColor NOTIFY settingsVisibleChanged)
    Q_PROPERTY(QString settingsHint READ settingsHint CONSTANT)

public:
    // The console's content never lays out smaller; its window takes it as its minimum size.
    static constexpr QSize kMinimumSize{1010, 600};
    // The product word of the wordmark; its fifth letter is drawn in red.
    static inline const QString kProductWord = QStringLiteral("Quorvelle");

    // The model's Bool flags that the console's buttons set or toggle.
    enum class ModelFlag { HelpVisible, SettingsVisible, VideoPoppedOut, TcCardExpanded };
    Q_ENUM(ModelFlag)

    // The plug-in chip: the plug symbol's colour, the status text, and in the connected states
    // the waveform symbol and the waveform's state.
    struct PluginChip {
        QColor iconColor;
        QString statusText;
        QColor statusColor;
        bool showsWaveform = false;
        QColor waveformColor;
        QString detailText;
        QColor detailColor;
    };

    // The symbol and colour of a header button.
    struct ButtonLook {
        QString icon;
        QColor color;
    };

    ProConsoleController(WaveformViewModel& model, const ConsoleVisibility& visibility,
                         AccessibilityPreferences& a11y, BrandLogo& logo,
                         QObject* parent = nullptr);
    // Answers the requests still waiting, in the order they were asked.
    ~ProConsoleController() override;

    WaveformViewModel& model() const { return model_; }
    // Whether the console is out of sight: the live timecode read-outs and the reel track slow
    // their refresh then.
    const ConsoleVisibility& consoleVisibility() const { return visibility_; }
    // The system's accessibility display options; the console does not consult reduce motion.
    const AccessibilityPreferences& a11y() const { return a11y_; }

    // ---- Shared view state ----
    bool isDropTargeted() const { return isDropTargeted_; }
    void setIsDropTargeted(bool value);
    int tcQuanta() const { return tcQuanta_; }
    void setTcQuanta(int value);
    bool tcDropFrame() const { return tcDropFrame_; }
    void setTcDropFrame(bool value);
    bool tcPullDown() const { return tcPullDown_; }
    void setTcPullDown(bool value);
    qreal flashOpacity() const { return flashOpacity_; }
    void setFlashOpacity(qreal value);
    qreal glowRadius() const { return glowRadius_; }
    qreal shownFlashOpacity() const { return flashMotion_->shown().flashOpacity; }
    qreal shownGlowRadius() const { return flashMotion_->shown().glowRadius; }
    void setGlowRadius(qreal value);
    int flashAnimationMs() const { return flashAnimationMs_; }
    QList<qreal> flashAnimationCurve() const { return flashAnimationCurve_; }
    // One step of the connection pulse: its animation first, then both values together.
    void applyPulseStep(const ConnectionPulse::Step& step);
    bool showMIDIWarning() const { return showMIDIWarning_; }
    void setShowMIDIWarning(bool value);
    bool showPluginLostWarning() const { return showPluginLostWarning_; }
    void setShowPluginLostWarning(bool value);
    const std::optional<Uuid>& focusedReelId() const { return focusedReelId_; }
    void setFocusedReelId(const std::optional<Uuid>& value);
    QString focusedReelIdText() const;
    const std::set<Uuid>& expandedReelIds() const { return expandedReelIds_; }
    void setExpandedReelIds(const std::set<Uuid>& value);
    QStringList expandedReelIdTexts() const;
    const std::optional<int>& editingNameSlot() const { return editingNameSlot_; }
    void setEditingNameSlot(const std::optional<int>& value);
    int editingNameSlotNumber() const { return editingNameSlot_.value_or(0); }
    void setEditingNameSlotNumber(int slot);
    bool showBatchImport() const { return showBatchImport_; }
    void setShowBatchImport(bool value);
    const std::vector<BatchImportRow>& batchImportRows() const { return batchImportRows_; }
    void setBatchImportRows(std::vector<BatchImportRow> rows);
    // ---- Request slots ----
    // The start-timecode question on screen (the first of the slot); null when none waits.
    const TimecodeEntryRequest* timecodeEntryRequest() const;
    // The reel alert on screen (the first of the slot); null when none waits.
    const ReelAlertRequest* reelAlertRequest() const;
    // How many requests a slot holds, the one on screen included.
    int pendingTimecodeEntries() const { return int(timecodeEntries_.size()); }
    int pendingReelAlerts() const { return int(reelAlerts_.size()); }
    // Queues a request behind those already in its slot.
    void postTimecodeEntry(TimecodeEntryRequest request);
    void postReelAlert(ReelAlertRequest request);
    // The sheet's answer to the request `id`: completes its continuation, then takes it off the
    // slot. Nothing when `id` is not the request on screen (already answered).
    void answerTimecodeEntry(const Uuid& id, std::optional<QString> text);
    void answerReelAlert(const Uuid& id);

    // Tells the user, in an alert, that their settings file could not be read, that this run
    // started from the default settings and where the file was kept. Once a run: later calls
    // post nothing.
    void tellSettingsKeptAside(const QString& keptPath);

    // ---- The reel flows' questions ----
    // Each posts its request with a fresh id in the step that suspends the caller, and resumes
    // the caller in a main-thread task after the sheet's handler has returned.
    // The confirmed text, or nothing when the user cancelled.
    QCoro::Task<std::optional<QString>> promptStartTimecode(QString defaultValue, int64_t quanta);
    // Returns once the user has answered the alert.
    QCoro::Task<void> showReelAlert(QString title, QString message, QString okLabel);
    // The exclusion list, with an empty message and "OK"; returns once answered.
    QCoro::Task<void> showReelExclusions(QString title, std::vector<ReelExclusion> items,
                                         std::optional<QString> footer);

    SheetPresentation* sheets() { return &sheets_; }

    // The root view came on screen (each time it does).
    Q_INVOKABLE void noteAppeared() { emit appeared(); }

    // The waveform card's swap line, combined by SwapLineKey: a report of 0 leaves it.
    qreal swapLineY() const { return swapLineY_; }
    Q_INVOKABLE void reportSwapLine(qreal y);

    bool differentiateWithoutColor() const;

    // The transport row's pill and live timecode, children of this one. The read-out follows
    // the console's timecode convention.
    FollowPillPresenter* followPill() const { return followPill_; }
    LiveTimecode* transportTimecode() const { return transportTimecode_; }
    // The footer's labels, live timecode and card health poll; a child.
    FooterPresenter* footer() const { return footer_; }
    // A live timecode read-out in the console's convention, following its changes; a child.
    LiveTimecode* makeReadout();

    // The Learn row between the source card and the waveform card; a child.
    LearnRowPresenter* learnRow() const { return learnRow_; }
    // The waveform and timecode cards' controllers, children of this one.
    WaveformCardController* waveformCard() const { return waveformCard_; }
    TimecodeCardController* timecodeCard() const { return timecodeCard_; }

    // ---- Flag actions, through the model's published properties ----
    Q_INVOKABLE void setFlag(qv::ui::ProConsoleController::ModelFlag flag, bool value);
    Q_INVOKABLE void toggleFlag(qv::ui::ProConsoleController::ModelFlag flag);

    // A double click on the header's background: the console's own window goes from normal to
    // maximised and back. Nothing without a window.
    Q_INVOKABLE void zoom(QWindow* window);

    bool footerPlaying() const;

    // ---- Header ----
    bool hasLogo() const { return !logo_.isNull(); }
    QImage brandLogo() const { return logo_; }
    QString wordmarkLead() const { return kProductWord.left(4); }
    QString wordmarkAccent() const { return kProductWord.mid(4, 1); }
    QString wordmarkTail() const { return kProductWord.mid(5); }
    QString wordmarkSuffix() const { return QStringLiteral("Pro"); }
    QString subtitle() const { return QStringLiteral("waveform overlaid video engine"); }
    QString versionLabel() const { return versionLabel_; }

    QColor pluginIconColor() const { return pluginChip().iconColor; }
    QString pluginStatusText() const { return pluginChip().statusText; }
    QColor pluginStatusColor() const { return pluginChip().statusColor; }
    bool pluginShowsWaveform() const { return pluginChip().showsWaveform; }
    QColor pluginWaveformColor() const { return pluginChip().waveformColor; }
    QString pluginDetailText() const { return pluginChip().detailText; }
    QColor pluginDetailColor() const { return pluginChip().detailColor; }
    PluginChip pluginChip() const;
    QString pluginChipName() const;

    QString cardStatusText() const;
    QString cardChipName() const;
    QColor cardStatusColor() const;

    QString helpIcon() const { return helpLook(model_.helpVisible()).icon; }
    QColor helpColor() const { return helpLook(model_.helpVisible()).color; }
    QString helpHint() const { return QStringLiteral("Getting Started"); }
    QString settingsIcon() const { return settingsLook(model_.settingsVisible()).icon; }
    QColor settingsColor() const { return settingsLook(model_.settingsVisible()).color; }
    QString settingsHint() const {
        return QStringLiteral("Settings: startup, video offset and bounce folder");
    }

    // ---- The header's rules ----
    // `everConnected`: a plug-in has connected during this run.
    static PluginChip pluginChipFor(bool everConnected, bool lostBannerVisible,
                                    WaveformViewModel::DataSource source);
    static QString cardStatusTextFor(const std::optional<std::string>& deviceName,
                                     const std::optional<std::string>& modeDescription);
    // "v" and the application's version, "v?" without one.
    static QString versionLabelFor(const QString& version);
    static ButtonLook helpLook(bool helpVisible);
    static ButtonLook settingsLook(bool settingsVisible);

signals:
    void isDropTargetedChanged();
    void timecodeConventionChanged();
    void flashChanged();
    void flashShownChanged();
    void flashAnimationChanged();
    void showMIDIWarningChanged();
    void showPluginLostWarningChanged();
    void focusedReelIdChanged();
    void expandedReelIdsChanged();
    void editingNameSlotChanged();
    void showBatchImportChanged();
    void batchImportRowsChanged();
    // The request on screen in a slot changed (another one, or none).
    void timecodeEntryRequestChanged();
    void reelAlertRequestChanged();
    void appeared();
    void swapLineYChanged();
    void displayOptionsChanged();
    void footerPlayingChanged();
    void pluginChipChanged();
    void cardChipChanged();
    void helpVisibleChanged();
    void settingsVisibleChanged();

private:
    void observeModel();

    WaveformViewModel& model_;
    const ConsoleVisibility& visibility_;
    AccessibilityPreferences& a11y_;
    const QImage logo_;
    const QString versionLabel_;

    bool isDropTargeted_ = false;
    int tcQuanta_ = 25;
    bool tcDropFrame_ = false;
    bool tcPullDown_ = false;
    qreal flashOpacity_ = 0;
    qreal glowRadius_ = 0;
    int flashAnimationMs_ = 0;
    QList<qreal> flashAnimationCurve_;
    // Drives the glow from the model's connection flag.
    std::unique_ptr<FlashMotion> flashMotion_;
    std::unique_ptr<ConnectionPulse> pulse_;
    bool showMIDIWarning_ = false;
    bool showPluginLostWarning_ = false;
    std::optional<Uuid> focusedReelId_;
    std::set<Uuid> expandedReelIds_;
    std::optional<int> editingNameSlot_;
    bool showBatchImport_ = false;
    std::vector<BatchImportRow> batchImportRows_;
    std::deque<TimecodeEntryRequest> timecodeEntries_;
    std::deque<ReelAlertRequest> reelAlerts_;
    bool settingsNoticeGiven_ = false;
    SheetPresentation sheets_;
    qreal swapLineY_ = 0;
    // A plug-in has connected during this run (the chip reads "not connected" before).
    bool everConnected_ = false;
    FollowPillPresenter* followPill_ = nullptr;
    LiveTimecode* transportTimecode_ = nullptr;
    FooterPresenter* footer_ = nullptr;
    LearnRowPresenter* learnRow_ = nullptr;
    WaveformCardController* waveformCard_ = nullptr;
    TimecodeCardController* timecodeCard_ = nullptr;
};

}  // namespace qv::ui
