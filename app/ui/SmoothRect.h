#pragma once

// A rounded rectangle with continuous ("squircle") corners: the straight edges blend into the
// corners over 1.53 × radius instead of meeting a circular arc, as the platform's cards and
// buttons draw them. Filled and stroked through QPainter, antialiased (Qt 6.4 Shapes are
// aliased unless put into a multisampled layer).
//
// The stroke is centred on the outline. A painted item cannot draw outside its bounds, so the
// outline lies `overhang` (half the stroke, rounded up to whole pixels so that the texture stays
// on the pixel grid) inside them: callers that want the outline on an item's edge place the
// SmoothRect with margins of -overhang.
// When the continuous curve does not fit (a capsule), the corners are circular arcs of the
// largest radius that fits.
// `outsideColor` fills what lies outside the outline within the bounds (the corners and the
// overhang): laid over a picture in the colour of what is behind it, it rounds the picture's
// corners without drawing the picture again through a mask.
// Thread: main (paint() on the render thread, under the scene graph's sync).

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace qv::ui {

class SmoothRect : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY fillColorChanged)
    Q_PROPERTY(QColor strokeColor READ strokeColor WRITE setStrokeColor NOTIFY strokeColorChanged)
    Q_PROPERTY(QColor outsideColor READ outsideColor WRITE setOutsideColor NOTIFY
                   outsideColorChanged)
    Q_PROPERTY(qreal strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY strokeWidthChanged)
    Q_PROPERTY(int overhang READ overhang NOTIFY strokeWidthChanged)

public:
    explicit SmoothRect(QQuickItem* parent = nullptr);

    qreal radius() const { return radius_; }
    void setRadius(qreal radius);
    QColor fillColor() const { return fillColor_; }
    void setFillColor(const QColor& color);
    QColor strokeColor() const { return strokeColor_; }
    void setStrokeColor(const QColor& color);
    QColor outsideColor() const { return outsideColor_; }
    void setOutsideColor(const QColor& color);
    qreal strokeWidth() const { return strokeWidth_; }
    void setStrokeWidth(qreal width);
    int overhang() const;

    // The outline of `rect` with continuous corners of `radius`.
    static QPainterPath continuousPath(const QRectF& rect, qreal radius);

    void paint(QPainter* painter) override;

signals:
    void radiusChanged();
    void fillColorChanged();
    void strokeColorChanged();
    void outsideColorChanged();
    void strokeWidthChanged();

private:
    qreal radius_ = 0;
    QColor fillColor_ = Qt::transparent;
    QColor strokeColor_ = Qt::transparent;
    QColor outsideColor_ = Qt::transparent;
    qreal strokeWidth_ = 0;
};

}  // namespace qv::ui
