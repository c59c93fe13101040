// The status-area item: the drawn icon's pixels on the 128 grid and its pictures at 18 and 128
// pixels, the menu's titles, shortcuts and actions, and the Show/Hide decision taken as the menu
// opens, a left click, and a tray that starts after the application (the X display of the tests
// has none of its own; a test starts one).

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWindow>
#include <QtTest/QTest>

#include <memory>

#include "app/shell/MenuBarIcon.h"
#include "app/shell/StatusItem.h"
#include "app/ui/harness/ViewHarness.h"
#include "tests/model/ModelFixture.h"
#include "tests/support/FakeSystemTray.h"

namespace qv {
namespace {

QColor over(const QColor& top, double alpha, const QColor& bottom) {
    const auto mix = [&](int a, int b) { return int(std::lround(a * alpha + b * (1 - alpha))); };
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()),
                  mix(top.blue(), bottom.blue()));
}

TEST(MenuBarIconTest, ShapesOnThe128Grid) {
    const QImage icon = MenuBarIcon::image(128);
    ASSERT_EQ(icon.size(), QSize(128, 128));
    const QColor background(24, 26, 34);  // 0.094, 0.102, 0.133
    const QColor blue(65, 105, 225);      // 0.255, 0.412, 0.882
    const QColor red(255, 59, 48);        // 1.0, 0.231, 0.188
    struct Case {
        const char* what;
        QPoint at;
        QColor expected;
    };
    const Case cases[] = {
        {"background below the playhead", {63, 112}, background},
        {"background between the bars", {31, 20}, background},
        {"first bar: white at 0.55", {16, 64}, over(Qt::white, 0.55, background)},
        {"second bar: white at 0.8", {30, 64}, over(Qt::white, 0.8, background)},
        {"third bar: white", {44, 64}, Qt::white},
        {"fourth bar: blue", {83, 64}, blue},
        {"fifth bar: blue at 0.9", {97, 64}, over(blue, 0.9, background)},
        {"sixth bar: blue at 0.72", {111, 64}, over(blue, 0.72, background)},
        {"the playhead", {63, 80}, red},
        {"the head, wider than the playhead", {50, 19}, red},
        {"beside the head's point", {52, 31}, background},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QColor pixel = icon.pixelColor(c.at);
        EXPECT_EQ(pixel.alpha(), 255);
        EXPECT_NEAR(pixel.red(), c.expected.red(), 2);
        EXPECT_NEAR(pixel.green(), c.expected.green(), 2);
        EXPECT_NEAR(pixel.blue(), c.expected.blue(), 2);
    }
    // The rounded corners leave the square's corners empty.
    EXPECT_EQ(icon.pixelColor(1, 1).alpha(), 0);
    EXPECT_EQ(icon.pixelColor(126, 126).alpha(), 0);

    // At 18 logical pixels on a screen of ratio 2: 36 device pixels, the same shapes.
    const QImage small = MenuBarIcon::image(MenuBarIcon::kStatusItemSize, 2.0);
    EXPECT_EQ(small.size(), QSize(36, 36));
    EXPECT_EQ(small.devicePixelRatio(), 2.0);
    const QColor playhead = small.pixelColor(17, 22);
    EXPECT_NEAR(playhead.red(), 255, 2);
    EXPECT_NEAR(playhead.green(), 59, 2);

    QDir().mkpath(ui::ViewHarness::outputDir());
    EXPECT_TRUE(icon.save(ui::ViewHarness::outputDir() + "/shell-status-icon-128.png"));
    EXPECT_TRUE(MenuBarIcon::image(MenuBarIcon::kStatusItemSize)
                    .save(ui::ViewHarness::outputDir() + "/shell-status-icon-18.png"));
}

class StatusItemTest : public test::ModelFixture {
protected:
    void SetUp() override {
        build();
        item = std::make_unique<StatusItem>(
            *model, StatusItem::Hooks{[this] { ++consoleShown; }, [this] { ++quits; }});
        item->setConsoleWindow(&console);
        item->setup();
    }
    void TearDown() override { item.reset(); }

    QStringList titles() const {
        QStringList list;
        for (QAction* action : item->menu()->actions())
            list << (action->isSeparator() ? QStringLiteral("—") : action->text());
        return list;
    }
    // Makes the console the application's focus window; false when the display would not.
    bool activateConsole() {
        console.show();
        QElapsedTimer timer;
        timer.start();
        while (QGuiApplication::focusWindow() != &console ||
               QGuiApplication::applicationState() != Qt::ApplicationActive) {
            if (timer.elapsed() > 8000) return false;
            console.requestActivate();
            QTest::qWait(50);
        }
        return true;
    }

    QWindow console;
    int consoleShown = 0;
    int quits = 0;
    std::unique_ptr<StatusItem> item;
};

TEST_F(StatusItemTest, TheMenuItsShortcutsAndItsActions) {
    EXPECT_EQ(titles(), (QStringList{"Show Console", "Settings…", "—", "Quit Quorvelle Pro"}));
    const auto actions = item->menu()->actions();
    EXPECT_EQ(actions[0]->shortcut(), QKeySequence());
    EXPECT_EQ(actions[1]->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
    EXPECT_EQ(actions[3]->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    EXPECT_EQ(item->trayIcon()->toolTip(), QStringLiteral("Quorvelle Pro"));
    // Asked to be shown with or without a tray (it appears when one starts); the application
    // runs either way.
    EXPECT_TRUE(item->trayIcon()->isVisible());

    actions[1]->trigger();
    EXPECT_TRUE(model->settingsVisible());
    actions[3]->trigger();
    EXPECT_EQ(quits, 1);
}

// A tray that starts after the application (both started at login) gets the icon.
TEST_F(StatusItemTest, TheIconDocksInATrayThatStartsLater) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "the test display has no tray";
    test::FakeSystemTray tray;
    ASSERT_TRUE(tray.running());
    QElapsedTimer timer;
    timer.start();
    while (tray.dockRequests().empty() && timer.elapsed() < 10000) QTest::qWait(20);
    EXPECT_EQ(tray.dockRequests().size(), 1u);
    EXPECT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
}

// A left click (the tray's "trigger") opens the menu, decided as a right click's is.
TEST_F(StatusItemTest, ALeftClickOpensTheMenu) {
    QMenu* menu = item->menu();
    ASSERT_FALSE(menu->isVisible());
    emit item->trayIcon()->activated(QSystemTrayIcon::Trigger);
    QElapsedTimer timer;
    timer.start();
    while (!menu->isVisible() && timer.elapsed() < 5000) QTest::qWait(20);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(item->consoleMenuItem()->text(), QStringLiteral("Show Console"));
    menu->hide();
    // A double click or a middle click leaves it alone.
    for (auto reason : {QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick}) {
        emit item->trayIcon()->activated(reason);
        QTest::qWait(100);
        EXPECT_FALSE(menu->isVisible());
    }
}

TEST_F(StatusItemTest, ShowOrHideIsDecidedWhenTheMenuOpens) {
    // The console hidden: "Show Console" shows it.
    item->menuNeedsUpdate();
    EXPECT_EQ(item->consoleMenuItem()->text(), QStringLiteral("Show Console"));
    item->consoleMenuItem()->trigger();
    EXPECT_EQ(consoleShown, 1);

    if (!activateConsole()) GTEST_SKIP() << "the display did not give the console the focus";
    emit item->menu()->aboutToShow();
    EXPECT_TRUE(item->consoleMenuWillHide());
    EXPECT_EQ(item->consoleMenuItem()->text(), QStringLiteral("Hide Console"));
    // The decision stands even if the console lost the focus since.
    item->consoleMenuItem()->trigger();
    EXPECT_FALSE(console.isVisible());
    EXPECT_EQ(consoleShown, 1);
}

}  // namespace
}  // namespace qv
