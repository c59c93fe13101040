#pragma once

// What the debug sheet (DebugView, over the console while the model's showDebugPanel is true)
// shows and does: the Accessibility permission, the plug-in connection and the MIDI facts, the
// diagnostic-logging switch, the log folder's reveal, the fresh start (erase every setting and
// relaunch) and the four-line system summary copied to the clipboard.
//
// The content is read anew on Refresh and whenever a published property of the model changes;
// the MIDI facts are not published, so their ages move only then. The view states (refresh tick,
// "Copied!", the armed fresh start) start afresh with each presentation; a delayed reset of an
// earlier presentation changes nothing. The delayed fresh start does not depend on the sheet.
//
// Thread: main (the MainExecutor), delayed work included. The model, the settings and the
// executor must outlive the controller.

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/MainExecutor.h"

namespace qv {
class UserDefaults;
class WaveformViewModel;
}  // namespace qv

namespace qv::ui {

class DebugViewController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the console with the sheet")
    Q_PROPERTY(int refreshTick READ refreshTick NOTIFY contentChanged)
    Q_PROPERTY(QString accessibilityText READ accessibilityText NOTIFY contentChanged)
    Q_PROPERTY(QColor accessibilityColor READ accessibilityColor NOTIFY contentChanged)
    Q_PROPERTY(QString connectionTitle READ connectionTitle NOTIFY contentChanged)
    Q_PROPERTY(QString freshStartNote READ freshStartNote CONSTANT)
    Q_PROPERTY(QString pluginText READ pluginText NOTIFY contentChanged)
    Q_PROPERTY(QColor pluginColor READ pluginColor NOTIFY contentChanged)
    Q_PROPERTY(QString lastMMCLocateText READ lastMMCLocateText NOTIFY contentChanged)
    Q_PROPERTY(QString lastMTCRateUpdateText READ lastMTCRateUpdateText NOTIFY contentChanged)
    Q_PROPERTY(QString rateText READ rateText NOTIFY contentChanged)
    Q_PROPERTY(bool loggingEnabled READ loggingEnabled WRITE setLoggingEnabled NOTIFY
                   loggingEnabledChanged)
    Q_PROPERTY(bool confirmClearPrefs READ confirmClearPrefs NOTIFY confirmClearPrefsChanged)
    Q_PROPERTY(QString clearTitle READ clearTitle NOTIFY confirmClearPrefsChanged)
    Q_PROPERTY(QColor clearColor READ clearColor NOTIFY confirmClearPrefsChanged)
    Q_PROPERTY(bool justCopied READ justCopied NOTIFY justCopiedChanged)
    Q_PROPERTY(QString copyTitle READ copyTitle NOTIFY justCopiedChanged)

public:
    static constexpr int64_t kConfirmWindowNs = 4'000'000'000;
    static constexpr int64_t kFreshStartDelayNs = 300'000'000;
    static constexpr int64_t kCopiedNs = 1'500'000'000;
    static inline const QString kFreshStartLabel = QStringLiteral("fresh start");

    struct Services {
        // Whether the process is trusted for Accessibility (asked at each reading).
        std::function<bool()> isProcessTrusted;
        // Shows the log folder (by default: the desktop file manager over D-Bus, else the
        // folder opened with whatever handles folders).
        std::function<void(const QString& folder)> revealFolder;
        // Quits and starts the application again, the label naming why.
        std::function<void(const std::string& label)> relaunch;
        // The summary's parts: the application's version (nothing when unknown), the running
        // system's name, the installed plug-in's line.
        std::function<std::optional<std::string>()> appVersion;
        std::function<QString()> systemName;
        std::function<std::string()> pluginLine;
    };

    DebugViewController(WaveformViewModel& model, UserDefaults& defaults, MainExecutor& main,
                        Services services, QObject* parent = nullptr);
    ~DebugViewController() override;

    // The age of a moment in words: "never" without one, "<s>s ago" under 90 s, else
    // "<min> min ago" (no decimals, rounded as printf rounds: half to even).
    static QString timeAgo(std::optional<int64_t> atNs, int64_t nowNs);
    // "1.000x"; "none" without a rate.
    static QString rateText(std::optional<double> rate);
    // Four lines without a final line break.
    QString systemInfoText() const;

    int refreshTick() const { return refreshTick_; }
    QString accessibilityText() const;
    QColor accessibilityColor() const;
    // The section on the link with the DAW, named the way the system names the DAW.
    QString connectionTitle() const;
    QString freshStartNote() const;
    QString pluginText() const;
    QColor pluginColor() const;
    QString lastMMCLocateText() const;
    QString lastMTCRateUpdateText() const;
    QString rateText() const;
    bool loggingEnabled() const;
    // Stores the switch; turning it on empties the engine's and the sync logs.
    void setLoggingEnabled(bool enabled);
    bool confirmClearPrefs() const { return confirmClearPrefs_; }
    QString clearTitle() const;
    QColor clearColor() const;
    bool justCopied() const { return justCopied_; }
    QString copyTitle() const;

    Q_INVOKABLE void refresh();
    // The close button, "Done" and Escape.
    Q_INVOKABLE void close();
    Q_INVOKABLE void revealLogFolder();
    Q_INVOKABLE void clearPreferences();
    Q_INVOKABLE void copySystemInfo();

signals:
    void contentChanged();
    void loggingEnabledChanged();
    void confirmClearPrefsChanged();
    void justCopiedChanged();

private:
    void presented();
    void setConfirmClearPrefs(bool value);
    void setJustCopied(bool value);

    WaveformViewModel& model_;
    UserDefaults& defaults_;
    MainExecutor& main_;
    Services services_;
    int refreshTick_ = 0;
    bool confirmClearPrefs_ = false;
    bool justCopied_ = false;
    // Counts presentations: delayed resets of an earlier one change nothing.
    int presentation_ = 0;
    std::vector<TaskHandle> pending_;
};

}  // namespace qv::ui
