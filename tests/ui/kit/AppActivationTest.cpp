// The window activation over real windows on the X display: the window comes above the one
// that covered it and becomes the active window; a hidden window is not shown; a window that
// is gone is left alone.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <memory>

#include "app/ui/kit/AppActivation.h"

namespace qv::ui {
namespace {

QRgb screenPixel(QPoint point) {
    const QImage image =
        QGuiApplication::primaryScreen()->grabWindow(0, point.x(), point.y(), 1, 1).toImage();
    return image.isNull() ? 0 : image.pixelColor(0, 0).rgb();
}

std::unique_ptr<QQuickWindow> shownWindow(QColor colour, QRect geometry) {
    auto window = std::make_unique<QQuickWindow>();
    window->setColor(colour);
    window->setFlags(Qt::Window | Qt::FramelessWindowHint);
    window->setGeometry(geometry);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->raise();
    window->requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    return window;
}

TEST(AppActivationTest, RaisesItsWindowAndMakesItActive) {
    const QColor green(40, 180, 60), red(220, 40, 40);
    auto back = shownWindow(green, {100, 100, 300, 200});
    auto front = shownWindow(red, {200, 150, 300, 200});
    const QPoint overlap(300, 220);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screenPixel(overlap) == red.rgb(); }, 5000));

    WindowAppActivation activation(back.get());
    activation.activate();
    EXPECT_TRUE(QTest::qWaitForWindowActive(back.get()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return screenPixel(overlap) == green.rgb(); }, 5000));
}

TEST(AppActivationTest, HiddenWindowStaysHiddenAndAGoneWindowIsLeftAlone) {
    auto window = std::make_unique<QQuickWindow>();
    WindowAppActivation activation(window.get());
    activation.activate();
    QTest::qWait(50);
    EXPECT_FALSE(window->isVisible());

    window.reset();
    activation.activate();  // must not touch the deleted window
    WindowAppActivation unbound;
    unbound.activate();
}

}  // namespace
}  // namespace qv::ui
