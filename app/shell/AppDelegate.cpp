#include "app/shell/AppDelegate.h"

#include <QCoreApplication>
#include <QSysInfo>

#include <csignal>

#include "app/automation/ProToolsMIDIConfigurator.h"
#include "app/automation/ProToolsMTCConfigurator.h"
#include "app/automation/QtAppWindows.h"
#include "app/automation/SetupRunFrame.h"
#include "app/automation/ThreadPressRunner.h"
#include "app/automation/WindowCurtain.h"
#include "app/learn/BouncedWaveformAnalyzer.h"
#include "app/link/IPCServer.h"
#include "app/link/InstalledPluginProbe.h"
#include "app/model/JsonUserDefaults.h"
#include "app/model/ProToolsQueries.h"
#include "app/model/ProToolsReads.h"
#include "app/model/PtslClient.h"
#include "app/model/QtDescriptorWatcher.h"
#include "app/model/QtMainExecutor.h"
#include "app/model/UserDefaults.h"
#include "app/model/WaveformViewModel.h"
#include "app/shell/AppRelauncher.h"
#include "app/shell/AppVersion.h"
#include "app/shell/ApplicationPathNote.h"
#include "app/shell/ColorPanel.h"
#include "app/shell/CrashPrompt.h"
#include "app/shell/CrashReporter.h"
#include "app/shell/FAQWindowController.h"
#include "app/shell/FolderPanel.h"
#include "app/shell/LearningOverlayHost.h"
#include "app/shell/LoginItemManager.h"
#include "app/shell/PtslWarmUp.h"
#include "app/shell/ShellWindows.h"
#include "app/shell/SingleInstance.h"
#include "app/shell/StatusItem.h"
#include "app/shell/TerminationSignals.h"
#include "app/shell/TransportKeyFilter.h"
#include "app/shell/UpdateChecker.h"
#include "app/shell/VideoWindowManager.h"
#include "app/ui/console/AppMenuController.h"
#include "app/ui/console/ConsoleSheets.h"
#include "app/ui/console/ProConsoleController.h"
#include "app/ui/debug/DebugSheetPresenter.h"
#include "app/ui/debug/DebugViewController.h"
#include "app/ui/help/ProHelpController.h"
#include "app/ui/kit/AuxWindowMetrics.h"
#include "app/ui/kit/HintCoordinator.h"
#include "app/ui/kit/UiEngine.h"
#include "app/ui/kit/UrlOpener.h"
#include "app/ui/settings/ProSettingsController.h"
#include "engine/ScrubDiagLog.h"
#include "engine/base/DiagnosticLogs.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/HostClock.h"
#include "engine/base/Paths.h"
#include "engine/base/ProcessPriority.h"
#include "engine/base/Scheduler.h"
#include "platform/accessibility/LinuxAccessibility.h"
#include "platform/accessibility/LinuxSyntheticInput.h"
#include "platform/accessibility/LinuxWindowList.h"

namespace qv {
namespace {

// A learn's work folder older than this is a leftover of an earlier run.
constexpr double kLeftoverAgeSeconds = 3600;

// The setting that holds the tutorial video's address, and its default.
constexpr char kTutorialUrlKey[] = "tutorialVideoURL";
constexpr char kDefaultTutorialUrl[] = QV_TUTORIAL_URL;

}  // namespace

QPointer<AppDelegate> AppDelegate::shared_;

AppDelegate::AppDelegate()
    : AppDelegate([] {
          Options options;
          options.instanceFolder = SingleInstance::defaultFolder();
          return options;
      }()) {}

AppDelegate::AppDelegate(Options options) : options_(std::move(options)) {}

AppDelegate::~AppDelegate() {
    applicationWillTerminate();
    observation_.reset();
    // The overlay's panel shows views of the engine and the model.
    learningOverlay_.reset();
    transportKeys_.reset();
    statusItem_.reset();
    faqWindow_.reset();
    colorPanel_.reset();
    updateChecker_.reset();
    crashReporter_.reset();
    crashPrompt_.reset();
    relauncher_.reset();
    // The windows and their views go before the engine and the model they show; the server goes
    // before the model it calls.
    videoWindow_.reset();
    windows_.reset();
    // It reaches the Getting Started window's activation, which went with the windows.
    helpController_.reset();
    menuController_.reset();
    urlOpener_.reset();
    uiEngine_.reset();
    hintCoordinator_.reset();
    auxWindowMetrics_.reset();
    ipcServer_.reset();
    viewModel_.reset();
}

AppDelegate* AppDelegate::shared() { return shared_.data(); }

void AppDelegate::step(std::string_view name) {
    if (options_.recordStep) options_.recordStep(name);
}

AppDelegate::LaunchOutcome AppDelegate::applicationDidFinishLaunching() {
    // 1. A write to a plug-in whose end has gone fails instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    step("ignore SIGPIPE");

    // 2. One running copy, decided before anything is touched.
    instance_ = std::make_unique<SingleInstance>(options_.instanceFolder);
    if (instance_->acquire() == SingleInstance::Role::other) {
        step("hand over");
        instance_->sendActivation(options_.activationLimit);
        return LaunchOutcome::handedOver;
    }
    instance_->listen();
    connect(instance_.get(), &SingleInstance::activationRequested, this, [this] {
        step("activation request");
        showConsole();
    });
    step("single instance");

    // SIGTERM and SIGINT take the quit path, which ends in applicationWillTerminate().
    signals_ = std::make_unique<TerminationSignals>();
    connect(signals_.get(), &TerminationSignals::terminationRequested, qApp,
            &QCoreApplication::quit, Qt::QueuedConnection);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
    step("termination signals");

    // 3. Reachable by the other subsystems from now on.
    shared_ = this;
    step("shared");

    // 4. The settings and the model (the model's constructor starts its own services).
    makeModel();
    step("model");

    // 5. The scripting client's warm-up: a detached thread, compiled client only.
    prewarmPtslExecutable(WaveformViewModel::findPtslScript(ptsl::kClientName));
    step("warm-up");

    // 6. The shell's two logs start the run afresh (while diagnostic logging is on).
    SyncDiagnosticLog::reset();
    DiagnosticLog::reset("lancement de l'application");
    // The MIDI port was tried with the model, before the reset: its absence is said now.
    if (const MMCListener* midi = viewModel_->mmcListener()) midi->noteMissingPort();
    step("log reset");

    // Real-time video output and waveform rendering synced to the DAW's playback, for the whole
    // run: every thread asks to run ahead of ordinary work, where the system allows it, and the
    // threads started later inherit that.
    SyncDiagnosticLog::log(processPriority::describe(processPriority::raiseAllThreads()));

    // 7. Scripting clients and work folders that earlier learns left behind.
    const int clients = BouncedWaveformAnalyzer::endLeftoverClients();
    if (clients > 0)
        ScrubDiagLog::log("BOUNCE : " + std::to_string(clients) +
                          " client(s) résiduel(s) arrêté(s) au démarrage");
    const int swept = BouncedWaveformAnalyzer::sweepLeftovers(kLeftoverAgeSeconds);
    if (swept > 0)
        ScrubDiagLog::log("BOUNCE : " + std::to_string(swept) +
                          " dossier(s) résiduel(s) supprimé(s) au démarrage");
    step("leftover sweep");

    // 8. The session header line in the engine's log.
    logSessionHeader(options_.headerSources);
    step("session header");

    // 9. The plug-in socket server and the model's two links to it; the note beside the socket
    //    tells the plug-in which program to start.
    startServer();
    if (!options_.executableToNote.empty()) writeApplicationPathNote(options_.executableToNote);
    step("socket server");
    makeRelauncher();

    // The learning overlay's controller (its panel is made when it first shows).
    makeLearningOverlay();
    step("learning overlay");

    // 10. The console (shown), the settings and the Getting Started windows (hidden), the
    //     status item, the transport keys and the text-field clicks, and the screen-change
    //     observer of the pop-out video window.
    buildWindows();
    step("windows");

    // The model's subscriptions, in their order.
    subscribeToModel();
    step("model subscriptions");

    // 11. The crash reports of earlier runs, offered shortly after launching.
    scheduleCrashReportScans();
    step("crash-report scans");

    // 12. The update callback, then the version check.
    startVersionCheck();
    step("version check");

    // 13. Bring the application forward.
    bringConsoleForward();
    step("activate");
    return LaunchOutcome::running;
}

void AppDelegate::makeModel() {
    if (auto json = JsonUserDefaults::openDefault()) {
        settingsFile_ = json;
        engineSettings_ = json;
        defaults_ = json;
    } else {
        // No home folder: nothing is kept, and diagnostic logging stays off.
        engineSettings_ = std::make_shared<InMemorySettings>();
        defaults_ = std::make_shared<InMemoryUserDefaults>();
    }
    EngineSettings::install(engineSettings_);

    main_ = std::make_unique<QtMainExecutor>(this);
    descriptorWatcher_ = std::make_unique<QtDescriptorWatcher>();
    accessibility_ = std::make_unique<ax::LinuxAccessibility>(*descriptorWatcher_,
                                                              [this] { return hostProcess(); });
    windowList_ = std::make_unique<ax::LinuxWindowList>();
    appWindows_ = std::make_unique<automation::QtAppWindows>();
    windowCurtain_ = std::make_unique<automation::WindowCurtain>(
        *appWindows_, *accessibility_, *windowList_,
        [](std::string_view line) { ScrubDiagLog::log(line); });
    syntheticInput_ = std::make_unique<ax::LinuxSyntheticInput>();
    pressRunner_ = std::make_unique<automation::ThreadPressRunner>(*accessibility_, *main_);
    setupGate_ = std::make_unique<automation::SetupGate>(*main_);
    learnReads_ = std::make_unique<ProToolsReads>(accessibility_.get(),
                                                  ProToolsQueries::defaultLimits());
    WaveformViewModel::Services services{*main_, *defaults_, {}, {}};
    services.accessibility = accessibility_.get();
    services.learnReads = learnReads_.get();
    viewModel_ = std::make_unique<WaveformViewModel>(std::move(services));
}

void AppDelegate::startServer() {
    ipcServer_ = std::make_unique<IPCServer>(*main_, Scheduler::system(), HostClock::system(),
                                             *engineSettings_);
    ipcServer_->setModel(viewModel_.get());
    ipcServer_->setShell(this);
    ipcServer_->start();

    // The links hold the delegate, which outlives the model that calls them; they read the
    // server at each call, so they fall silent once it has gone.
    viewModel_->sendToPlugin = [this](const std::string& line) {
        if (ipcServer_) ipcServer_->sendToPlugin(line);
    };
    viewModel_->livePluginSocketCount = [this] {
        return ipcServer_ ? static_cast<int>(ipcServer_->connectionCount()) : 0;
    };
}

void AppDelegate::makeLearningOverlay() {
    learningOverlay_ = std::make_unique<LearningOverlayHost>(
        *viewModel_, *main_, [this] { return uiEngine_.get(); },
        [this](const std::string& label) {
            if (relauncher_) relauncher_->relaunch(label);
        },
        [this] { return hostProcess(); });
}

void AppDelegate::makeRelauncher() {
    AppRelauncher::Hooks hooks;
    hooks.requestQuit = [] { QCoreApplication::quit(); };
    // A quit that was swallowed still ends what a normal termination ends: the socket file goes,
    // the settings reach their file and no scripting client is left running.
    hooks.beforeForcedExit = [this] {
        applicationWillTerminate();
        if (settingsFile_) settingsFile_->sync();
        if (viewModel_) viewModel_->cancelLearnFromPlugin();
    };
    relauncher_ = std::make_unique<AppRelauncher>(*main_, std::move(hooks));
    // The delegate outlives the model; the relauncher goes first at termination.
    if (viewModel_) {
        viewModel_->relaunchApplication = [this](const std::string& label) {
            if (relauncher_) relauncher_->relaunch(label);
        };
    }
}

void AppDelegate::scheduleCrashReportScans() {
    const auto folder = paths::crashReportsDir();
    if (!folder) return;
    crashPrompt_ = options_.makeCrashPrompt ? options_.makeCrashPrompt()
                                            : std::make_unique<MessageBoxCrashPrompt>();
    crashReporter_ = std::make_unique<CrashReporter>(CrashReporter::Services{
        *main_, Scheduler::system(), *defaults_, *crashPrompt_, *folder,
        SingleInstance::defaultFolder(), {}, {}});
    crashReporter_->scheduleScan(1.5);
    crashReporter_->scheduleScan(25.0);
}

void AppDelegate::startVersionCheck() {
    updateChecker_ = std::make_unique<UpdateChecker>(UpdateChecker::Services{
        *main_, *defaults_, [this] { bringConsoleForward(); }, appVersion(),
        QSysInfo::productVersion(), options_.headerSources.proToolsVersion, {}});
    updateChecker_->onUpdateAvailable = [this](const AvailableUpdate& update) {
        if (viewModel_) viewModel_->setAvailableUpdate(update);
    };
    updateChecker_->checkOnLaunch();
}

void AppDelegate::buildWindows() {
    auxWindowMetrics_ = std::make_unique<ui::AuxWindowMetrics>(nullptr);
    hintCoordinator_ = std::make_unique<ui::HintCoordinator>(*main_);
    uiEngine_ = std::make_unique<ui::UiEngine>(
        ui::UiEngine::Singletons{auxWindowMetrics_.get(), hintCoordinator_.get()});
    windows_ = std::make_unique<ShellWindows>(*uiEngine_, *viewModel_, *main_);
    urlOpener_ = std::make_unique<ui::DesktopUrlOpener>();
    ui::AppMenuController::Hooks menu;
    menu.showFAQ = [this] { showFAQ(); };
    menu.showConsole = [this] { showConsole(); };
    menu.recenterVideoOutputWindow = [this] {
        if (videoWindow_) videoWindow_->recenterVideoOutputWindow();
    };
    menu.quit = [] { QCoreApplication::quit(); };
    menu.tutorialUrl = [this] {
        const auto stored = defaults_->object(QString::fromLatin1(kTutorialUrlKey));
        return QUrl(stored && stored->typeId() == QMetaType::QString
                        ? stored->toString()
                        : QString::fromLatin1(kDefaultTutorialUrl));
    };
    menuController_ =
        std::make_unique<ui::AppMenuController>(*viewModel_, *urlOpener_, std::move(menu));
    windows_->setupProConsole(menuController_.get());
    // The user's settings are gone from this run: the log alone would leave them wondering.
    if (settingsFile_) {
        if (const auto kept = settingsFile_->keptAside())
            windows_->consoleController()->tellSettingsKeptAside(QString::fromStdString(*kept));
    }
    ui::ProSettingsController::Services settings;
    settings.setLoginItemEnabled = &LoginItemManager::setEnabled;
    settings.loginItemEnabled = &LoginItemManager::isEnabled;
    settings.chooseFolder = &chooseFolderWithPanel;
    settingsController_ = std::make_unique<ui::ProSettingsController>(
        *viewModel_, *defaults_, *auxWindowMetrics_, *main_, std::move(settings));
    windows_->setupProSettingsWindow(settingsController_.get());
    ui::DebugViewController::Services debug;
    debug.isProcessTrusted = [this] {
        return accessibility_ && accessibility_->isProcessTrusted(ax::TrustPrompt::none);
    };
    debug.relaunch = [this](const std::string& label) {
        if (relauncher_) relauncher_->relaunch(label);
    };
    debug.appVersion = [] { return std::optional<std::string>(appVersion()); };
    debug.pluginLine = [] { return InstalledPluginProbe::summaryLine(); };
    debugController_ = std::make_unique<ui::DebugViewController>(*viewModel_, *defaults_, *main_,
                                                                 std::move(debug));
    windows_->consoleSheets()->setDebugSheet([controller = debugController_.get()] {
        return std::make_unique<ui::DebugSheetPresenter>(*controller);
    });
    midiConfigurator_ = std::make_unique<automation::ProToolsMIDIConfigurator>(setupEnvironment());
    mtcConfigurator_ = std::make_unique<automation::ProToolsMTCConfigurator>(setupEnvironment());
    helpController_ = std::make_unique<ui::ProHelpController>(ui::ProHelpController::Services{
        *accessibility_, windows_->helpActivation(),
        [this] { return midiConfigurator_->configure(); },
        [this] { return mtcConfigurator_->configure(); },
        [this] { viewModel_->setHelpVisible(false); }});
    windows_->setupProHelpWindow(helpController_.get());
    // Built at launch, before any plug-in named its DAW.
    QObject::connect(viewModel_.get(), &WaveformViewModel::pluginHostChanged,
                     helpController_.get(), &ui::ProHelpController::refreshWording);
    videoWindow_ = std::make_unique<VideoWindowManager>(uiEngine_.get(), *viewModel_, *defaults_,
                                                        *main_);
    colorPanel_ = std::make_unique<ColorPanel>(*viewModel_);
    colorPanel_->setConsoleWindow(windows_->consoleWindow());
    setupStatusItemAndMonitors();
    // Last of the window set-ups.
    videoWindow_->setupScreenChangeObserver();
}

void AppDelegate::setupStatusItemAndMonitors() {
    statusItem_ = std::make_unique<StatusItem>(
        *viewModel_, StatusItem::Hooks{[this] { showConsole(); }, [] { QCoreApplication::quit(); }});
    statusItem_->setConsoleWindow(windows_->consoleWindow());
    statusItem_->setup();
    transportKeys_ = std::make_unique<TransportKeyFilter>(*viewModel_, HostClock::system());
    transportKeys_->setConsoleWindow(windows_->consoleWindow());
    transportKeys_->install();
}

void AppDelegate::subscribeToModel() {
    ShellWindowActions& actions = *this;
    observation_ =
        std::make_unique<ModelObservation>(*viewModel_, *auxWindowMetrics_, *defaults_, actions);
    observation_->subscribe(learningOverlay_.get());
}

FAQWindowController& AppDelegate::faqWindow() {
    if (!faqWindow_)
        faqWindow_ = std::make_unique<FAQWindowController>(QStringLiteral("pro"),
                                                           FAQWindowController::kTitle);
    return *faqWindow_;
}

void AppDelegate::showFAQ() { faqWindow().show(); }

QWindow* AppDelegate::consoleWindow() { return windows_ ? windows_->consoleWindow() : nullptr; }
QWindow* AppDelegate::settingsWindow() { return windows_ ? windows_->settingsWindow() : nullptr; }
QWindow* AppDelegate::helpWindow() { return windows_ ? windows_->helpWindow() : nullptr; }

void AppDelegate::placeAuxWindows(bool help, bool settings) {
    if (windows_) windows_->placeAuxWindows(help, settings);
}

void AppDelegate::showColorPanel(WaveformViewModel::ColorTarget target) {
    if (colorPanel_) colorPanel_->show(target);
}

void AppDelegate::closeColorPanel() {
    if (colorPanel_) colorPanel_->close();
}

bool AppDelegate::hasVideoOutputWindow() {
    return videoWindow_ && videoWindow_->videoOutputWindow();
}

void AppDelegate::showVideoOutputWindow() {
    if (videoWindow_) videoWindow_->showVideoOutputWindow();
}

void AppDelegate::orderOutVideoOutputWindow() {
    if (hasVideoOutputWindow()) videoWindow_->videoOutputWindow()->hide();
}

void AppDelegate::applyVideoWindowAspect() {
    if (hasVideoOutputWindow()) videoWindow_->applyVideoWindowAspect(*videoWindow_->videoOutputWindow());
}

void AppDelegate::restoreVideoWindowIfNeeded() {
    if (videoWindow_) videoWindow_->restoreVideoWindowIfNeeded();
}

automation::SetupEnvironment AppDelegate::setupEnvironment() const {
    return automation::SetupEnvironment{
        automation::SetupServices{*accessibility_, *syntheticInput_, *windowList_, *main_,
                                  *pressRunner_, automation::SetupLogs::application()},
        *windowCurtain_, *setupGate_};
}

pid_t AppDelegate::hostProcess() const {
    if (!ipcServer_ || !viewModel_) return 0;
    // The host of the newest announced plug-in, else of the last connection that closed.
    const auto& instances = viewModel_->pluginInstances();
    if (!instances.empty()) {
        if (auto pid = ipcServer_->peerPidOf(instances.back().id)) return *pid;
    }
    return ipcServer_->lastClosedPeerPid();
}

void AppDelegate::applicationWillTerminate() {
    // A copy that handed over has nothing to end.
    if (terminated_ || shared_ != this) return;
    terminated_ = true;
    // A set-up still running leaves neither the user's windows hidden nor Pro Tools' video
    // window off screen (nothing of the curtain outlives the process).
    if (windowCurtain_ && windowCurtain_->isDown()) {
        windowCurtain_->raise();
        step("raise window curtain");
    }
    if (ipcServer_) ipcServer_->stop();
    if (instance_) instance_->close();
    step("terminate");
}

void AppDelegate::bringConsoleForward() {
    if (windows_) windows_->bringConsoleForward();
}

void AppDelegate::showConsole() {
    QWindow* console = consoleWindow();
    if (!console) {
        ScrubDiagLog::log("SHOW UI : aucune fenêtre de console à montrer (consoleWindow == nil)");
        return;
    }
    if (console->windowStates() & Qt::WindowMinimized)
        console->setWindowStates(console->windowStates() & ~Qt::WindowMinimized);
    bringConsoleForward();
    const bool minimized = console->windowStates() & Qt::WindowMinimized;
    ScrubDiagLog::log(std::string("SHOW UI : console remontée (visible=") +
                      (console->isVisible() ? "true" : "false") +
                      ", réduite=" + (minimized ? "true" : "false") + ")");
}

void AppDelegate::applySessionVideoWindowState(double x, double y, double w, double h,
                                               bool pinned) {
    if (videoWindow_) videoWindow_->applySessionVideoWindowState(x, y, w, h, pinned);
}

}  // namespace qv
