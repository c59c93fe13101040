// The console, settings and Getting Started windows on the X display (Xvfb in scripts/test): their
// sizes, titles and backgrounds, closing that only hides, the flags the close buttons clear, the
// console's two synchronisation-log lines and the placement of the auxiliary windows over the
// console on a real screen. Pictures of the three windows go to build/test-output/.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QDropEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/model/UserDefaults.h"
#include "app/model/WaveformViewModel.h"
#include "app/shell/ShellWindows.h"
#include "app/shell/WindowStacking.h"
#include "app/ui/console/ProConsoleController.h"
#include "app/ui/harness/ViewHarness.h"
#include "app/ui/help/ProHelpController.h"
#include "app/ui/kit/AuxWindowMetrics.h"
#include "app/ui/kit/HintCoordinator.h"
#include "app/ui/kit/ProTheme.h"
#include "app/ui/kit/UiEngine.h"
#include "app/ui/settings/ProSettingsController.h"
#include "engine/base/DiagnosticLogs.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/VirtualClock.h"
#include "platform/accessibility/SimulatedAccessibility.h"
#include "platform/midi/SimulatedMidiInput.h"

namespace qv {
namespace {

bool processEventsUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

// A window shown and drawn at least once.
bool showAndRender(QQuickWindow& window) {
    bool swapped = false;
    const auto connection = QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window, [&swapped] { swapped = true; },
        Qt::DirectConnection);
    window.show();
    const bool ok = processEventsUntil([&] { return swapped && window.isExposed(); });
    QObject::disconnect(connection);
    return ok;
}

// The console window's lines: those of its live preview ("[console]", written as its drawable
// comes and goes) are left out.
std::vector<std::string> syncLines() {
    std::ifstream in(SyncDiagnosticLog::path());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (line.find("[console]") != std::string::npos) continue;
        // "HH:mm:ss.SSS [+      123ms] " before each text.
        const size_t field = line.find("ms] ");
        lines.push_back(field == std::string::npos ? line : line.substr(field + 4));
    }
    return lines;
}

class ShellWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto settings = std::make_shared<InMemorySettings>();
        settings->set(kDiagnosticLoggingEnabledKey, true);
        EngineSettings::install(settings);
        SyncDiagnosticLog::clear();

        WaveformViewModel::Services services{main, defaults, {}, {}};
        services.makeMidiListener = [this](MMCListener::Callbacks callbacks) {
            return std::make_unique<MMCListener>(std::move(callbacks),
                                                 std::make_unique<SimulatedMidiInput>(), clock);
        };
        model = std::make_unique<WaveformViewModel>(std::move(services));
        clock.runDue();
        engine = std::make_unique<ui::UiEngine>(
            ui::UiEngine::Singletons{&metrics, &hints});
        windows = std::make_unique<ShellWindows>(*engine, *model, main);
        windows->setupProConsole();
        settingsController = std::make_unique<ui::ProSettingsController>(
            *model, defaults, metrics, main, ui::ProSettingsController::Services{});
        windows->setupProSettingsWindow(settingsController.get());
        // The Getting Started view's close action clears the flag, as the application's does.
        helpController = std::make_unique<ui::ProHelpController>(ui::ProHelpController::Services{
            accessibility, windows->helpActivation(), {}, {},
            [this] { model->setHelpVisible(false); }});
        windows->setupProHelpWindow(helpController.get());
    }
    void TearDown() override {
        windows.reset();
        helpController.reset();
        settingsController.reset();
        engine.reset();
        model.reset();
        EngineSettings::install(std::make_shared<InMemorySettings>());
    }

    VirtualClock clock;
    ManualExecutor main{clock};
    InMemoryUserDefaults defaults;
    ui::AuxWindowMetrics metrics{nullptr};
    ui::HintCoordinator hints{main};
    std::unique_ptr<WaveformViewModel> model;
    std::unique_ptr<ui::UiEngine> engine;
    std::unique_ptr<ui::ProSettingsController> settingsController;
    ax::SimulatedAccessibility accessibility;
    std::unique_ptr<ui::ProHelpController> helpController;
    std::unique_ptr<ShellWindows> windows;
};

TEST_F(ShellWindowsTest, ThreeWindowsOpenWithTheirSizesTitlesAndViews) {
    ASSERT_TRUE(windows->loadErrors().isEmpty()) << windows->loadErrors().join('\n').toStdString();
    EXPECT_TRUE(engine->warnings().isEmpty()) << engine->warnings().join('\n').toStdString();

    // Built hidden: only the model's flags show the auxiliary windows.
    ASSERT_TRUE(windows->consoleWindow()->isVisible());
    EXPECT_FALSE(windows->settingsWindow()->isVisible());
    EXPECT_FALSE(windows->helpWindow()->isVisible());

    struct Case {
        QQuickWindow* window;
        const char* title;
        QSize size;
        const char* rootText;  // objectName of an item of the view
        QColor corner;         // the view's colour at its top-left corner
        const char* picture;
    };
    const Case cases[] = {
        {windows->consoleWindow(), "Quorvelle Pro", {1265, 943}, "consoleHeader",
         ui::ProTheme::chrome(), "shell-console-window"},
        {windows->settingsWindow(), "Quorvelle Pro: Settings", {485, 655}, "startupCard",
         ui::ProTheme::bg(), "shell-settings-window"},
        {windows->helpWindow(), "Quorvelle Pro: Getting Started", {485, 655}, "helpTitle",
         ui::ProTheme::bg(), "shell-help-window"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(showAndRender(*c.window));
        EXPECT_EQ(c.window->title().toStdString(), c.title);
        EXPECT_EQ(c.window->size(), c.size);
        EXPECT_EQ(c.window->color(), QColor::fromRgbF(0.063f, 0.071f, 0.086f));
        QQuickItem* root = ShellWindows::rootOf(c.window);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->size(), QSizeF(c.size));
        EXPECT_NE(root->findChild<QQuickItem*>(c.rootText), nullptr);

        const QImage picture = c.window->grabWindow();
        ASSERT_EQ(picture.size(), c.size);
        EXPECT_EQ(ui::pixelAt(picture, {4, 4}).rgb(), c.corner.rgb());
        EXPECT_FALSE(ui::ViewHarness::outputDir().isEmpty());
        QDir().mkpath(ui::ViewHarness::outputDir());
        EXPECT_TRUE(picture.save(ui::ViewHarness::outputDir() + "/" + c.picture + ".png"));
    }
    // The console can be resized, down to its view's minimum size; the auxiliary windows offer
    // no minimise or maximise button.
    EXPECT_TRUE(windows->consoleWindow()->flags().testFlag(Qt::Window));
    EXPECT_EQ(windows->consoleWindow()->minimumSize(), QSize(1010, 600));
    ASSERT_NE(windows->consoleController(), nullptr);
    EXPECT_EQ(ShellWindows::rootOf(windows->consoleWindow())
                  ->property("controller")
                  .value<ui::ProConsoleController*>(),
              windows->consoleController());
    EXPECT_FALSE(windows->consoleWindow()->flags().testFlag(Qt::CustomizeWindowHint));
    for (QQuickWindow* aux : {windows->settingsWindow(), windows->helpWindow()}) {
        EXPECT_TRUE(aux->flags().testFlag(Qt::WindowCloseButtonHint));
        EXPECT_FALSE(aux->flags().testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_FALSE(aux->flags().testFlag(Qt::WindowMaximizeButtonHint));
    }
}

// The settings and Getting Started windows keep their size when the window manager is asked to
// maximise them: it is told that their size is fixed (which also takes its resize handles).
TEST_F(ShellWindowsTest, AuxiliaryWindowsKeepTheirSize) {
    const QSize fixed = ShellWindows::kAuxSize;
    for (QQuickWindow* aux : {windows->settingsWindow(), windows->helpWindow()}) {
        SCOPED_TRACE(aux->title().toStdString());
        EXPECT_EQ(aux->minimumSize(), fixed);
        EXPECT_EQ(aux->maximumSize(), fixed);
        ASSERT_TRUE(showAndRender(*aux));
        aux->showMaximized();
        processEventsUntil([&] { return aux->size() != fixed; }, 1000);
        EXPECT_EQ(aux->size(), fixed);
        aux->hide();
    }
}

// The console on the screen it is shown on, whatever its size (ctest runs this on a
// 1366 x 768 screen and on a 2560 x 1600 one at scale 2 as well): the whole window, title bar
// included, within the screen's available area, as large as fits.
TEST_F(ShellWindowsTest, ConsoleFitsItsScreen) {
    QQuickWindow* console = windows->consoleWindow();
    ASSERT_TRUE(showAndRender(*console));
    const QRect area = console->screen()->availableGeometry();
    const auto inside = [&] { return area.contains(console->frameGeometry()); };
    EXPECT_TRUE(processEventsUntil(inside))
        << "frame at " << console->frameGeometry().x() << "," << console->frameGeometry().y()
        << " size " << console->frameGeometry().width() << "x"
        << console->frameGeometry().height() << " on " << area.width() << "x" << area.height();
    const QSize wanted = ShellWindows::kConsoleSize;
    EXPECT_EQ(console->width(), std::min(wanted.width(), area.width()));
    EXPECT_GE(console->height(), console->minimumHeight());
    if (console->frameGeometry().height() < area.height()) {
        EXPECT_EQ(console->height(), wanted.height());
    }
}

TEST_F(ShellWindowsTest, ClosingHidesAndClearsTheWindowsFlag) {
    struct Case {
        const char* name;
        QQuickWindow* window;
        void (WaveformViewModel::*set)(bool);
        bool (WaveformViewModel::*get)() const;
    };
    const Case cases[] = {
        {"settings", windows->settingsWindow(), &WaveformViewModel::setSettingsVisible,
         &WaveformViewModel::settingsVisible},
        {"help", windows->helpWindow(), &WaveformViewModel::setHelpVisible,
         &WaveformViewModel::helpVisible},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (model.get()->*c.set)(true);
        ASSERT_TRUE(showAndRender(*c.window));
        QQuickWindow* before = c.window;
        c.window->close();  // what the close button does
        ASSERT_TRUE(processEventsUntil([&] { return !c.window->isVisible(); }));
        EXPECT_FALSE((model.get()->*c.get)());
        // The same window object comes back with its view.
        ASSERT_TRUE(showAndRender(*c.window));
        EXPECT_EQ(c.window, before);
        EXPECT_NE(ShellWindows::rootOf(c.window), nullptr);
        c.window->hide();
    }

    // The Getting Started view's own close action clears the flag as well.
    model->setHelpVisible(true);
    auto* done = ShellWindows::rootOf(windows->helpWindow())->findChild<QQuickItem*>("helpDone");
    ASSERT_NE(done, nullptr);
    ASSERT_TRUE(showAndRender(*windows->helpWindow()));
    const QPoint centre = done->mapToScene(QPointF(done->width() / 2, done->height() / 2)).toPoint();
    QTest::mouseClick(windows->helpWindow(), Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_TRUE(processEventsUntil([&] { return !model->helpVisible(); }));
}

// Escape, pressed in the settings or Getting Started window, closes it as its own button does.
TEST_F(ShellWindowsTest, EscapeClosesTheAuxiliaryWindows) {
    struct Case {
        const char* name;
        QQuickWindow* window;
        void (WaveformViewModel::*set)(bool);
        bool (WaveformViewModel::*get)() const;
    };
    const Case cases[] = {
        {"settings", windows->settingsWindow(), &WaveformViewModel::setSettingsVisible,
         &WaveformViewModel::settingsVisible},
        {"Getting Started", windows->helpWindow(), &WaveformViewModel::setHelpVisible,
         &WaveformViewModel::helpVisible},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (model.get()->*c.set)(true);
        ASSERT_TRUE(showAndRender(*c.window));
        c.window->requestActivate();
        ASSERT_TRUE(processEventsUntil([&] { return c.window->isActive(); }));
        QTest::keyClick(c.window, Qt::Key_Escape);
        EXPECT_TRUE(processEventsUntil([&] { return !(model.get()->*c.get)(); }, 2000));
        c.window->hide();
    }
}

TEST_F(ShellWindowsTest, HelpActivationBringsTheGettingStartedWindowForward) {
    QQuickWindow* console = windows->consoleWindow();
    QQuickWindow* help = windows->helpWindow();
    ASSERT_TRUE(showAndRender(*help));
    console->raise();
    console->requestActivate();
    ASSERT_TRUE(processEventsUntil([&] { return console->isActive(); }));

    windows->helpActivation().activate();
    EXPECT_TRUE(processEventsUntil([&] { return help->isActive(); }));
    help->hide();
}

// "?" with Getting Started shown: a window covered by the console, or minimised, is brought
// forward (its flag set again, which shows and raises it); only a window in front is hidden.
// The stacking is the X display's.
TEST_F(ShellWindowsTest, TheHelpButtonBringsACoveredWindowForwardAndHidesOneInFront) {
    using Flag = ui::ProConsoleController::ModelFlag;
    QQuickWindow* console = windows->consoleWindow();
    QQuickWindow* help = windows->helpWindow();
    ui::ProConsoleController& controller = *windows->consoleController();
    ASSERT_TRUE(showAndRender(*console));
    model->setHelpVisible(true);
    ASSERT_TRUE(showAndRender(*help));
    // Over the console's middle, where the console covers it once raised.
    help->setPosition(console->position() + QPoint(60, 60));
    help->raise();
    ASSERT_TRUE(processEventsUntil([&] {
        return help->frameGeometry().intersects(console->frameGeometry()) && windowInFront(*help);
    }));
    console->raise();
    console->requestActivate();
    ASSERT_TRUE(processEventsUntil([&] { return !windowInFront(*help); }))
        << "the console does not cover Getting Started";

    QSignalSpy flags(model.get(), &WaveformViewModel::helpVisibleChanged);
    controller.toggleFlag(Flag::HelpVisible);
    EXPECT_TRUE(model->helpVisible());
    ASSERT_EQ(flags.count(), 1) << "set again, which brings the window forward";
    EXPECT_TRUE(flags.at(0).at(0).toBool());

    // In front: the click hides it.
    help->raise();
    ASSERT_TRUE(processEventsUntil([&] { return windowInFront(*help); }));
    controller.toggleFlag(Flag::HelpVisible);
    EXPECT_FALSE(model->helpVisible());

    // Minimised: forward again.
    model->setHelpVisible(true);
    help->showMinimized();
    ASSERT_TRUE(processEventsUntil([&] { return !windowInFront(*help); }));
    controller.toggleFlag(Flag::HelpVisible);
    EXPECT_TRUE(model->helpVisible());
    help->hide();
}

TEST_F(ShellWindowsTest, ConsoleClosingAndComingBackAreLogged) {
    QQuickWindow* console = windows->consoleWindow();
    ASSERT_TRUE(showAndRender(*console));
    // The launch's own activation is no coming back: the log stays empty.
    ASSERT_TRUE(processEventsUntil([&] { return console->isActive(); }));
    EXPECT_EQ(syncLines(), std::vector<std::string>{});

    console->close();
    ASSERT_TRUE(processEventsUntil([&] { return !console->isVisible(); }));
    EXPECT_EQ(syncLines(), std::vector<std::string>{"console window CLOSED (isPlaying=false)"});
    EXPECT_TRUE(windows->consoleVisibility().consoleHidden());

    windows->bringConsoleForward();
    ASSERT_TRUE(processEventsUntil([&] { return console->isActive(); }));
    EXPECT_FALSE(windows->consoleVisibility().consoleHidden());
    const auto lines = syncLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "console window REOPENED/front (isPlaying=false)");
}

TEST_F(ShellWindowsTest, AuxiliaryWindowsArePlacedOverTheConsoleOnItsScreen) {
    QQuickWindow* console = windows->consoleWindow();
    QQuickWindow* help = windows->helpWindow();
    QQuickWindow* settings = windows->settingsWindow();
    ASSERT_TRUE(showAndRender(*console));
    const QRect visible = console->screen()->availableGeometry();
    ASSERT_GE(visible.width(), 1265 + 200) << "the test screen is 1920 × 1200";
    ASSERT_GE(visible.height(), 943);

    // Launch centres the console on the screen's available area. It is placed once more when the
    // window manager has framed it (its decorations known), and the window manager's move may come
    // after the first frame: until then the frame stands half a title bar too high.
    processEventsUntil(
        [&] {
            const QPoint centre = console->frameGeometry().center();
            return std::abs(centre.x() - visible.center().x()) <= 1 &&
                   std::abs(centre.y() - visible.center().y()) <= 1;
        },
        30000);
    const QRect centred = console->frameGeometry();
    EXPECT_NEAR(centred.center().x(), visible.center().x(), 1);
    EXPECT_NEAR(centred.center().y(), visible.center().y(), 1);

    const auto moveConsole = [&](QPoint to) {
        console->setFramePosition(to);
        return processEventsUntil([&] { return console->frameGeometry().topLeft() == to; });
    };
    const QSize aux = help->frameGeometry().size();

    // Both, over a console whose centre line is at x = midX: side by side, 16 apart.
    ASSERT_TRUE(moveConsole(visible.topLeft() + QPoint(100, 100)));
    QRect frame = console->frameGeometry();
    const double midX = frame.x() + frame.width() / 2.0;
    const double midY = frame.y() + frame.height() / 2.0;
    windows->placeAuxWindows(true, true);
    EXPECT_NEAR(help->frameGeometry().x(), midX - 8 - aux.width(), 0.5);
    EXPECT_NEAR(settings->frameGeometry().x(), midX + 8, 0.5);
    for (QQuickWindow* w : {help, settings})
        EXPECT_NEAR(w->frameGeometry().y(), midY - aux.height() / 2.0, 0.5);

    // Only settings: centred on the console.
    windows->placeAuxWindows(false, true);
    EXPECT_NEAR(settings->frameGeometry().x(), midX - aux.width() / 2.0, 0.5);

    // A console at the right edge: the settings window ends on the visible area's right edge.
    ASSERT_TRUE(moveConsole(QPoint(visible.right() + 1 - frame.width() + 600, visible.top())));
    windows->placeAuxWindows(false, true);
    EXPECT_EQ(settings->frameGeometry().x() + aux.width(), visible.right() + 1);

    // Neither: nothing moves.
    const QPoint before = settings->frameGeometry().topLeft();
    windows->placeAuxWindows(false, false);
    EXPECT_EQ(settings->frameGeometry().topLeft(), before);
}

// The settings and Getting Started windows over a console on each of the display's screens
// (ctest runs this on two monitors of different sizes as well): both side by side, or one, each
// with its whole frame within the available area of its screen: the console's while they are
// hidden, their own while they are shown (there they stay, as the window manager put them).
TEST_F(ShellWindowsTest, AuxiliaryWindowsArePlacedWithinTheirScreen) {
    QQuickWindow* console = windows->consoleWindow();
    QQuickWindow* help = windows->helpWindow();
    QQuickWindow* settings = windows->settingsWindow();
    ASSERT_TRUE(showAndRender(*console));
    for (const bool shown : {false, true}) {
        for (QScreen* screen : QGuiApplication::screens()) {
            const QRect visible = screen->availableGeometry();
            // The console at the top left corner of the screen's available area, and as far to
            // the bottom right as it stays within it (a console taller than a small screen
            // stays at its top).
            const QSize frame = console->frameGeometry().size();
            const QPoint corners[] = {
                visible.topLeft(),
                {std::max(visible.left(), visible.right() + 1 - frame.width()),
                 std::max(visible.top(), visible.bottom() + 1 - frame.height())}};
            for (const QPoint& corner : corners) {
                SCOPED_TRACE(std::string(shown ? "shown, " : "hidden, ") +
                             screen->name().toStdString() + ", console at " +
                             std::to_string(corner.x()) + "," + std::to_string(corner.y()));
                console->setFramePosition(corner);
                ASSERT_TRUE(processEventsUntil(
                    [&] { return console->frameGeometry().topLeft() == corner; }));
                ASSERT_TRUE(processEventsUntil([&] { return console->screen() == screen; }));
                for (const auto& [withHelp, withSettings] :
                     {std::pair{true, true}, {false, true}, {true, false}}) {
                    windows->placeAuxWindows(withHelp, withSettings);
                    std::vector<QQuickWindow*> placed;
                    if (withHelp) placed.push_back(help);
                    if (withSettings) placed.push_back(settings);
                    for (QQuickWindow* w : placed) {
                        // A shown window moves once the X server has applied the move.
                        const auto area = [&] {
                            return shown ? w->screen()->availableGeometry() : visible;
                        };
                        EXPECT_TRUE(processEventsUntil(
                            [&] { return area().contains(w->frameGeometry()); }, 2000))
                            << w->title().toStdString() << " at " << w->frameGeometry().x()
                            << "," << w->frameGeometry().y() << " on "
                            << w->screen()->name().toStdString();
                    }
                }
            }
        }
        for (QQuickWindow* w : {help, settings}) {
            if (shown) {
                w->hide();
            } else {
                ASSERT_TRUE(showAndRender(*w));
            }
        }
    }
    for (QQuickWindow* w : {help, settings}) w->hide();
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Files dropped on the console's preview reach the reel import in the order they came: one file
// the single import (its refusal names it), three the batch (its exclusion list names them in
// order). The files do not exist, so each flow ends with its alert.
TEST_F(ShellWindowsTest, FilesDroppedOnThePreviewReachTheReelImportInOrder) {
    QQuickWindow* console = windows->consoleWindow();
    ASSERT_TRUE(showAndRender(*console));
    QQuickItem* root = ShellWindows::rootOf(console);
    ASSERT_NE(root, nullptr);
    auto* dropArea = root->findChild<QQuickItem*>(QStringLiteral("previewDropArea"));
    ASSERT_NE(dropArea, nullptr);
    const QPoint at = dropArea->mapToScene(QPointF(dropArea->width() / 2, dropArea->height() / 2))
                          .toPoint();
    const auto drop = [&](const QStringList& names) {
        QList<QUrl> urls;
        for (const QString& name : names)
            urls.append(QUrl::fromLocalFile(QStringLiteral("/nonexistent-c5/") + name));
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(console, &enter);
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(console, &dropped);
    };
    ui::ConsoleSharedState* shared = windows->consoleController()->state();
    const auto alertShown = [&] {
        return processEventsUntil(
            [&] {
                clock.runDue();
                return shared->reelAlertRequest() != nullptr;
            },
            10000);
    };

    drop({QStringLiteral("One.mov")});
    ASSERT_TRUE(alertShown());
    EXPECT_FALSE(shared->reelAlertRequest()->items.has_value());
    EXPECT_TRUE(shared->reelAlertRequest()->title.contains(QStringLiteral("One.mov")))
        << shared->reelAlertRequest()->title.toStdString();
    shared->answerReelAlert(shared->reelAlertRequest()->id);
    ASSERT_TRUE(processEventsUntil([&] {
        clock.runDue();
        return shared->reelAlertRequest() == nullptr;
    }));

    drop({QStringLiteral("B.mov"), QStringLiteral("C.mov"), QStringLiteral("A.mov")});
    ASSERT_TRUE(alertShown());
    const auto& items = shared->reelAlertRequest()->items;
    ASSERT_TRUE(items.has_value());
    QStringList names;
    for (const ui::ReelExclusion& item : *items) names.append(item.name);
    EXPECT_EQ(names, (QStringList{"B.mov", "C.mov", "A.mov"}));
    shared->answerReelAlert(shared->reelAlertRequest()->id);
    processEventsUntil([&] {
        clock.runDue();
        return false;
    }, 200);
}

}  // namespace
}  // namespace qv
