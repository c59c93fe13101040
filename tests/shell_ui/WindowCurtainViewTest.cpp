// The window curtain over real windows on the X display: the visible windows are hidden, then
// shown again in their former order with the key window restored; a hidden window stays hidden.
// Screen pictures of each stage go to build/test-output.

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <memory>
#include <vector>

#include "app/automation/QtAppWindows.h"
#include "app/automation/WindowCurtain.h"
#include "app/ui/harness/ViewHarness.h"
#include "platform/accessibility/SimulatedAccessibility.h"
#include "platform/accessibility/SimulatedWindowList.h"

namespace qv::automation {
namespace {

QImage grabScreen(const QString& name) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QImage image = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    QDir().mkpath(ui::ViewHarness::outputDir());
    image.save(ui::ViewHarness::outputDir() + "/" + name + ".png");
    return image;
}

// Grabs a single pixel, which keeps the polling in screenShows cheap. A grab that yields no image
// gives 0, whose alpha is 0 too; QColor::rgb() is opaque, so 0 can't pass for one of the window
// colours.
QRgb screenPixel(QPoint point) {
    const QImage image =
        QGuiApplication::primaryScreen()->grabWindow(0, point.x(), point.y(), 1, 1).toImage();
    return image.isNull() ? 0 : image.pixelColor(0, 0).rgb();
}

// Waits until the screen shows `colour` at `point` (the X server draws asynchronously).
bool screenShows(QPoint point, QColor colour) {
    // qWaitFor keeps processing Qt events between tries, so the windows can still paint while the
    // test waits. It returns at the first match, or false after 5 s.
    return QTest::qWaitFor([&] { return screenPixel(point) == colour.rgb(); }, 5000);
}

// The curtain is built from the three members before it, so it must stay declared after them.
// windows_ comes last and is therefore destroyed first, while appWindows and the curtain still
// exist.
class WindowCurtainViewTest : public ::testing::Test {
protected:
    // The order of the calls sets the scene: each shown window is raised and activated in turn, so
    // the last one shown ends up in front with the focus. The fixture owns the window; the
    // returned pointer stays valid as windows_ grows, because only the unique_ptr moves.
    QQuickWindow* addWindow(QColor colour, QRect geometry, bool show = true) {
        auto window = std::make_unique<QQuickWindow>();
        window->setColor(colour);
        // Without a frame the window's colour fills exactly the given geometry, so the sample
        // points can be worked out from the rectangles.
        window->setFlags(Qt::Window | Qt::FramelessWindowHint);
        window->setGeometry(geometry);
        window->setTitle(colour.name());
        if (show) {
            window->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
            activate(window.get());
        }
        windows_.push_back(std::move(window));
        return windows_.back().get();
    }
    static void activate(QQuickWindow* window) {
        window->raise();
        window->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    }

    // Watches focus changes from before the first window shows, as the application's does.
    QtAppWindows appWindows;
    ax::SimulatedAccessibility accessibility;
    ax::SimulatedWindowList windowList;
    WindowCurtain curtain{appWindows, accessibility, windowList, nullptr};

private:
    std::vector<std::unique_ptr<QQuickWindow>> windows_;
};

TEST_F(WindowCurtainViewTest, WindowsHiddenThenShownInTheirFormerOrder) {
    const QColor red(220, 40, 40), green(40, 180, 60), blue(40, 80, 220), grey(128, 128, 128);
    QQuickWindow* back = addWindow(green, {300, 200, 400, 300});
    QQuickWindow* middle = addWindow(blue, {500, 300, 400, 300});
    QQuickWindow* front = addWindow(red, {100, 100, 400, 300});
    // Grey would cover all three sample points if it were shown, so a curtain that wrongly brought
    // it back on top would also fail the colour checks.
    QQuickWindow* hidden = addWindow(grey, {200, 150, 700, 500}, false);
    // Red over green where they overlap, blue over green where they do.
    const QPoint redOverGreen(400, 300), blueOverGreen(600, 450), greenAlone(350, 480);
    // (400, 300) lies in red (x 100-499, y 100-399) and in green (x 300-699, y 200-499), but left
    // of blue, which starts at x 500. (600, 450) lies in blue and green, below red. (350, 480)
    // lies in green alone.
    ASSERT_TRUE(screenShows(redOverGreen, red));
    ASSERT_TRUE(screenShows(blueOverGreen, blue));
    grabScreen("window-curtain-1-before");
    ASSERT_EQ(QGuiApplication::focusWindow(), front);
    EXPECT_EQ(appWindows.visibleWindows(),
              (std::vector{appWindows.idOf(front), appWindows.idOf(middle),
                           appWindows.idOf(back)}));

    curtain.lower();
    for (QQuickWindow* window : {front, middle, back}) EXPECT_FALSE(window->isVisible());
    // isVisible() changes at once but the screen follows later, so the picture is taken only after
    // red and green have gone from their points.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return screenPixel(redOverGreen) != red.rgb() &&
                   screenPixel(greenAlone) != green.rgb();
        },
        5000));
    const QImage lowered = grabScreen("window-curtain-2-lowered");
    for (QPoint point : {redOverGreen, blueOverGreen, greenAlone}) {
        const QColor seen = lowered.pixelColor(point);
        // Comparing with every colour also catches a window that was merely uncovered, such as
        // green showing where red used to be.
        for (QColor colour : {red, green, blue, grey}) EXPECT_NE(seen.rgb(), colour.rgb());
    }

    curtain.raise();
    for (QQuickWindow* window : {front, middle, back}) EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(hidden->isVisible());
    // The overlap points prove the stacking, not just the visibility: had green come back last,
    // both would show green.
    EXPECT_TRUE(screenShows(redOverGreen, red));
    EXPECT_TRUE(screenShows(blueOverGreen, blue));
    EXPECT_TRUE(screenShows(greenAlone, green));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == front; }, 5000));
    grabScreen("window-curtain-3-raised");
    EXPECT_EQ(appWindows.visibleWindows(),
              (std::vector{appWindows.idOf(front), appWindows.idOf(middle),
                           appWindows.idOf(back)}));
}

}  // namespace
}  // namespace qv::automation
