#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace qv {

class WaveformViewModel;

// The application's item in the desktop's status area (the system tray): the drawn icon, the
// tooltip "Quorvelle Pro" and a menu that shows or hides the console, opens the settings and
// quits (the settings and quit items as the menu bar has them); a click with either button opens
// the menu. The first item's title is decided as the menu opens: "Hide Console" when the
// application is active and the console is its focus window, else "Show Console"; choosing it
// acts on that decision. Desktops without a tray are common on Linux: the application runs on
// without it, and the icon appears when a tray starts later.
// Thread: main. The model must outlive it; the console window may go first.
class StatusItem final : public QObject {
    Q_OBJECT

public:
    static inline const QString kShowConsole = QStringLiteral("Show Console");
    static inline const QString kHideConsole = QStringLiteral("Hide Console");
    static inline const QString kTooltip = QStringLiteral("Quorvelle Pro");

    struct Hooks {
        std::function<void()> showConsole;
        std::function<void()> quit;
    };

    StatusItem(WaveformViewModel& model, Hooks hooks, QObject* parent = nullptr);
    ~StatusItem() override;

    void setConsoleWindow(QWindow* console) { console_ = console; }
    // The setupProStatusItem step: icon, tooltip and menu; shown where there is a tray.
    void setup();

    QMenu* menu() const { return menu_.get(); }
    QSystemTrayIcon* trayIcon() const { return tray_.get(); }
    QAction* consoleMenuItem() const { return consoleItem_; }
    bool consoleMenuWillHide() const { return consoleMenuWillHide_; }

    // What the menu does before it opens, and its three actions.
    void menuNeedsUpdate();
    void toggleConsole();
    void openSettingsFromMenu();
    void quitApp();
    // What a left click on the icon does: the menu, at the pointer.
    void openMenuAtPointer();

private:
    WaveformViewModel& model_;
    Hooks hooks_;
    QPointer<QWindow> console_;
    std::unique_ptr<QMenu> menu_;
    // Refers to the menu: goes first.
    std::unique_ptr<QSystemTrayIcon> tray_;
    QAction* consoleItem_ = nullptr;
    bool consoleMenuWillHide_ = false;
};

}  // namespace qv
