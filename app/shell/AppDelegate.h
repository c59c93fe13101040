#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/link/LinkShellPort.h"
#include "app/shell/ModelObservation.h"
#include "app/shell/SessionHeader.h"

namespace qv {

class AppRelauncher;
class ColorPanel;
class FAQWindowController;
class LearningOverlayHost;
class StatusItem;
class TransportKeyFilter;
class CrashPrompt;
class CrashReporter;
class UpdateChecker;
class EngineSettings;
class IPCServer;
class JsonUserDefaults;
class LearnProToolsReads;
class QtDescriptorWatcher;
class QtMainExecutor;
class SingleInstance;
class TerminationSignals;
class UserDefaults;
class ShellWindows;
class VideoWindowManager;
class WaveformViewModel;
namespace ui {
class AppMenuController;
class AuxWindowMetrics;
class DebugViewController;
class ProHelpController;
class UrlOpener;
class ProSettingsController;
class HintCoordinator;
class LearningOverlayController;
class UiEngine;
}  // namespace ui
namespace ax {
class Accessibility;
class SyntheticInput;
class WindowList;
}  // namespace ax
namespace automation {
class QtAppWindows;
class WindowCurtain;
class PressRunner;
class ProToolsMIDIConfigurator;
class ProToolsMTCConfigurator;
class SetupGate;
struct SetupEnvironment;
}  // namespace automation

// The application's delegate: runs the launch sequence, owns the model, the plug-in socket server
// and the windows for the life of the process, and ends the server at termination (the quit
// command, SIGTERM or SIGINT). Other subsystems reach it through AppDelegate::shared().
//
// The launch first decides whether this copy is the one that runs: a copy that finds another
// running hands over to it and ends before it makes the model or touches a log, a bounce folder,
// a socket or a window.
// Thread: main. Owns everything it creates; the server is stopped before the model goes.
class AppDelegate final : public QObject, public LinkShellPort, private ShellWindowActions {
    Q_OBJECT

public:
    struct Options {
        // Where the one-running-copy lock and the activation socket live.
        std::optional<std::string> instanceFolder;
        // How long a copy that hands over tries to reach the running one.
        std::chrono::milliseconds activationLimit{2000};
        // Told the name of each launch step as it runs (the traced build prints them).
        std::function<void(std::string_view)> recordStep;
        SessionHeaderSources headerSources = SessionHeaderSources::machine();
        // The crash reporter's questions; message boxes when empty.
        std::function<std::unique_ptr<CrashPrompt>()> makeCrashPrompt;
        // The program noted beside the plug-in socket once the socket server starts, for the
        // plug-in to start it again; nothing is noted when empty.
        std::string executableToNote;
    };

    enum class LaunchOutcome { running, handedOver };

    AppDelegate();
    explicit AppDelegate(Options options);
    ~AppDelegate() override;

    // The running delegate; empty before the launch has set it and once the delegate is gone.
    static AppDelegate* shared();

    // The launch sequence, in its order. With handedOver the caller ends the process (exit
    // status 0) without running the event loop.
    LaunchOutcome applicationDidFinishLaunching();
    // Raises the window curtain when a set-up left it down, then stops the socket server (its
    // socket file is removed) and the activation socket. Connected to the application's
    // aboutToQuit; safe to call more than once.
    void applicationWillTerminate();
    // Closing the last window never quits the application.
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }

    // Brings the console forward (deminimised, raised, active), with a line in the engine's
    // log; also the answer to a second launch and to a plug-in's show_ui.
    void showConsole() override;
    void applySessionVideoWindowState(double x, double y, double w, double h, bool pinned) override;

    WaveformViewModel* viewModel() const { return viewModel_.get(); }
    IPCServer* ipcServer() const { return ipcServer_.get(); }
    // The one window curtain of the Pro Tools set-ups; made with the model.
    automation::WindowCurtain* windowCurtain() const { return windowCurtain_.get(); }
    // Restarts the application (the learning overlay, the debug sheet); null in a copy that
    // handed over.
    AppRelauncher* relauncher() const { return relauncher_.get(); }
    // What the Getting Started window's set-up rows run the Pro Tools set-ups with: the
    // platform's accessibility and input, the press runner, the shell's logs, the curtain and
    // the one gate that lets a single set-up run at a time. Only once the model is made.
    automation::SetupEnvironment setupEnvironment() const;
    // The console, settings and Getting Started windows; null before the launch built them (and
    // in a copy that handed over).
    ShellWindows* windows() const { return windows_.get(); }
    // What the console's debug sheet shows and does; made with the windows.
    ui::DebugViewController* debugController() const { return debugController_.get(); }
    // The pop-out video window's rules; null before the launch built the windows.
    VideoWindowManager* videoWindow() const { return videoWindow_.get(); }
    void showFAQ();

private:
    // The help page window, made on first use.
    FAQWindowController& faqWindow();
    void step(std::string_view name);
    void makeModel();
    void startServer();
    void makeRelauncher();
    void makeLearningOverlay();
    // The crash-report scans (1.5 s and 25 s) and the version check (3 s).
    void scheduleCrashReportScans();
    void startVersionCheck();
    // The views' engine and the three windows, the console shown.
    void buildWindows();
    // Another copy was launched: the console comes forward.
    void bringConsoleForward();
    pid_t hostProcess() const;
    // The status item, the transport keys and the text-field clicks.
    void setupStatusItemAndMonitors();
    // The model's subscriptions and the colour panel's console follower.
    void subscribeToModel();

    // ShellWindowActions, over the windows.
    QWindow* consoleWindow() override;
    QWindow* settingsWindow() override;
    QWindow* helpWindow() override;
    void placeAuxWindows(bool help, bool settings) override;
    void showColorPanel(WaveformViewModel::ColorTarget target) override;
    void closeColorPanel() override;
    bool hasVideoOutputWindow() override;
    void showVideoOutputWindow() override;
    void orderOutVideoOutputWindow() override;
    void applyVideoWindowAspect() override;
    void restoreVideoWindowIfNeeded() override;

    Options options_;
    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<TerminationSignals> signals_;
    std::shared_ptr<EngineSettings> engineSettings_;
    std::shared_ptr<UserDefaults> defaults_;
    // The settings file when one is open (synced before a forced exit).
    std::shared_ptr<JsonUserDefaults> settingsFile_;
    std::unique_ptr<QtMainExecutor> main_;
    std::unique_ptr<QtDescriptorWatcher> descriptorWatcher_;
    std::unique_ptr<ax::Accessibility> accessibility_;
    std::unique_ptr<LearnProToolsReads> learnReads_;
    std::unique_ptr<ax::WindowList> windowList_;
    std::unique_ptr<automation::QtAppWindows> appWindows_;
    std::unique_ptr<automation::WindowCurtain> windowCurtain_;
    std::unique_ptr<ax::SyntheticInput> syntheticInput_;
    std::unique_ptr<automation::PressRunner> pressRunner_;
    std::unique_ptr<automation::SetupGate> setupGate_;
    std::unique_ptr<WaveformViewModel> viewModel_;
    std::unique_ptr<IPCServer> ipcServer_;
    std::unique_ptr<ui::AuxWindowMetrics> auxWindowMetrics_;
    std::unique_ptr<ui::HintCoordinator> hintCoordinator_;
    std::unique_ptr<ui::UiEngine> uiEngine_;
    std::unique_ptr<ui::ProSettingsController> settingsController_;
    std::unique_ptr<ui::DebugViewController> debugController_;
    // The Getting Started rows' two set-ups, which outlive the runs the controller starts.
    std::unique_ptr<automation::ProToolsMIDIConfigurator> midiConfigurator_;
    std::unique_ptr<automation::ProToolsMTCConfigurator> mtcConfigurator_;
    std::unique_ptr<ui::ProHelpController> helpController_;
    std::unique_ptr<ShellWindows> windows_;
    std::unique_ptr<AppRelauncher> relauncher_;
    std::unique_ptr<CrashPrompt> crashPrompt_;
    std::unique_ptr<CrashReporter> crashReporter_;
    std::unique_ptr<UpdateChecker> updateChecker_;
    std::unique_ptr<VideoWindowManager> videoWindow_;
    std::unique_ptr<ColorPanel> colorPanel_;
    std::unique_ptr<StatusItem> statusItem_;
    std::unique_ptr<TransportKeyFilter> transportKeys_;
    std::unique_ptr<ModelObservation> observation_;
    std::unique_ptr<FAQWindowController> faqWindow_;
    std::unique_ptr<ui::UrlOpener> urlOpener_;
    std::unique_ptr<ui::AppMenuController> menuController_;
    // The learning overlay, made at launch before the windows; the model's subscriptions reach
    // its controller through it.
    std::unique_ptr<LearningOverlayHost> learningOverlay_;
    bool terminated_ = false;

    static QPointer<AppDelegate> shared_;
};

}  // namespace qv
