#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace qv {
class WaveformViewModel;
}

namespace qv::ui {

class UrlOpener;

// The console window's menu bar: the application menu ("Settings…" Ctrl+, and "Quit Quorvelle
// Pro" Ctrl+Q), Window ("Recenter Video Output", enabled only while the video is popped out)
// and Help ("Quorvelle Pro Help", "Getting Started", "Video Tutorial", then "Debug"). The two
// shortcuts work in every window of the application. The view ConsoleMenuBar binds the titles
// and the enabled state and calls the actions; what the shell does is handed in as hooks.
// Each menu's title underlines its first letter (its label marks it with "&"), which Alt opens
// the menu with, as on a Linux desktop; the titles are distinct by that letter.
// Thread: main. The model and the opener must outlive it.
class AppMenuController final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the shell with the model")

    Q_PROPERTY(QString applicationMenuTitle READ applicationMenuTitle CONSTANT)
    Q_PROPERTY(QString windowMenuTitle READ windowMenuTitle CONSTANT)
    Q_PROPERTY(QString helpMenuTitle READ helpMenuTitle CONSTANT)
    Q_PROPERTY(QString applicationMenuLabel READ applicationMenuLabel CONSTANT)
    Q_PROPERTY(QString windowMenuLabel READ windowMenuLabel CONSTANT)
    Q_PROPERTY(QString helpMenuLabel READ helpMenuLabel CONSTANT)
    Q_PROPERTY(QString settingsTitle READ settingsTitle CONSTANT)
    Q_PROPERTY(QString settingsShortcut READ settingsShortcut CONSTANT)
    Q_PROPERTY(QString quitTitle READ quitTitle CONSTANT)
    Q_PROPERTY(QString quitShortcut READ quitShortcut CONSTANT)
    Q_PROPERTY(QString recenterTitle READ recenterTitle CONSTANT)
    Q_PROPERTY(QString helpTitle READ helpTitle CONSTANT)
    Q_PROPERTY(QString gettingStartedTitle READ gettingStartedTitle CONSTANT)
    Q_PROPERTY(QString tutorialTitle READ tutorialTitle CONSTANT)
    Q_PROPERTY(QString debugTitle READ debugTitle CONSTANT)
    Q_PROPERTY(bool recenterEnabled READ recenterEnabled NOTIFY recenterEnabledChanged)

public:
    static inline const QString kApplicationMenu = QStringLiteral("Quorvelle Pro");
    static inline const QString kWindowMenu = QStringLiteral("Window");
    static inline const QString kHelpMenu = QStringLiteral("Help");
    static inline const QString kSettings = QStringLiteral("Settings…");
    static inline const QString kSettingsShortcut = QStringLiteral("Ctrl+,");
    static inline const QString kQuit = QStringLiteral("Quit Quorvelle Pro");
    static inline const QString kRecenter = QStringLiteral("Recenter Video Output");
    static inline const QString kHelp = QStringLiteral("Quorvelle Pro Help");
    static inline const QString kGettingStarted = QStringLiteral("Getting Started");
    static inline const QString kTutorial = QStringLiteral("Video Tutorial");
    static inline const QString kDebug = QStringLiteral("Debug");

    struct Hooks {
        std::function<void()> showFAQ;
        std::function<void()> showConsole;
        std::function<void()> recenterVideoOutputWindow;
        std::function<void()> quit;
        // The tutorial video's address (a setting), read at each use.
        std::function<QUrl()> tutorialUrl;
    };

    AppMenuController(WaveformViewModel& model, UrlOpener& opener, Hooks hooks,
                      QObject* parent = nullptr);

    // The titles and shortcuts, for the view.
    QString applicationMenuTitle() const { return kApplicationMenu; }
    QString windowMenuTitle() const { return kWindowMenu; }
    QString helpMenuTitle() const { return kHelpMenu; }
    // The titles with their mnemonic: "&Quorvelle Pro", "&Window", "&Help".
    static QString mnemonicLabel(const QString& title);
    QString applicationMenuLabel() const { return mnemonicLabel(kApplicationMenu); }
    QString windowMenuLabel() const { return mnemonicLabel(kWindowMenu); }
    QString helpMenuLabel() const { return mnemonicLabel(kHelpMenu); }
    QString settingsTitle() const { return kSettings; }
    QString settingsShortcut() const { return kSettingsShortcut; }
    QString quitTitle() const { return kQuit; }
    // The platform's standard quit key (asked of the running application's platform).
    QString quitShortcut() const;
    QString recenterTitle() const { return kRecenter; }
    QString helpTitle() const { return kHelp; }
    QString gettingStartedTitle() const { return kGettingStarted; }
    QString tutorialTitle() const { return kTutorial; }
    QString debugTitle() const { return kDebug; }
    bool recenterEnabled() const;

    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void quit();
    Q_INVOKABLE void recenterVideoOutput();
    Q_INVOKABLE void showHelp();
    Q_INVOKABLE void showGettingStarted();
    // Opens the tutorial in the browser; an address the opener refuses opens nothing.
    Q_INVOKABLE void openVideoTutorial();
    // The console first, since the debug sheet is the console's.
    Q_INVOKABLE void showDebug();

signals:
    void recenterEnabledChanged();

private:
    WaveformViewModel& model_;
    UrlOpener& opener_;
    Hooks hooks_;
};

}  // namespace qv::ui
