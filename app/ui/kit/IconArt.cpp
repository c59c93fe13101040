/*
 * Turns an icon's name into a picture: path() finds its SVG among the resources, render() draws
 * that into a transparent image and recolours it, and appIcon() gathers renders of one drawing at
 * several sizes. An empty path or a null image carries failure up from step to step. No state is
 * kept between calls, so each successful render() has read and parsed its SVG anew.
 */
#include "app/ui/kit/IconArt.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace qv::ui {

// Each name is the stem of an SVG file, which path() completes. Nothing checks a request against
// this list, so appIconName() can be rendered though it is not here.
QStringList IconArt::symbolNames() {
    return {
        QStringLiteral("1.circle"),
        QStringLiteral("2.circle"),
        QStringLiteral("arrow.clockwise"),
        QStringLiteral("arrow.clockwise.circle.fill"),
        QStringLiteral("arrow.down.right.and.arrow.up.left"),
        QStringLiteral("arrow.up.and.down.and.arrow.left.and.right"),
        QStringLiteral("arrow.up.arrow.down"),
        QStringLiteral("arrow.up.left.and.arrow.down.right"),
        QStringLiteral("checkmark"),
        QStringLiteral("checkmark.circle"),
        QStringLiteral("checkmark.circle.fill"),
        QStringLiteral("checkmark.square.fill"),
        QStringLiteral("chevron.compact.down"),
        QStringLiteral("chevron.down"),
        QStringLiteral("chevron.up"),
        QStringLiteral("exclamationmark.triangle"),
        QStringLiteral("exclamationmark.triangle.fill"),
        QStringLiteral("eyedropper"),
        QStringLiteral("film"),
        QStringLiteral("eyedropper.halffull"),
        QStringLiteral("gearshape"),
        QStringLiteral("gearshape.fill"),
        QStringLiteral("ladybug.fill"),
        QStringLiteral("link"),
        QStringLiteral("link.badge.plus"),
        QStringLiteral("lock.fill"),
        QStringLiteral("pause.fill"),
        QStringLiteral("pin"),
        QStringLiteral("plus"),
        QStringLiteral("pin.fill"),
        QStringLiteral("play.fill"),
        QStringLiteral("powerplug"),
        QStringLiteral("questionmark.circle"),
        QStringLiteral("questionmark.circle.fill"),
        QStringLiteral("rectangle.on.rectangle"),
        QStringLiteral("rectangle.on.rectangle.slash"),
        QStringLiteral("selection.pin.in.out"),
        QStringLiteral("square"),
        QStringLiteral("timer"),
        QStringLiteral("trash"),
        QStringLiteral("tv"),
        QStringLiteral("wand.and.stars"),
        QStringLiteral("waveform"),
        QStringLiteral("waveform.circle.fill"),
        QStringLiteral("waveform.fill"),
        QStringLiteral("xmark.circle.fill"),
    };
}

QString IconArt::path(const QString& name) {
    // A slash would let a name reach into another folder of the resources.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    const QString path = QStringLiteral(":/Quorvelle/Ui/icons/%1.svg").arg(name);
    return QFile::exists(path) ? path : QString();
}

QImage IconArt::render(const QString& name, QSize size, const QColor& tint,
                       qreal devicePixelRatio) {
    const QString file = path(name);
    if (file.isEmpty() || size.isEmpty())
        return {};
    QSvgRenderer renderer(file);
    if (!renderer.isValid())
        return {};
    // At ratio 1.5 a side of 13 gives 19.5, rounded to 20 device pixels.
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is made, so that the drawing below is in logical units.
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds undefined pixels, and the tint step below relies on undrawn ones having
    // zero alpha.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QSizeF drawn = renderer.defaultSize();
    drawn.scale(QSizeF(size), Qt::KeepAspectRatio);
    // Centres the drawing: one of 20 x 10 fitted into 16 x 16 becomes 16 x 8 and starts at (0, 4).
    const QRectF target((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2,
                        drawn.width(), drawn.height());
    renderer.render(&painter, target);
    if (tint.isValid()) {
        // Keeps each pixel's coverage and replaces its colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), tint);
    }
    return image;
}

QIcon IconArt::appIcon() {
    QIcon icon;
    // The invalid colour keeps the drawing's own. QPixmap needs a running QGuiApplication, unlike
    // the QImage that render() returns.
    for (int side : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(render(appIconName(), QSize(side, side), QColor())));
    return icon;
}

}  // namespace qv::ui
