#include "app/ui/placement/HandleCursor.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QScreen>

#include <initializer_list>
#include <vector>

namespace qv::ui {
namespace {

// The shapes are drawn around the centre (15, 15) with y growing upward; the picture's rows
// grow downward, so every y is flipped. Arrow tips lie 11.8 points from the centre, the
// vertical and diagonal chevrons have their base 5.1 points out and a half-width of 4, the
// four-way chevrons a base 6.8 points out and a half-width of 3, and every shaft runs 3.4 points
// either side of the centre.
QPolygonF line(std::initializer_list<QPointF> upwardPoints) {
    QPolygonF polyline;
    for (const QPointF& p : upwardPoints) polyline << QPointF(p.x(), HandleCursor::kSidePoints - p.y());
    return polyline;
}

std::vector<QPolygonF> shapes(HandleCursor::Kind kind) {
    switch (kind) {
        case HandleCursor::Kind::VerticalMove:
            return {line({{11, 20.1}, {15, 26.8}, {19, 20.1}}),
                    line({{11, 9.9}, {15, 3.2}, {19, 9.9}}),
                    line({{15, 18.4}, {15, 11.6}})};
        case HandleCursor::Kind::VerticalResize:
            return {line({{11, 20.1}, {11, 26.8}, {19, 26.8}, {19, 20.1}}),
                    line({{11, 9.9}, {11, 3.2}, {19, 3.2}, {19, 9.9}}),
                    line({{15, 18.4}, {15, 11.6}})};
        case HandleCursor::Kind::DiagonalResize:
            return {line({{8.5653, 15.7778}, {6.6561, 23.3439}, {14.2222, 21.4347}}),
                    line({{15.7778, 8.5653}, {23.3439, 6.6561}, {21.4347, 14.2222}}),
                    line({{12.5958, 17.4042}, {17.4042, 12.5958}})};
        case HandleCursor::Kind::FreeMove:
            return {line({{12, 21.8}, {15, 26.8}, {18, 21.8}}),
                    line({{12, 8.2}, {15, 3.2}, {18, 8.2}}),
                    line({{8.2, 18}, {3.2, 15}, {8.2, 12}}),
                    line({{21.8, 18}, {26.8, 15}, {21.8, 12}}),
                    line({{15, 18.4}, {15, 11.6}}),
                    line({{11.6, 15}, {18.4, 15}})};
    }
    return {};
}

}  // namespace

// The four cursors are never deleted: they may be asked for until the process ends, after the
// GUI application that their pictures belong to.

int HandleCursor::side(const QScreen* screen) {
    if (!screen) return 2 * kSidePoints;
    return int(kSidePoints * screen->devicePixelRatio());
}

QImage HandleCursor::draw(Kind kind, int sidePx) {
    if (sidePx <= 0) return {};
    QImage image(sidePx, sidePx, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.scale(double(sidePx) / kSidePoints, double(sidePx) / kSidePoints);
        const std::vector<QPolygonF> lines = shapes(kind);
        // The halo first under every line, then the lines, so no halo covers a line.
        for (const auto& [colour, width] : {std::pair{QColor(Qt::white), 3.0},
                                            std::pair{QColor(Qt::black), 1.5}}) {
            painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            for (const QPolygonF& polyline : lines) painter.drawPolyline(polyline);
        }
    }
    image.setDevicePixelRatio(double(sidePx) / kSidePoints);
    return image;
}

QCursor HandleCursor::make(Kind kind) {
    const QImage image = draw(kind, side(QGuiApplication::primaryScreen()));
    if (image.isNull()) return QCursor(Qt::ArrowCursor);
    return QCursor(QPixmap::fromImage(image), kHotSpot, kHotSpot);
}

const QCursor& HandleCursor::move() {
    static const QCursor* const cursor = new QCursor(make(Kind::VerticalMove));
    return *cursor;
}

const QCursor& HandleCursor::resize() {
    static const QCursor* const cursor = new QCursor(make(Kind::VerticalResize));
    return *cursor;
}

const QCursor& HandleCursor::resizeDiagonal() {
    static const QCursor* const cursor = new QCursor(make(Kind::DiagonalResize));
    return *cursor;
}

const QCursor& HandleCursor::moveFree() {
    static const QCursor* const cursor = new QCursor(make(Kind::FreeMove));
    return *cursor;
}

}  // namespace qv::ui
