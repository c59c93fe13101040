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
// The painted picture is drawn only where it is not flat: its four edge bands (the corners, the
// stroke and the outside colour lie within them); the inside is the fill as a plain rectangle,
// or nothing without a fill. A software renderer pays for every pixel a blended texture covers,
// and a card or an outline over the preview covers much of the window at every frame.
// Thread: main (paint() and updatePaintNode() on the render thread, under the scene graph's
// sync).

#include <QColor>
#include <QPainterPath>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace qv::ui {

class SmoothRect : public QQuickItem {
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

    // Draws the whole picture into `painter`, whose device is the item's size.
    void paint(QPainter* painter);

signals:
    void radiusChanged();
    void fillColorChanged();
    void strokeColorChanged();
    void outsideColorChanged();
    void strokeWidthChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    // How far from the bounds, in device pixels, the picture may differ from the plain fill.
    int edgeReach(qreal devicePixelRatio) const;
    void repaint();

    bool repaintNeeded_ = true;
    qreal radius_ = 0;
    QColor fillColor_ = Qt::transparent;
    QColor strokeColor_ = Qt::transparent;
    QColor outsideColor_ = Qt::transparent;
    qreal strokeWidth_ = 0;
};

}  // namespace qv::ui
