#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

#include "app/ui/kit/AppActivation.h"
#include "app/ui/kit/ConsoleVisibility.h"
#include "app/ui/kit/SoftwareRenderGate.h"
#include "app/ui/kit/UrlOpener.h"

class QQuickItem;
class QQuickWindow;
class QScreen;

namespace qv {

class MainExecutor;
class WaveformViewModel;
namespace ui {
class AppMenuController;
class ConsoleReactions;
class ConsoleSheets;
class ConsolePreviewController;
class SourceCardController;
class ProConsoleController;
class ProHelpController;
class ProSettingsController;
class ReelFlows;
class UiEngine;
}  // namespace ui

// The console, settings and Getting Started windows: built once at launch around the root views
// ProConsoleView, ProSettingsView and ProHelpView of the module Quorvelle.Ui, never destroyed
// (closing one only hides it), and the placement of the two auxiliary windows over the console.
// The settings and Getting Started windows are never shown here: the model's settingsVisible and
// helpVisible decide that; closing one by its close button clears its flag.
// Thread: main. Owns the three windows; the engine, the model and the executor must outlive it.
class ShellWindows final : public QObject {
    Q_OBJECT

public:
    static constexpr QSize kConsoleSize{1265, 943};
    static constexpr QSize kAuxSize{485, 655};
    static inline const QString kConsoleTitle = QStringLiteral("Quorvelle Pro");
    static inline const QString kSettingsTitle = QStringLiteral("Quorvelle Pro: Settings");
    static inline const QString kHelpTitle = QStringLiteral("Quorvelle Pro: Getting Started");

    ShellWindows(ui::UiEngine& engine, WaveformViewModel& model, MainExecutor& main,
                 QObject* parent = nullptr);
    ~ShellWindows() override;

    // Builds the console around its controller (with its reactions to the model and its
    // sheets), with the console view's minimum size as the window's, centres it on the primary
    // screen's available area, shows it and asks for it to become the active window. Its closing
    // and its becoming active are written to the synchronisation log. With a menu, the menu bar
    // ConsoleMenuBar stands above the console's view, which keeps its size: the window is taller
    // by the bar's height.
    void setupProConsole(ui::AppMenuController* menu = nullptr);
    // Build their window hidden, each view driven by its `controller` (which must outlive the
    // window).
    void setupProSettingsWindow(ui::ProSettingsController* controller);
    void setupProHelpWindow(ui::ProHelpController* controller);

    // Places the Getting Started window, the settings window or both over the console, as the
    // flags say which are to be on screen (geometry::auxLeftEdges and geometry::pose); shows and
    // hides nothing.
    void placeAuxWindows(bool help, bool settings);

    // Shows the console (again), raises it and asks for it to become the active window.
    void bringConsoleForward();

    QQuickWindow* consoleWindow() const { return console_.get(); }
    // The console's shared state and header; null before setupProConsole().
    ui::ProConsoleController* consoleController() const { return consoleController_.get(); }
    // Which of the console's sheets is up; null before setupProConsole().
    ui::ConsoleSheets* consoleSheets() const { return consoleSheets_.get(); }
    // Every import of movie files enters here.
    ui::ReelFlows* reelFlows() const { return reelFlows_.get(); }
    QQuickWindow* settingsWindow() const { return settings_.get(); }
    QQuickWindow* helpWindow() const { return help_.get(); }
    // Brings the Getting Started window forward (after a Pro Tools set-up); bound to the
    // window once setupProHelpWindow() has built it.
    ui::AppActivation& helpActivation() { return helpActivation_; }
    // Whether the console is out of sight, for the read-outs that slow down then.
    const ui::ConsoleVisibility& consoleVisibility() const { return consoleVisibility_; }

    // The root view of a window of this object; null when its view did not load.
    static QQuickItem* rootOf(QQuickWindow* window);
    // The console's menu bar; null without a menu.
    QQuickItem* consoleMenuBar() const { return consoleMenuBar_; }
    // Why views did not load, one line each (also printed as warnings); empty when all loaded.
    const QStringList& loadErrors() const { return loadErrors_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ui::RetiredWindowPtr<QQuickWindow> makeWindow(QSize size, const QString& title,
                                                  Qt::WindowFlags flags);
    ui::RetiredWindowPtr<QQuickWindow> makeAuxWindow(const QString& title);
    // How a hosted view follows its window: its whole content below `top`, or the window's
    // width at its own height (a bar).
    enum class Fit { below, bar };
    // Loads the view into the window's content, sized with the window, with `properties` as its
    // initial (required) properties.
    QQuickItem* host(QQuickWindow& window, const QString& view,
                     const QVariantMap& properties = {}, Fit fit = Fit::below, int top = 0);
    void pose(QQuickWindow* window, double leftEdge);
    // Centres the console on the primary screen's available area, its whole frame inside it
    // (shrunk down to its minimum size on a small screen).
    void placeConsole();
    QScreen* placementScreen(QQuickWindow* window) const;
    void logConsoleLine(const char* event);

    ui::UiEngine& engine_;
    WaveformViewModel& model_;
    MainExecutor& main_;
    // The console's visibility and controllers outlive the console's view.
    ui::WindowConsoleVisibility consoleVisibility_;
    ui::WindowAppActivation helpActivation_;
    ui::WindowAppActivation consoleActivation_;
    ui::DesktopUrlOpener urlOpener_;
    std::unique_ptr<ui::ProConsoleController> consoleController_;
    // Go before the controller they act on; the reactions and sheets before the flows.
    std::unique_ptr<ui::ReelFlows> reelFlows_;
    std::unique_ptr<ui::ConsoleReactions> consoleReactions_;
    std::unique_ptr<ui::ConsoleSheets> consoleSheets_;
    std::unique_ptr<ui::ConsolePreviewController> consolePreview_;
    std::unique_ptr<ui::SourceCardController> sourceCards_;
    ui::RetiredWindowPtr<QQuickWindow> console_;
    QQuickItem* consoleMenuBar_ = nullptr;  // owned by the console's content
    ui::RetiredWindowPtr<QQuickWindow> settings_;
    ui::RetiredWindowPtr<QQuickWindow> help_;
    QStringList loadErrors_;
    // The console's first activation, asked by its set-up, is not logged as a coming back.
    bool launchActivationPending_ = false;
    // Set at the console's first exposure, when it is placed again with its decorations.
    bool consoleFramed_ = false;
};

}  // namespace qv
