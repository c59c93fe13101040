// The console's menu bar: the menu controller's titles, shortcuts, enabled state and actions,
// and the bar above the console's view on the X display (the view keeps its size, the menus
// open, the settings shortcut works from any window). A picture of the console with its
// application menu open goes to build/test-output/.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/ShellWindows.h"
#include "app/ui/console/AppMenuController.h"
#include "app/ui/harness/ViewHarness.h"
#include "app/ui/help/ProHelpController.h"
#include "app/ui/kit/AuxWindowMetrics.h"
#include "app/ui/kit/HintCoordinator.h"
#include "app/ui/kit/UiEngine.h"
#include "app/ui/kit/UrlOpener.h"
#include "app/ui/settings/ProSettingsController.h"
#include "platform/accessibility/SimulatedAccessibility.h"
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
    // The console's first exposure waits for its first frame, and the menu's fade for frames:
    // under the sanitizers on a busy 2-core machine each takes seconds.
    constexpr int kPatienceMs = 30000;
    int frames = 0;
    QObject::connect(console, &QQuickWindow::frameSwapped, console, [&frames] { ++frames; });
    console->resize(1300, 1000);
    ASSERT_TRUE(
        test::waitUntil([&] { return view->height() == 1000 - barHeight; }, kPatienceMs));
    EXPECT_EQ(bar->width(), 1300);

    // The application menu opens from the bar.
    ASSERT_TRUE(test::waitUntil([&] { return console->isExposed(); }, kPatienceMs));
    QTest::mouseClick(console, Qt::LeftButton, Qt::NoModifier, QPoint(30, barHeight / 2));
    QObject* applicationMenu = bar->findChild<QObject*>(QStringLiteral("applicationMenu"));
    ASSERT_NE(applicationMenu, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return applicationMenu->property("opened").toBool(); },
                                kPatienceMs));
    QQuickItem* recenter = bar->findChild<QQuickItem*>(QStringLiteral("recenterItem"));
    ASSERT_NE(recenter, nullptr);
    EXPECT_FALSE(recenter->isEnabled());
    // The picture once the open menu has been drawn.
    const int framesOpen = frames;
    console->update();
    EXPECT_TRUE(test::waitUntil([&] { return frames > framesOpen; }, kPatienceMs));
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

// The brightest grey level drawn in `rect` (scene coordinates) of the window's picture.
int brightestIn(const QImage& picture, const QRectF& rect) {
    int brightest = 0;
    const QRect pixels = rect.toAlignedRect().intersected(picture.rect());
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            brightest = std::max(brightest, qGray(picture.pixel(x, y)));
    return brightest;
}

// What the opened menus draw: the Window menu's item dimmed while it is disabled (it read as
// an enabled item, or on a dark panel as nothing at all) and bright once the video is popped
// out; the application menu's separator a thin line that can be seen, not a blank row.
TEST_F(ConsoleMenuBarTest, ADisabledItemLooksDisabledAndTheSeparatorIsALine) {
    QQuickWindow* console = windows->consoleWindow();
    QQuickItem* bar = windows->consoleMenuBar();
    ASSERT_NE(bar, nullptr);
    console->show();
    ASSERT_TRUE(test::waitUntil([&] { return console->isExposed(); }));
    const auto openMenu = [&](const char* name, int titleX) {
        SCOPED_TRACE(name);
        QObject* menu = bar->findChild<QObject*>(QString::fromLatin1(name));
        QTest::mouseClick(console, Qt::LeftButton, Qt::NoModifier,
                          QPoint(titleX, int(bar->height()) / 2));
        EXPECT_TRUE(test::waitUntil([&] { return menu->property("opened").toBool(); }));
        QTest::qWait(100);
        return menu;
    };
    const auto closeMenu = [&](QObject* menu) {
        QTest::mouseClick(console, Qt::LeftButton, Qt::NoModifier, QPoint(600, 400));
        EXPECT_TRUE(test::waitUntil([&] { return !menu->property("visible").toBool(); }));
        QTest::qWait(100);
    };
    QQuickItem* recenter = bar->findChild<QQuickItem*>(QStringLiteral("recenterItem"));
    ASSERT_NE(recenter, nullptr);
    const auto recenterRect = [&] {
        // Inside its edges: the pixels round outwards onto what lies beside the menu.
        return recenter->mapRectToScene(QRectF(0, 0, recenter->width(), recenter->height()))
            .adjusted(2, 2, -2, -2);
    };

    QObject* const windowMenu = openMenu("windowMenu", 140);
    ASSERT_FALSE(recenter->isEnabled());
    const int disabled = brightestIn(console->grabWindow(), recenterRect());
    model->setIsVideoPoppedOut(true);
    ASSERT_TRUE(recenter->isEnabled());
    const QImage enabledPicture = console->grabWindow();
    const int enabled = brightestIn(enabledPicture, recenterRect());
    EXPECT_GT(enabled, 200) << "the item's title is drawn bright once it can be chosen";
    EXPECT_LT(disabled, enabled - 60) << "disabled " << disabled << ", enabled " << enabled;
    closeMenu(windowMenu);

    QObject* applicationMenu = openMenu("applicationMenu", 30);
    QQuickItem* settings = bar->findChild<QQuickItem*>(QStringLiteral("settingsItem"));
    QQuickItem* quit = bar->findChild<QQuickItem*>(QStringLiteral("quitItem"));
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(quit, nullptr);
    const QRectF settingsRect =
        settings->mapRectToScene(QRectF(0, 0, settings->width(), settings->height()));
    const QRectF quitRect = quit->mapRectToScene(QRectF(0, 0, quit->width(), quit->height()));
    // Between the two items: no more than a thin row.
    const double gap = quitRect.top() - settingsRect.bottom();
    EXPECT_LE(gap, 10) << "the separator takes " << gap << " px";
    // Its line stands out from the menu's background beside it.
    const QImage picture = console->grabWindow();
    const QRectF between(settingsRect.left() + 10, settingsRect.bottom(),
                         settingsRect.width() - 20, gap);
    const int background = qGray(picture.pixel(QPoint(int(settingsRect.right()) - 4,
                                                       int(settingsRect.bottom()) - 3)));
    EXPECT_GE(brightestIn(picture, between), background + 20)
        << "line " << brightestIn(picture, between) << " on " << background;
    closeMenu(applicationMenu);
}

// The bar from the keyboard, as on a Linux desktop: F10 opens the first menu with its first item
// current, the arrow keys go to the next menu (its first enabled item current), Escape closes,
// Alt with a title's underlined letter opens that menu with its first item current, which
// Return runs. And one click on a title opens its
// menu whatever closed the last one: Escape while the pointer rests on the open menu's title left
// the bar opening menus on hover, so a click on the next title closed the menu it had just opened.
TEST_F(ConsoleMenuBarTest, TheMenusOpenFromTheKeyboardAndWithOneClick) {
    QQuickWindow* console = windows->consoleWindow();
    QQuickItem* bar = windows->consoleMenuBar();
    ASSERT_NE(bar, nullptr);
    console->show();
    console->requestActivate();
    ASSERT_TRUE(test::waitUntil([&] { return console->isExposed() && console->isActive(); }));
    const auto menuNamed = [&](const char* name) {
        return bar->findChild<QObject*>(QString::fromLatin1(name));
    };
    const auto opened = [&](const char* name) {
        QObject* menu = menuNamed(name);
        return test::waitUntil([&] { return menu->property("opened").toBool(); });
    };
    const auto closed = [&](const char* name) {
        QObject* menu = menuNamed(name);
        return test::waitUntil([&] { return !menu->property("visible").toBool(); });
    };
    const auto current = [&](const char* name) {
        return menuNamed(name)->property("currentIndex").toInt();
    };
    EXPECT_EQ(menu->applicationMenuLabel(), QStringLiteral("&Quorvelle Pro"));
    EXPECT_EQ(menu->windowMenuLabel(), QStringLiteral("&Window"));
    EXPECT_EQ(menu->helpMenuLabel(), QStringLiteral("&Help"));

    QTest::keyClick(console, Qt::Key_F10);
    ASSERT_TRUE(opened("applicationMenu"));
    EXPECT_EQ(current("applicationMenu"), 0);
    // The current item shows as current: its fill stands out from the menu's panel.
    const auto fillOf = [](QObject* control) {
        return control->property("background").value<QQuickItem*>()->property("color").value<QColor>();
    };
    EXPECT_TRUE(menuNamed("settingsItem")->property("highlighted").toBool());
    EXPECT_NE(fillOf(menuNamed("settingsItem")), fillOf(menuNamed("applicationMenu")));
    EXPECT_EQ(fillOf(menuNamed("settingsItem")).alpha(), 255);
    QTest::keyClick(console, Qt::Key_Right);
    ASSERT_TRUE(opened("windowMenu"));
    EXPECT_TRUE(closed("applicationMenu"));
    // Its one item is disabled without the pop-out: none is current.
    EXPECT_EQ(current("windowMenu"), -1);
    QTest::keyClick(console, Qt::Key_Right);
    ASSERT_TRUE(opened("helpMenu"));
    EXPECT_EQ(current("helpMenu"), 0);
    QTest::keyClick(console, Qt::Key_Left);
    ASSERT_TRUE(opened("windowMenu"));
    QTest::keyClick(console, Qt::Key_Left);
    ASSERT_TRUE(opened("applicationMenu"));
    EXPECT_EQ(current("applicationMenu"), 0);
    QTest::keyClick(console, Qt::Key_Escape);
    EXPECT_TRUE(closed("applicationMenu"));
    QTest::keyClick(console, Qt::Key_F10);
    ASSERT_TRUE(opened("applicationMenu"));
    QTest::keyClick(console, Qt::Key_F10);
    EXPECT_TRUE(closed("applicationMenu"));

    // Alt+H opens the Help menu with its first item current; Return runs it.
    QTest::keyClick(console, Qt::Key_H, Qt::AltModifier);
    ASSERT_TRUE(opened("helpMenu"));
    EXPECT_EQ(current("helpMenu"), 0);
    QTest::keyClick(console, Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] { return calls == std::vector<std::string>{"help page"}; }));
    EXPECT_TRUE(closed("helpMenu"));

    // A click opens the application menu; Escape closes it with the pointer still on its title;
    // one click on the Window title opens the Window menu.
    const int y = int(bar->height()) / 2;
    QTest::mouseMove(console, QPoint(30, y));
    QTest::mouseClick(console, Qt::LeftButton, Qt::NoModifier, QPoint(30, y));
    ASSERT_TRUE(opened("applicationMenu"));
    EXPECT_EQ(current("applicationMenu"), -1) << "a menu the pointer opened has no current item";
    QTest::keyClick(console, Qt::Key_Escape);
    ASSERT_TRUE(closed("applicationMenu"));
    QTest::mouseMove(console, QPoint(140, y));
    QTest::qWait(50);
    QTest::mouseClick(console, Qt::LeftButton, Qt::NoModifier, QPoint(140, y));
    EXPECT_TRUE(opened("windowMenu"));
    QTest::qWait(100);
    EXPECT_TRUE(menuNamed("windowMenu")->property("visible").toBool());
    // A click on the open menu's title closes it.
    QTest::mouseClick(console, Qt::LeftButton, Qt::NoModifier, QPoint(140, y));
    EXPECT_TRUE(closed("windowMenu"));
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
