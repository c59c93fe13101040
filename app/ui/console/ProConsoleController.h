#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/model/WaveformViewModel.h"
#include "app/ui/console/ConnectionPulse.h"
#include "app/ui/console/ConsoleSharedState.h"
#include "app/ui/console/FollowPillPresenter.h"
#include "app/ui/console/FooterPresenter.h"
#include "app/ui/console/LearnRowPresenter.h"
#include "app/ui/console/LiveTimecode.h"
#include "app/ui/console/TimecodeCardController.h"
#include "app/ui/console/WaveformCardController.h"
#include "app/ui/kit/ConsoleVisibility.h"

class QWindow;

namespace qv::ui {

class AccessibilityPreferences;
class BrandLogo;

// Behind the console window's root view (ProConsoleView): the owner of the state that the
// console's parts share (ConsoleSharedState, handed to QML as `state` and to the parts that the
// console's owner makes), which it drives with the connection pulse; the system's display options
// it observes; the two flag actions of its buttons; the header's texts and colours: the brand,
// the plug-in and card chips, the help and settings buttons and the version label; and, as its
// children, the transport row, the footer, the Learn row and the waveform and timecode cards.
// Every notice of the system's accessibility display options re-renders what reads them, also
// when no value changed.
//
// Thread: main. The model, the console's visibility, the display options and the logo must
// outlive the controller.
class ProConsoleController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the console window's owner with the model")

    // ---- Shared view state ----
    Q_PROPERTY(qv::ui::ConsoleSharedState* state READ state CONSTANT)
    Q_PROPERTY(bool differentiateWithoutColor READ differentiateWithoutColor NOTIFY
                   displayOptionsChanged)
    // Where the console's sheets are presented: the shared state's.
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
    // The wordmark (or the logo) as a screen reader reads it: one name, not its pieces.
    Q_PROPERTY(QString brandName READ brandName CONSTANT)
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

    WaveformViewModel& model() const { return model_; }
    // Whether the console is out of sight: the live timecode read-outs and the reel track slow
    // their refresh then.
    const ConsoleVisibility& consoleVisibility() const { return visibility_; }
    // The system's accessibility display options; the console does not consult reduce motion.
    const AccessibilityPreferences& a11y() const { return a11y_; }

    // The state the console's parts share; the console's owner hands it to the parts it makes.
    ConsoleSharedState* state() { return &state_; }
    const ConsoleSharedState* state() const { return &state_; }

    // Tells the user, in an alert, that their settings file could not be read, that this run
    // started from the default settings and where the file was kept. Once a run: later calls
    // post nothing.
    void tellSettingsKeptAside(const QString& keptPath);

    SheetPresentation* sheets() { return state_.sheets(); }

    // The root view came on screen (each time it does).
    Q_INVOKABLE void noteAppeared() { emit appeared(); }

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
    // Turns the flag over; for a window's flag (Getting Started, settings) whose window is shown
    // but covered or minimised, brings the window forward instead: only a window in front hides.
    Q_INVOKABLE void toggleFlag(qv::ui::ProConsoleController::ModelFlag flag);
    // Whether the window of HelpVisible or SettingsVisible is in front (the shell's answer);
    // without it a shown window counts as in front.
    void setWindowInFront(std::function<bool(ModelFlag)> inFront) {
        windowInFront_ = std::move(inFront);
    }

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
    QString brandName() const { return kProductWord + QStringLiteral(" ") + wordmarkSuffix(); }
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
    void appeared();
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

    ConsoleSharedState state_;
    // Drives the shared state's glow from the model's connection flag.
    std::unique_ptr<ConnectionPulse> pulse_;
    bool settingsNoticeGiven_ = false;
    std::function<bool(ModelFlag)> windowInFront_;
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
