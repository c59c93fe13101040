#include "app/shell/ShellWindows.h"

#include "app/shell/WindowStacking.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QUrl>
#include <QtDebug>

#include <cmath>
#include <optional>
#include <vector>
#include <utility>

#include "app/model/WaveformViewModel.h"
#include "app/shell/QtRect.h"
#include "app/shell/WindowGeometry.h"
#include "app/ui/console/AppMenuController.h"
#include "app/ui/console/BrandLogo.h"
#include "app/ui/console/ConsolePreviewController.h"
#include "app/ui/console/ConsoleReactions.h"
#include "app/ui/console/ConsoleSheets.h"
#include "app/ui/console/ProConsoleController.h"
#include "app/ui/console/SourceCardController.h"
#include "app/ui/help/ProHelpController.h"
#include "app/ui/kit/AccessibilityPreferences.h"
#include "app/ui/kit/ProTheme.h"
#include "app/ui/kit/UiEngine.h"
#include "app/ui/reels/ReelFlows.h"
#include "app/ui/settings/ProSettingsController.h"
#include "engine/base/DiagnosticLogs.h"

namespace qv {
namespace {

// The root view's item is found again through this property of its window.
constexpr char kRootProperty[] = "qvRootView";

std::optional<geometry::Rect> visibleFrameOf(const QScreen* screen) {
    if (!screen) return std::nullopt;
    return toRect(screen->availableGeometry());
}

}  // namespace

ShellWindows::ShellWindows(ui::UiEngine& engine, WaveformViewModel& model, MainExecutor& main,
                           QObject* parent)
    : QObject(parent), engine_(engine), model_(model), main_(main) {}

ShellWindows::~ShellWindows() = default;

ui::RetiredWindowPtr<QQuickWindow> ShellWindows::makeWindow(QSize size, const QString& title,
                                                            Qt::WindowFlags flags) {
    ui::RetiredWindowPtr<QQuickWindow> window(new QQuickWindow);
    window->setFlags(flags);
    window->setTitle(title);
    window->setColor(ui::ProTheme::bg());
    window->resize(size);
    return window;
}

QQuickItem* ShellWindows::host(QQuickWindow& window, const QString& view,
                               const QVariantMap& properties, Fit fit, int top) {
    const QUrl url = ui::UiEngine::viewUrl(view);
    QQmlComponent component(&engine_.qml(), url, QQmlComponent::PreferSynchronous);
    QObject* object =
        component.isReady() ? component.createWithInitialProperties(properties) : nullptr;
    auto* root = qobject_cast<QQuickItem*>(object);
    if (!root) {
        delete object;
        // The window keeps its background; the launch goes on.
        const QString error =
            QStringLiteral("%1 does not load: %2").arg(url.toString(), component.errorString());
        loadErrors_.append(error);
        qWarning().noquote() << error;
        return nullptr;
    }
    root->setParentItem(window.contentItem());
    root->setParent(window.contentItem());
    root->setWidth(window.width());
    connect(&window, &QWindow::widthChanged, root, [root](int width) { root->setWidth(width); });
    if (fit == Fit::bar) {
        root->setHeight(root->implicitHeight());
        return root;
    }
    root->setY(top);
    root->setHeight(window.height() - top);
    connect(&window, &QWindow::heightChanged, root,
            [root, top](int height) { root->setHeight(height - top); });
    window.setProperty(kRootProperty, QVariant::fromValue(root));
    return root;
}

QQuickItem* ShellWindows::rootOf(QQuickWindow* window) {
    if (!window) return nullptr;
    return window->property(kRootProperty).value<QQuickItem*>();
}

void ShellWindows::logConsoleLine(const char* event) {
    SyncDiagnosticLog::log(std::string("console window ") + event +
                           " (isPlaying=" + (model_.isPlaying() ? "true" : "false") + ")");
}

void ShellWindows::setupProConsole(ui::AppMenuController* menu) {
    // Titled, closable, minimisable and resizable: the window manager's own title bar.
    console_ = makeWindow(kConsoleSize, kConsoleTitle, Qt::Window);
    int barHeight = 0;
    if (menu) {
        consoleMenuBar_ = host(*console_, QStringLiteral("ConsoleMenuBar"),
                               {{QStringLiteral("menu"), QVariant::fromValue(menu)}}, Fit::bar);
        if (consoleMenuBar_) barHeight = int(std::ceil(consoleMenuBar_->implicitHeight()));
    }
    const QSize size = kConsoleSize + QSize(0, barHeight);
    console_->resize(size);
    console_->setMinimumSize(ui::ProConsoleController::kMinimumSize + QSize(0, barHeight));
    consoleVisibility_.setWindow(console_.get());
    consoleController_ = std::make_unique<ui::ProConsoleController>(
        model_, consoleVisibility_, ui::AccessibilityPreferences::shared(),
        ui::BrandLogo::shared());
    consoleController_->setWindowInFront([this](ui::ProConsoleController::ModelFlag flag) {
        QWindow* window = flag == ui::ProConsoleController::ModelFlag::HelpVisible
                              ? static_cast<QWindow*>(help_.get())
                              : static_cast<QWindow*>(settings_.get());
        return !window || windowInFront(*window);
    });
    ui::ConsoleSharedState& shared = *consoleController_->state();
    consoleActivation_.setWindow(console_.get());
    reelFlows_ = std::make_unique<ui::ReelFlows>(model_, shared, consoleActivation_,
                                                 ui::ReelFlows::Services{});
    consoleReactions_ = std::make_unique<ui::ConsoleReactions>(
        *consoleController_, consoleActivation_, reelFlows_.get());
    consoleSheets_ =
        std::make_unique<ui::ConsoleSheets>(model_, shared, urlOpener_, reelFlows_.get());
    consolePreview_ =
        std::make_unique<ui::ConsolePreviewController>(model_, main_, shared, consoleVisibility_);
    // Files dropped on the picture or the reel track are imported in the order they came.
    QObject::connect(consolePreview_.get(), &ui::ConsolePreviewController::filesHandedOff,
                     consolePreview_.get(), [flows = reelFlows_.get()](const QList<QUrl>& urls) {
                         std::vector<QString> paths;
                         for (const QUrl& url : urls)
                             if (url.isLocalFile()) paths.push_back(url.toLocalFile());
                         flows->addReelsFlow(paths);
                     });
    sourceCards_ = std::make_unique<ui::SourceCardController>(model_, shared, *reelFlows_);
    host(*console_, QStringLiteral("ProConsoleView"),
         {{QStringLiteral("controller"), QVariant::fromValue(consoleController_.get())},
          {QStringLiteral("previewController"), QVariant::fromValue(consolePreview_.get())},
          {QStringLiteral("sourceCardController"), QVariant::fromValue(sourceCards_.get())}},
         Fit::below, barHeight);

    placeConsole();
    console_->installEventFilter(this);
    connect(console_.get(), &QWindow::activeChanged, this, [this] {
        if (!console_->isActive()) return;
        // The launch's own activation arrives later than on the platform the lines were made
        // for, where it came before the observer: it is not a coming back.
        if (std::exchange(launchActivationPending_, false)) return;
        logConsoleLine("REOPENED/front");
    });
    launchActivationPending_ = true;
    bringConsoleForward();
}

ui::RetiredWindowPtr<QQuickWindow> ShellWindows::makeAuxWindow(const QString& title) {
    // Titled and closable only: no minimise or maximise button, and a size of its own that the
    // window manager can neither change by the borders nor by maximising.
    const Qt::WindowFlags flags =
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    auto window = makeWindow(kAuxSize, title, flags);
    window->setMinimumSize(kAuxSize);
    window->setMaximumSize(kAuxSize);
    return window;
}

void ShellWindows::setupProSettingsWindow(ui::ProSettingsController* controller) {
    settings_ = makeAuxWindow(kSettingsTitle);
    host(*settings_, QStringLiteral("ProSettingsView"),
         {{QStringLiteral("controller"), QVariant::fromValue(controller)}});
    settings_->installEventFilter(this);
}

void ShellWindows::setupProHelpWindow(ui::ProHelpController* controller) {
    help_ = makeAuxWindow(kHelpTitle);
    host(*help_, QStringLiteral("ProHelpView"),
         {{QStringLiteral("controller"), QVariant::fromValue(controller)}});
    help_->installEventFilter(this);
    helpActivation_.setWindow(help_.get());
}

void ShellWindows::placeConsole() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen && !QGuiApplication::screens().isEmpty()) screen = QGuiApplication::screens()[0];
    // The decorations are known once the window manager has framed the window (none before it is
    // shown, none without a window manager): until then the content stands for the frame.
    const QMargins margins = console_->frameMargins();
    const QSize decorations(margins.left() + margins.right(), margins.top() + margins.bottom());
    const QSize content = console_->size();
    const QSize minimum = console_->minimumSize();
    // Without any screen the console stays at the origin.
    const geometry::Rect frame = geometry::fittedCenteredFrame(
        toSize(content + decorations), toSize(minimum + decorations), visibleFrameOf(screen));
    const QSize fitted = QSize(int(frame.width), int(frame.height)) - decorations;
    // The content's own position, which the window manager keeps as asked, decorated or not.
    const QRect placed(QPoint(int(std::lround(frame.x)) + margins.left(),
                              int(std::lround(frame.y)) + margins.top()),
                       fitted);
    if (placed != console_->geometry() || !console_->isVisible()) console_->setGeometry(placed);
}

bool ShellWindows::eventFilter(QObject* watched, QEvent* event) {
    // The console's first showing under a window manager: placed once more, now that its
    // decorations are known, so that the whole frame fits its screen.
    if (watched == console_.get() && event->type() == QEvent::Expose && console_->isExposed() &&
        !std::exchange(consoleFramed_, true))
        QMetaObject::invokeMethod(this, &ShellWindows::placeConsole, Qt::QueuedConnection);
    // A close (the close button, or close() from code) hides the window, which Qt keeps.
    if (event->type() == QEvent::Close) {
        if (watched == console_.get()) {
            launchActivationPending_ = false;
            logConsoleLine("CLOSED");
        }
        if (watched == settings_.get()) model_.setSettingsVisible(false);
        if (watched == help_.get()) model_.setHelpVisible(false);
    }
    return QObject::eventFilter(watched, event);
}

void ShellWindows::bringConsoleForward() {
    if (!console_) return;
    console_->show();
    console_->raise();
    console_->requestActivate();
}

QScreen* ShellWindows::placementScreen(QQuickWindow* window) const {
    // The window's own screen while it is shown, else the console's, else the primary one.
    if (window->isVisible() && window->screen()) return window->screen();
    if (console_ && console_->screen()) return console_->screen();
    return QGuiApplication::primaryScreen();
}

void ShellWindows::pose(QQuickWindow* window, double leftEdge) {
    if (!window || !console_) return;
    const QRect frame = window->frameGeometry();
    const geometry::Rect console = toRect(console_->frameGeometry());
    const geometry::Rect placed =
        geometry::pose({double(frame.width()), double(frame.height())}, leftEdge,
                       console.midY(), visibleFrameOf(placementScreen(window)));
    window->setFramePosition(QPoint(int(std::lround(placed.x)), int(std::lround(placed.y))));
}

void ShellWindows::placeAuxWindows(bool help, bool settings) {
    if (!console_) return;
    const geometry::Rect console = toRect(console_->frameGeometry());
    // A missing window counts as width 0.
    const double helpWidth = help_ ? help_->frameGeometry().width() : 0;
    const double settingsWidth = settings_ ? settings_->frameGeometry().width() : 0;
    const geometry::AuxLeftEdges edges =
        geometry::auxLeftEdges(console, help, settings, helpWidth, settingsWidth);
    if (edges.help) pose(help_.get(), *edges.help);
    if (edges.settings) pose(settings_.get(), *edges.settings);
}

}  // namespace qv
