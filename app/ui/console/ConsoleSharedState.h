#pragma once

// The state that the console window's parts share, and nothing else: whether files are dragged
// over the preview, the timecode convention of the read-outs, the connection flash, the two
// warnings' sheet flags, the reel cards' focus and folds, the band whose name is being edited,
// the batch-import rows and their sheet, the two request slots, the sheets' presentation and the
// waveform card's swap line. Each part is given this object (and the model, the display options
// or the console's visibility where it reads them) instead of the console's controller, which
// owns it and hands it to QML as its `state`.
//
// Every member starts at its initial value; the parts change it afterwards, and a setter tells
// a change only (an unchanged value tells nothing), except the batch-import rows, which tell
// every assignment. QML sees the state as properties of Qt types; the reel flows and the sheets
// reach the typed members (requests, rows, identifiers) from C++.
//
// The reel flows ask the user through two request slots, one for start timecodes and one for
// alerts; each slot is a queue whose first request is the one on screen, the next one showing
// once it is answered. An answer completes the request's continuation first, then takes it off
// the slot; a request still waiting when this object goes is answered with its neutral answer
// (no timecode, OK), so no flow waits forever.
//
// Thread: main. The executor must outlive it.

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/ui/console/ConnectionPulse.h"
#include "app/ui/console/FlashMotion.h"
#include "app/ui/console/TimecodeEntryRequest.h"
#include "app/ui/reels/BatchImportRow.h"
#include "app/ui/reels/ReelFlowsConsole.h"
#include "app/ui/sheets/ReelAlertRequest.h"
#include "app/ui/sheets/SheetPresentation.h"

namespace qv {
class MainExecutor;
}

namespace qv::ui {

class ConsoleSharedState final : public QObject, public ReelFlowsConsole {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the console's controller")

    Q_PROPERTY(bool isDropTargeted READ isDropTargeted WRITE setIsDropTargeted NOTIFY
                   isDropTargetedChanged)
    Q_PROPERTY(int tcQuanta READ tcQuanta WRITE setTcQuanta NOTIFY timecodeConventionChanged)
    Q_PROPERTY(
        bool tcDropFrame READ tcDropFrame WRITE setTcDropFrame NOTIFY timecodeConventionChanged)
    Q_PROPERTY(bool tcPullDown READ tcPullDown WRITE setTcPullDown NOTIFY timecodeConventionChanged)
    Q_PROPERTY(qreal flashOpacity READ flashOpacity WRITE setFlashOpacity NOTIFY flashChanged)
    Q_PROPERTY(qreal glowRadius READ glowRadius WRITE setGlowRadius NOTIFY flashChanged)
    // How the glow moves to its latest values: milliseconds (0: at once) and the curve's
    // control points. Told before the values change.
    Q_PROPERTY(int flashAnimationMs READ flashAnimationMs NOTIFY flashAnimationChanged)
    Q_PROPERTY(
        QList<qreal> flashAnimationCurve READ flashAnimationCurve NOTIFY flashAnimationChanged)
    // The values the flash shows now, moving to the latest ones over that duration and curve
    // on the executor's clock (a value written through flashOpacity or glowRadius shows at once).
    Q_PROPERTY(qreal shownFlashOpacity READ shownFlashOpacity NOTIFY flashShownChanged)
    Q_PROPERTY(qreal shownGlowRadius READ shownGlowRadius NOTIFY flashShownChanged)
    Q_PROPERTY(bool showMIDIWarning READ showMIDIWarning WRITE setShowMIDIWarning NOTIFY
                   showMIDIWarningChanged)
    Q_PROPERTY(bool showPluginLostWarning READ showPluginLostWarning WRITE setShowPluginLostWarning
                   NOTIFY showPluginLostWarningChanged)
    // The reel's identifier as text; empty when no card has focus.
    Q_PROPERTY(QString focusedReelId READ focusedReelIdText NOTIFY focusedReelIdChanged)
    Q_PROPERTY(QStringList expandedReelIds READ expandedReelIdTexts NOTIFY expandedReelIdsChanged)
    // The band (1 or 2) whose name field has the keyboard focus; 0 for none.
    Q_PROPERTY(int editingNameSlot READ editingNameSlotNumber WRITE setEditingNameSlotNumber NOTIFY
                   editingNameSlotChanged)
    Q_PROPERTY(bool showBatchImport READ showBatchImport WRITE setShowBatchImport NOTIFY
                   showBatchImportChanged)
    Q_PROPERTY(qreal swapLineY READ swapLineY NOTIFY swapLineYChanged)
    // Where the console's sheets are presented (ConsoleSheets decides which one is up).
    Q_PROPERTY(qv::ui::SheetPresentation* sheets READ sheets CONSTANT)

public:
    explicit ConsoleSharedState(MainExecutor& main, QObject* parent = nullptr);
    // Answers the requests still waiting, in the order they were asked.
    ~ConsoleSharedState() override;

    bool isDropTargeted() const { return isDropTargeted_; }
    void setIsDropTargeted(bool value);

    // ---- Timecode convention ----
    int tcQuanta() const override { return tcQuanta_; }
    void setTcQuanta(int value) override;
    bool tcDropFrame() const override { return tcDropFrame_; }
    void setTcDropFrame(bool value) override;
    bool tcPullDown() const override { return tcPullDown_; }
    void setTcPullDown(bool value) override;

    // ---- Connection flash ----
    qreal flashOpacity() const { return flashOpacity_; }
    void setFlashOpacity(qreal value);
    qreal glowRadius() const { return glowRadius_; }
    void setGlowRadius(qreal value);
    qreal shownFlashOpacity() const { return flashMotion_.shown().flashOpacity; }
    qreal shownGlowRadius() const { return flashMotion_.shown().glowRadius; }
    int flashAnimationMs() const { return flashAnimationMs_; }
    QList<qreal> flashAnimationCurve() const { return flashAnimationCurve_; }
    // One step of the connection pulse: its animation first, then both values together.
    void applyPulseStep(const ConnectionPulse::Step& step);

    // ---- The warnings' sheets ----
    bool showMIDIWarning() const { return showMIDIWarning_; }
    void setShowMIDIWarning(bool value);
    bool showPluginLostWarning() const { return showPluginLostWarning_; }
    void setShowPluginLostWarning(bool value);

    // ---- Reel cards ----
    const std::optional<Uuid>& focusedReelId() const override { return focusedReelId_; }
    void setFocusedReelId(const std::optional<Uuid>& value) override;
    QString focusedReelIdText() const;
    const std::set<Uuid>& expandedReelIds() const override { return expandedReelIds_; }
    void setExpandedReelIds(const std::set<Uuid>& value) override;
    QStringList expandedReelIdTexts() const;

    // ---- Band name editing ----
    const std::optional<int>& editingNameSlot() const { return editingNameSlot_; }
    void setEditingNameSlot(const std::optional<int>& value);
    int editingNameSlotNumber() const { return editingNameSlot_.value_or(0); }
    void setEditingNameSlotNumber(int slot);

    // ---- Batch import ----
    bool showBatchImport() const override { return showBatchImport_; }
    void setShowBatchImport(bool value) override;
    const std::vector<BatchImportRow>& batchImportRows() const override { return batchImportRows_; }
    void setBatchImportRows(std::vector<BatchImportRow> rows) override;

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

    // ---- The questions, through the request slots ----
    // Each posts its request with a fresh id in the step that suspends the caller, and resumes
    // the caller in a main-thread task after the sheet's handler has returned.
    QCoro::Task<std::optional<QString>> promptStartTimecode(QString defaultValue,
                                                            int64_t quanta) override;
    QCoro::Task<void> showReelAlert(QString title, QString message, QString okLabel) override;
    QCoro::Task<void> showReelExclusions(QString title, std::vector<ReelExclusion> items,
                                         std::optional<QString> footer) override;

    SheetPresentation* sheets() { return &sheets_; }

    // The waveform card's swap line, combined by SwapLineKey: a report of 0 leaves it.
    qreal swapLineY() const { return swapLineY_; }
    void reportSwapLine(qreal y);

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
    void swapLineYChanged();

private:
    MainExecutor& main_;
    bool isDropTargeted_ = false;
    int tcQuanta_ = 25;
    bool tcDropFrame_ = false;
    bool tcPullDown_ = false;
    qreal flashOpacity_ = 0;
    qreal glowRadius_ = 0;
    int flashAnimationMs_ = 0;
    QList<qreal> flashAnimationCurve_;
    FlashMotion flashMotion_;
    bool showMIDIWarning_ = false;
    bool showPluginLostWarning_ = false;
    std::optional<Uuid> focusedReelId_;
    std::set<Uuid> expandedReelIds_;
    std::optional<int> editingNameSlot_;
    bool showBatchImport_ = false;
    std::vector<BatchImportRow> batchImportRows_;
    std::deque<TimecodeEntryRequest> timecodeEntries_;
    std::deque<ReelAlertRequest> reelAlerts_;
    SheetPresentation sheets_;
    qreal swapLineY_ = 0;
};

}  // namespace qv::ui
