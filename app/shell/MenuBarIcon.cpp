/*
 * Paints the icon as vector shapes and rasterises it once per distinct screen ratio, so the status
 * area gets a pixmap drawn for its own density instead of a scaled one. The drawing code works in
 * grid units, and image supplies the logical square it fills.
 */
#include "app/shell/MenuBarIcon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <cmath>
#include <set>

namespace qv {
namespace {

struct Bar {
    double x, y, height;
    QColor fill;
};

QColor white(double alpha) { return QColor::fromRgbF(1, 1, 1, float(alpha)); }
QColor blue(double alpha) { return QColor::fromRgbF(0.255f, 0.412f, 0.882f, float(alpha)); }
const QColor kBackground = QColor::fromRgbF(0.094f, 0.102f, 0.133f, 1);
const QColor kRed = QColor::fromRgbF(1.0f, 0.231f, 0.188f, 1);

}  // namespace

void MenuBarIcon::draw(QPainter& painter, const QRectF& rect) {
    // One grid unit in painter coordinates: at a width of 18 it is 0.140625. Only the width is
    // used, so the rectangle is expected to be square.
    const double u = rect.width() / 128.0;
    const auto at = [&](double x, double y, double w, double h) {
        return QRectF(rect.x() + x * u, rect.y() + y * u, w * u, h * u);
    };
    const auto fillRounded = [&](const QRectF& r, double radius, const QColor& color) {
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        path.addRoundedRect(r, radius, radius);
        painter.fillPath(path, color);
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    fillRounded(rect, 28 * u, kBackground);
    // Each bar is centred on y = 64, for example 38 + 52 / 2, so a changed height needs its y
    // moved by half as much. The radius of 5.5 is half the bar width, which makes the ends round.
    const Bar bars[] = {
        {11, 50, 28, white(0.55)}, {25, 38, 52, white(0.8)},  {39, 44, 40, white(1.0)},
        {78, 34, 60, blue(1.0)},   {92, 43, 42, blue(0.9)},   {106, 50, 28, blue(0.72)},
    };
    for (const Bar& bar : bars) fillRounded(at(bar.x, bar.y, 11, bar.height), 5.5 * u, bar.fill);

    // The playhead and its head.
    fillRounded(at(57, 16, 12, 86), 6 * u, kRed);
    // The triangle spans x 45 to 81, centred on 63 like the playhead under it (57 + 12 / 2).
    QPainterPath head;
    head.setFillRule(Qt::WindingFill);
    head.moveTo(rect.x() + 45 * u, rect.y() + 16 * u);
    head.lineTo(rect.x() + 81 * u, rect.y() + 16 * u);
    head.lineTo(rect.x() + 63 * u, rect.y() + 34 * u);
    head.closeSubpath();
    painter.fillPath(head, kRed);
    painter.restore();
}

QImage MenuBarIcon::image(int size, qreal devicePixelRatio) {
    // Fractional ratios round to the nearest pixel: 18 at 1.25 is 22.5, giving 23.
    const int pixels = int(std::lround(size * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Set before the painter opens, so that drawing in logical units covers all the pixels.
    image.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&image);
    draw(painter, QRectF(0, 0, size, size));
    return image;
}

QIcon MenuBarIcon::statusIcon() {
    // The set merges screens of equal ratio, and the seeded 1.0 gives the icon a pixmap even with
    // no screens.
    std::set<qreal> ratios{1.0};
    for (const QScreen* screen : QGuiApplication::screens()) ratios.insert(screen->devicePixelRatio());
    QIcon icon;
    for (const qreal ratio : ratios) icon.addPixmap(QPixmap::fromImage(image(kStatusItemSize, ratio)));
    return icon;
}

}  // namespace qv
