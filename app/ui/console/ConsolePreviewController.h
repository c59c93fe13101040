#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>

#include "app/model/WaveformViewModel.h"
#include "app/ui/console/ConnectionPulse.h"
#include "engine/preview/ConsolePreviewSource.h"

namespace qv {
class MainExecutor;
}

namespace qv::ui {

class ConsoleSharedState;
class ConsoleVisibility;
class PlacementController;
class PreviewGlView;
class ReelTrackController;

// Behind the console's preview pane (PreviewPane): the title row with the loaded video's format
// and the pop-out button, the 16:9 preview area (the live preview with the band-placement
// overlay, or the placeholder while the video is popped out; the no-video text, the
// simulated-waveform badge, one status message and the connection flash over it; the outline
// and the context menus), the reel track and the hint row under it, and the console's file
// hand-off, through which files dropped on the area or on the reel track go to the reel import.
//
// Every text, colour, visibility and enabled rule of the pane is here; the pane re-reads them
// on every change of the model's properties it uses (paneChanged). The stall message asks the
// model's reconstructed position at the main executor's now on every read.
//
// Owns the placement overlay's and the reel track's controllers. The live preview's frames come
// from a ConsolePreviewSource over the model, handed to each live preview view made
// (attachPreview); they reach the model only while it lives.
//
// Thread: main. The model, the executor, the console's shared state and its visibility must
// outlive it.
class ConsolePreviewController : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("app/ui/placement/PlacementController.h")
    Q_MOC_INCLUDE("app/ui/preview/PreviewGlView.h")
    Q_MOC_INCLUDE("app/ui/reeltrack/ReelTrackController.h")
    QML_ELEMENT
    QML_UNCREATABLE("made by the console window's owner with the model")

    // ---- Title row ----
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString formatText READ formatText NOTIFY paneChanged)
    Q_PROPERTY(QString popOutIcon READ popOutIcon NOTIFY paneChanged)
    Q_PROPERTY(bool popOutEnabled READ popOutEnabled NOTIFY paneChanged)
    Q_PROPERTY(qreal popOutOpacity READ popOutOpacity NOTIFY paneChanged)
    Q_PROPERTY(QString popOutHint READ popOutHint NOTIFY paneChanged)
    // What the button does, as a screen reader names it (its hint is its description).
    Q_PROPERTY(QString popOutName READ popOutName NOTIFY paneChanged)

    // ---- Video layer ----
    // Width over height of the area's picture.
    Q_PROPERTY(qreal aspect READ aspect CONSTANT)
    Q_PROPERTY(bool poppedOut READ poppedOut NOTIFY paneChanged)
    Q_PROPERTY(QString colorSpaceName READ colorSpaceName NOTIFY paneChanged)
    Q_PROPERTY(QString previewLabel READ previewLabel CONSTANT)
    Q_PROPERTY(int previewFramesPerSecond READ previewFramesPerSecond CONSTANT)
    Q_PROPERTY(QString placeholderIcon READ placeholderIcon CONSTANT)
    Q_PROPERTY(QString placeholderText READ placeholderText CONSTANT)
    // The live view's menu holds "Pop Out" only with a loaded video; it is empty otherwise.
    Q_PROPERTY(bool popOutMenuAvailable READ popOutMenuAvailable NOTIFY paneChanged)
    Q_PROPERTY(QString popOutMenuText READ popOutMenuText CONSTANT)
    Q_PROPERTY(QString popInMenuText READ popInMenuText CONSTANT)

    // ---- Outline ----
    // Bound two-way by the drop area: the console's isDropTargeted.
    Q_PROPERTY(bool isDropTargeted READ isDropTargeted WRITE setIsDropTargeted NOTIFY
                   dropTargetChanged)
    Q_PROPERTY(QColor liveOutlineColor READ liveOutlineColor NOTIFY dropTargetChanged)
    Q_PROPERTY(qreal liveOutlineWidth READ liveOutlineWidth NOTIFY dropTargetChanged)
    Q_PROPERTY(QColor placeholderOutlineColor READ placeholderOutlineColor CONSTANT)
    Q_PROPERTY(qreal placeholderOutlineWidth READ placeholderOutlineWidth CONSTANT)

    // ---- Texts over the area ----
    Q_PROPERTY(bool noVideoVisible READ noVideoVisible NOTIFY paneChanged)
    Q_PROPERTY(QString noVideoText READ noVideoText CONSTANT)
    Q_PROPERTY(bool badgeVisible READ badgeVisible NOTIFY paneChanged)
    Q_PROPERTY(QString badgeText READ badgeText CONSTANT)
    Q_PROPERTY(bool statusVisible READ statusVisible NOTIFY paneChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY paneChanged)
    Q_PROPERTY(QColor statusColor READ statusColor NOTIFY paneChanged)
    // At the top of the area, else centred vertically.
    Q_PROPERTY(bool statusAtTop READ statusAtTop NOTIFY paneChanged)

    // ---- Connection flash ----
    Q_PROPERTY(QString flashText READ flashText CONSTANT)
    Q_PROPERTY(QColor flashColor READ flashColor CONSTANT)
    Q_PROPERTY(qreal flashOpacity READ flashOpacity NOTIFY flashChanged)
    Q_PROPERTY(qreal glowRadius READ glowRadius NOTIFY flashChanged)
    // The values shown now, on their way to those (the console's shared state moves them).
    Q_PROPERTY(qreal shownFlashOpacity READ shownFlashOpacity NOTIFY flashShownChanged)
    Q_PROPERTY(qreal shownGlowRadius READ shownGlowRadius NOTIFY flashShownChanged)
    // The largest glow radius the connection pulse reaches.
    Q_PROPERTY(qreal glowRadiusPeak READ glowRadiusPeak CONSTANT)
    // How the flash moves to its latest opacity and radius (0 ms: at once).
    Q_PROPERTY(int flashAnimationMs READ flashAnimationMs NOTIFY flashAnimationChanged)
    Q_PROPERTY(QList<qreal> flashAnimationCurve READ flashAnimationCurve NOTIFY
                   flashAnimationChanged)

    // ---- Rows under the area ----
    Q_PROPERTY(QString hintIcon READ hintIcon CONSTANT)
    Q_PROPERTY(QString hintText READ hintText CONSTANT)
    Q_PROPERTY(qv::ui::PlacementController* placement READ placement CONSTANT)
    Q_PROPERTY(qv::ui::ReelTrackController* reelTrack READ reelTrack CONSTANT)

public:
    // The picture's width over its height: the area's shape, whatever the video's.
    static constexpr double kAspect = 16.0 / 9.0;

    struct PopOutButton {
        QString icon;
        bool enabled = false;
        qreal opacity = 0.4;
        QString hint;
        QString name;  // what it does: the menus' words
    };

    // What the status message reads of the model.
    struct StatusInputs {
        bool positionStalled = false;
        // The model's reconstructed position exists now.
        bool positionReconstructed = false;
        bool frameRateHold = false;
        QString frameRateHoldMessage;
        QString pluginState;
        WaveformViewModel::DataSource dataSource = WaveformViewModel::DataSource::simulation;
    };

    struct StatusMessage {
        QString text;
        QColor color;
        bool atTop = true;
        friend bool operator==(const StatusMessage&, const StatusMessage&) = default;
    };

    ConsolePreviewController(WaveformViewModel& model, MainExecutor& main,
                             ConsoleSharedState& state, const ConsoleVisibility& visibility,
                             QObject* parent = nullptr);
    ~ConsolePreviewController() override;

    QString title() const { return QStringLiteral("LIVE OUTPUT PREVIEW"); }
    QString formatText() const {
        return formatTextFor(model_.sessionFormat(),
                             rateFromReels(model_.pluginConnected(), model_.proToolsSessionRate()));
    }
    QString popOutIcon() const { return popOutButton().icon; }
    bool popOutEnabled() const { return popOutButton().enabled; }
    qreal popOutOpacity() const { return popOutButton().opacity; }
    QString popOutHint() const { return popOutButton().hint; }
    QString popOutName() const { return popOutButton().name; }
    PopOutButton popOutButton() const;

    qreal aspect() const { return kAspect; }
    bool poppedOut() const { return model_.isVideoPoppedOut(); }
    QString colorSpaceName() const;
    QString previewLabel() const;
    int previewFramesPerSecond() const { return ConsolePreviewSource::kPreferredFramesPerSecond; }
    QString placeholderIcon() const { return QStringLiteral("rectangle.on.rectangle"); }
    QString placeholderText() const { return QStringLiteral("Video shown in a separate window"); }
    bool popOutMenuAvailable() const { return model_.sessionFormat().has_value(); }
    QString popOutMenuText() const { return QStringLiteral("Pop Out"); }
    QString popInMenuText() const { return QStringLiteral("Pop In"); }

    bool isDropTargeted() const;
    void setIsDropTargeted(bool value);
    QColor liveOutlineColor() const;
    qreal liveOutlineWidth() const { return isDropTargeted() ? 2 : 1; }
    QColor placeholderOutlineColor() const;
    qreal placeholderOutlineWidth() const { return 1; }

    bool noVideoVisible() const { return !model_.sessionFormat().has_value(); }
    QString noVideoText() const { return QStringLiteral("No video loaded. Drop your videos here"); }
    // Where the no-video text's top lies in the picture: centred, unless the burnt-in timecode
    // box (shown on the picture without video, where the session or the user placed it) lies
    // there; then just under the box, or above it where the picture ends first. Popped out, the
    // placeholder has no box.
    Q_INVOKABLE static qreal noVideoTextY(QSizeF picture, QSizeF text, bool poppedOut,
                                          bool tcVisible, QRectF tcRect);
    bool badgeVisible() const {
        return badgeShownFor(model_.dataSource(), model_.isBlockedByFrameRateMismatch());
    }
    QString badgeText() const { return QStringLiteral("Simulated waveform(s)"); }
    bool statusVisible() const { return statusMessage().has_value(); }
    QString statusText() const;
    QColor statusColor() const;
    bool statusAtTop() const;
    std::optional<StatusMessage> statusMessage() const;

    QString flashText() const { return QStringLiteral("Plug-in connected"); }
    QColor flashColor() const;
    qreal flashOpacity() const;
    int flashAnimationMs() const;
    qreal glowRadiusPeak() const { return ConnectionPulse::kPeakRadius; }
    QList<qreal> flashAnimationCurve() const;
    qreal glowRadius() const;
    qreal shownFlashOpacity() const;
    qreal shownGlowRadius() const;

    QString hintIcon() const { return QStringLiteral("arrow.up.and.down.and.arrow.left.and.right"); }
    QString hintText() const {
        return QStringLiteral(
            "Drop your videos above, drag the waveform band to move it, or its handle to resize");
    }
    PlacementController* placement() const { return placement_; }
    ReelTrackController* reelTrack() const { return reelTrack_; }

    // ---- The pane's rules ----
    // "1920×1080 · 25p", empty without a loaded video; "· rate from the reels" follows when the
    // DAW gives the session no frame rate, so that the timecode counts at the reels' rate.
    static QString formatTextFor(const std::optional<VideoInfo>& format,
                                 bool rateFromReels = false);
    // Whether a connected plug-in reported no session frame rate (a host that gives none, such
    // as an LV2 host, sends base 0).
    static bool rateFromReels(bool pluginConnected,
                              const std::optional<TimecodeConvention>& sessionRate);
    static PopOutButton popOutButtonFor(bool hasFormat, bool poppedOut);
    // The first that applies: the stall that cannot be bridged (not during a hold), the hold,
    // a learn under way, the simulated waveform; none otherwise.
    static std::optional<StatusMessage> statusFor(const StatusInputs& inputs);
    static bool badgeShownFor(WaveformViewModel::DataSource source, bool frameRateHold);

    // The live preview's frame source (the router's console frames, else gap frames).
    const ConsolePreviewSource& frameSource() const { return source_; }
    // Hands the frame source to a live preview view as it is made.
    Q_INVOKABLE void attachPreview(qv::ui::PreviewGlView* view);

    // The pop-out button: toggles the popped-out flag while a video is loaded.
    Q_INVOKABLE void togglePopOut();
    // The live view's "Pop Out" (only with a loaded video) and the placeholder's "Pop In".
    Q_INVOKABLE void popOut();
    Q_INVOKABLE void popIn();

    // The console's file hand-off: files dropped on the preview or on the reel track. An empty
    // list does nothing.
    Q_INVOKABLE void handOff(const QList<QUrl>& urls);

signals:
    void paneChanged();
    void dropTargetChanged();
    void flashChanged();
    void flashShownChanged();
    void flashAnimationChanged();
    // The files to import, in the order given; never empty.
    void filesHandedOff(const QList<QUrl>& urls);

private:
    StatusInputs statusInputs() const;

    WaveformViewModel& model_;
    MainExecutor& main_;
    ConsoleSharedState& state_;
    const ConsolePreviewSource source_;
    PlacementController* placement_;   // child
    ReelTrackController* reelTrack_;   // child
};

}  // namespace qv::ui
