// The console's menu bar: the menu controller's titles, shortcuts, enabled state and actions,
// and the bar above the console's view on the X display (the view keeps its size, the menus
// open, the settings shortcut works from any window). A picture of the console with its
// application menu open goes to build/test-output/.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/ShellWindows.h"
#include "app/ui/AppMenuController.h"
#include "app/ui/AuxWindowMetrics.h"
#include "app/ui/ProHelpController.h"
#include "platform/accessibility/SimulatedAccessibility.h"
#include "app/ui/HintCoordinator.h"
#include "app/ui/ProSettingsController.h"
#include "app/ui/UiEngine.h"
#include "app/ui/UrlOpener.h"
#include "app/ui/harness/ViewHarness.h"
#include "tests/model/ModelFixture.h"
#include "tests/ui/UiTestHelpers.h"

namespace qv {
namespace {

class AppMenuTest : public test::ModelFixture {
protected:
    void SetUp() override {
        build();
        ui::AppMenuController::Hooks hooks;
        hooks.showFAQ = [this] { calls.push_back("help page"); };
        hooks.showConsole = [this] {
            calls.push_back(std::string("console, debug sheet asked: ") +
                            (model->showDebugPanel() ? "yes" : "no"));
        };
        hooks.recenterVideoOutputWindow = [this] { calls.push_back("recenter"); };
        hooks.quit = [this] { calls.push_back("quit"); };
        hooks.tutorialUrl = [this] { return tutorial; };
        menu = std::make_unique<ui::AppMenuController>(*model, opener, hooks);
    }

    test::RecordingOpener opener;
    QUrl tutorial{QStringLiteral("https://help.example.invalid/tutorial")};
    std::vector<std::string> calls;
    std::unique_ptr<ui::AppMenuController> menu;
};

TEST_F(AppMenuTest, TitlesAndShortcuts) {
    EXPECT_EQ(menu->applicationMenuTitle(), QStringLiteral("Quorvelle Pro"));
    EXPECT_EQ(menu->windowMenuTitle(), QStringLiteral("Window"));
    EXPECT_EQ(menu->helpMenuTitle(), QStringLiteral("Help"));
    EXPECT_EQ(menu->settingsTitle(), QStringLiteral("Settings…"));
    EXPECT_EQ(menu->settingsShortcut(), QStringLiteral("Ctrl+,"));
    EXPECT_EQ(menu->quitTitle(), QStringLiteral("Quit Quorvelle Pro"));
    EXPECT_EQ(menu->quitShortcut(), QStringLiteral("Ctrl+Q"));
    EXPECT_EQ(menu->recenterTitle(), QStringLiteral("Recenter Video Output"));
    EXPECT_EQ(menu->helpTitle(), QStringLiteral("Quorvelle Pro Help"));
    EXPECT_EQ(menu->gettingStartedTitle(), QStringLiteral("Getting Started"));
    EXPECT_EQ(menu->tutorialTitle(), QStringLiteral("Video Tutorial"));
    EXPECT_EQ(menu->debugTitle(), QStringLiteral("Debug"));
}

TEST_F(AppMenuTest, RecenterOnlyWhileThePopOutIsShown) {
    int changes = 0;
    QObject::connect(menu.get(), &ui::AppMenuController::recenterEnabledChanged,
                     [&] { ++changes; });
    EXPECT_FALSE(menu->recenterEnabled());
    menu->recenterVideoOutput();
    EXPECT_TRUE(calls.empty());
    model->setIsVideoPoppedOut(true);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(menu->recenterEnabled());
    menu->recenterVideoOutput();
    EXPECT_EQ(calls, std::vector<std::string>{"recenter"});
}

TEST_F(AppMenuTest, ActionsReachTheModelAndTheShell) {
    menu->openSettings();
    EXPECT_TRUE(model->settingsVisible());
    menu->showGettingStarted();
    EXPECT_TRUE(model->helpVisible());
    menu->showHelp();
    // The console comes back before its debug sheet is asked for.
    menu->showDebug();
    EXPECT_TRUE(model->showDebugPanel());
    menu->quit();
    EXPECT_EQ(calls, (std::vector<std::string>{"help page", "console, debug sheet asked: no",
                                               "quit"}));

    menu->openVideoTutorial();
    EXPECT_EQ(opener.opened, std::vector<QUrl>{tutorial});
    // A setting that is not a secure web address opens nothing.
    tutorial = QUrl(QStringLiteral("file:///etc/passwd"));
    menu->openVideoTutorial();
    EXPECT_EQ(opener.opened.size(), 1u);
}

class ConsoleMenuBarTest : public AppMenuTest {
protected:
    void SetUp() override {
        AppMenuTest::SetUp();
        engine = std::make_unique<ui::UiEngine>(ui::UiEngine::Singletons{&metrics, &hints});
        windows = std::make_unique<ShellWindows>(*engine, *model, main);
        windows->setupProConsole(menu.get());
        settingsController = std::make_unique<ui::ProSettingsController>(
            *model, defaults, metrics, main, ui::ProSettingsController::Services{});
        windows->setupProSettingsWindow(settingsController.get());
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
    }

    ui::AuxWindowMetrics metrics{nullptr};
    ui::HintCoordinator hints{main};
    std::unique_ptr<ui::UiEngine> engine;
    std::unique_ptr<ui::ProSettingsController> settingsController;
    ax::SimulatedAccessibility accessibility;
    std::unique_ptr<ui::ProHelpController> helpController;
    std::unique_ptr<ShellWindows> windows;
};

TEST_F(ConsoleMenuBarTest, TheBarStandsAboveTheConsolesViewWhichKeepsItsSize) {
    ASSERT_TRUE(windows->loadErrors().isEmpty()) << windows->loadErrors().join('\n').toStdString();
    EXPECT_TRUE(engine->warnings().isEmpty()) << engine->warnings().join('\n').toStdString();
    QQuickWindow* console = windows->consoleWindow();
    QQuickItem* bar = windows->consoleMenuBar();
    ASSERT_NE(bar, nullptr);
    const int barHeight = int(bar->height());
    EXPECT_GT(barHeight, 10);
    EXPECT_EQ(console->size(), QSize(1265, 943 + barHeight));
    EXPECT_EQ(console->minimumSize(), QSize(1010, 600 + barHeight));
    QQuickItem* view = ShellWindows::rootOf(console);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->position(), QPointF(0, barHeight));
    EXPECT_EQ(view->size(), QSizeF(1265, 943));
    EXPECT_EQ(bar->width(), 1265);
    console->resize(1300, 1000);
    ASSERT_TRUE(test::waitUntil([&] { return view->height() == 1000 - barHeight; }));
    EXPECT_EQ(bar->width(), 1300);

    // The application menu opens from the bar.
    ASSERT_TRUE(test::waitUntil([&] { return console->isExposed(); }));
    QTest::mouseClick(console, Qt::LeftButton, Qt::NoModifier, QPoint(30, barHeight / 2));
    QObject* applicationMenu = bar->findChild<QObject*>(QStringLiteral("applicationMenu"));
    ASSERT_NE(applicationMenu, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return applicationMenu->property("opened").toBool(); }));
    QQuickItem* recenter = bar->findChild<QQuickItem*>(QStringLiteral("recenterItem"));
    ASSERT_NE(recenter, nullptr);
    EXPECT_FALSE(recenter->isEnabled());
    QTest::qWait(300);
    QDir().mkpath(ui::ViewHarness::outputDir());
    EXPECT_TRUE(console->grabWindow().save(ui::ViewHarness::outputDir() +
                                           "/shell-console-menu-bar.png"));

    // The settings item.
    QQuickItem* settings = bar->findChild<QQuickItem*>(QStringLiteral("settingsItem"));
    ASSERT_NE(settings, nullptr);
    QMetaObject::invokeMethod(settings, "triggered");
    EXPECT_TRUE(model->settingsVisible());
    model->setIsVideoPoppedOut(true);
    EXPECT_TRUE(recenter->isEnabled());
}

TEST_F(ConsoleMenuBarTest, TheSettingsShortcutWorksInEveryWindow) {
    for (QQuickWindow* window : {windows->consoleWindow(), windows->helpWindow()}) {
        SCOPED_TRACE(window->title().toStdString());
        window->show();
        ASSERT_TRUE(test::waitUntil([&] { return window->isExposed(); }));
        model->setSettingsVisible(false);
        QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
        EXPECT_TRUE(test::waitUntil([&] { return model->settingsVisible(); }));
    }
    QTest::keyClick(windows->helpWindow(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(test::waitUntil([&] { return calls == std::vector<std::string>{"quit"}; }));
}

}  // namespace
}  // namespace qv
