/*
 * Builds a whole set of shell windows around a model and drives them with synthetic Qt input
 * events. SetUp makes the model first, then the menu controller and UI engine, then the windows,
 * and hands each window its controller as a raw pointer. Tests reach items through the console
 * accessors and find, then act on them with click, type and key. TearDown takes the windows down
 * before what they point to.
 */
#pragma once

// The console window as the application assembles it (its menu bar above its view), with the
// settings and Getting Started windows beside it, on the model's virtual time; and the few
// real-input helpers its tests share.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <memory>

#include "app/shell/ShellWindows.h"
#include "app/ui/console/AppMenuController.h"
#include "app/ui/help/ProHelpController.h"
#include "app/ui/kit/AuxWindowMetrics.h"
#include "app/ui/kit/HintCoordinator.h"
#include "app/ui/kit/UiEngine.h"
#include "app/ui/settings/ProSettingsController.h"
#include "platform/accessibility/SimulatedAccessibility.h"
#include "tests/model/FollowFixture.h"
#include "tests/ui/UiTestHelpers.h"

namespace qv::test {

class ConsoleWindowFixture : public ModelFixture {
protected:
    void SetUp() override {
        build();
        menu = std::make_unique<ui::AppMenuController>(*model, opener,
                                                       ui::AppMenuController::Hooks{});
        engine = std::make_unique<ui::UiEngine>(ui::UiEngine::Singletons{&metrics, &hints});
        windows = std::make_unique<ShellWindows>(*engine, *model, main);
        windows->setupProConsole(menu.get());
        settingsController = std::make_unique<ui::ProSettingsController>(
            *model, defaults, metrics, main, ui::ProSettingsController::Services{});
        windows->setupProSettingsWindow(settingsController.get());
        // Made after the windows because it takes their help activation. Its last service only
        // clears the model's help flag; it doesn't close a window itself.
        helpController = std::make_unique<ui::ProHelpController>(ui::ProHelpController::Services{
            accessibility, windows->helpActivation(), {}, {},
            [this] { model->setHelpVisible(false); }});
        windows->setupProHelpWindow(helpController.get());
        // Load errors are checked before the wait, so a broken view fails with its own messages
        // instead of as a timeout.
        ASSERT_TRUE(windows->loadErrors().isEmpty())
            << windows->loadErrors().join('\n').toStdString();
        ASSERT_TRUE(waitUntil([&] { return console()->isExposed(); }));
    }
    // The windows go first, since they were given the engine by reference and the controllers as
    // raw pointers. GoogleTest also runs this after a failed assertion in SetUp, when some
    // pointers may still be null; resetting those does nothing.
    void TearDown() override {
        windows.reset();
        helpController.reset();
        settingsController.reset();
        engine.reset();
    }

    QQuickWindow* console() const { return windows->consoleWindow(); }
    QQuickItem* consoleView() const { return ShellWindows::rootOf(console()); }
    int barHeight() const { return int(windows->consoleMenuBar()->height()); }
    // An item of the window's views (the menu bar's included) by its objectName.
    static QQuickItem* find(QQuickWindow* window, const char* name) {
        return window->contentItem()->findChild<QQuickItem*>(QString::fromUtf8(name));
    }
    // Makes `window` the one with the keyboard; answers whether it became so.
    static bool activate(QQuickWindow* window) {
        // Activation is only a request to the window system, so the focus has to be waited for.
        window->requestActivate();
        return waitUntil([&] { return QGuiApplication::focusWindow() == window; });
    }
    static QPoint centreOf(const QQuickItem* item) {
        return sceneRect(item).center().toPoint();
    }
    static void click(QQuickWindow* window, const QQuickItem* item) {
        // The pointer moves there first, so hover handling sees it before the press.
        QTest::mouseMove(window, centreOf(item));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(item));
        QTest::qWait(0);
    }
    // Keys typed into the window with the keyboard.
    static void type(QQuickWindow* window, const QString& text) {
        // A failed assertion leaves only this helper: no keys are sent, but the calling test goes
        // on.
        ASSERT_TRUE(activate(window));
        // Characters outside Latin-1 become 0 here, so "é" can be typed but "€" can't.
        for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
        QTest::qWait(0);
    }
    static void key(QQuickWindow* window, Qt::Key key,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        ASSERT_TRUE(activate(window));
        QTest::keyClick(window, key, modifiers);
        QTest::qWait(0);
    }

    RecordingOpener opener;
    std::unique_ptr<ui::AppMenuController> menu;
    // Declared before the engine, which is given the addresses of both this and the hints, so they
    // outlive it.
    ui::AuxWindowMetrics metrics{nullptr};
    ui::HintCoordinator hints{main};
    std::unique_ptr<ui::UiEngine> engine;
    std::unique_ptr<ui::ProSettingsController> settingsController;
    ax::SimulatedAccessibility accessibility;
    std::unique_ptr<ui::ProHelpController> helpController;
    std::unique_ptr<ShellWindows> windows;
};

}  // namespace qv::test
