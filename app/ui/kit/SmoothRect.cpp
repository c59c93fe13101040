#include "app/ui/kit/SmoothRect.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QQuickWindow>
#include <QSGSimpleRectNode>
#include <QSGSimpleTextureNode>
#include <QSGTexture>

#include <algorithm>
#include <cmath>
#include <memory>

namespace qv::ui {

namespace {

// A continuous corner spans kExtent × radius along each edge; the other factors place the
// points of its three cubic segments (one quarter, mirrored on the diagonal).
constexpr qreal kExtent = 1.52866483;
constexpr qreal kA = 1.08849323;
constexpr qreal kB = 0.86840701;
constexpr qreal kC = 0.63149399;
constexpr qreal kD = 0.07491100;
constexpr qreal kE = 0.37282401;
constexpr qreal kF = 0.16906001;

// The painted picture, owned by the node whose children show it.
class PictureNode : public QSGNode {
public:
    std::unique_ptr<QSGTexture> texture;
};

}  // namespace

SmoothRect::SmoothRect(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
}

QPainterPath SmoothRect::continuousPath(const QRectF& rect, qreal radius) {
    QPainterPath path;
    const qreal half = std::min(rect.width(), rect.height()) / 2;
    if (radius <= 0 || half <= 0) {
        path.addRect(rect);
        return path;
    }
    if (radius * kExtent > half) {
        const qreal r = std::min(radius, half);
        path.addRoundedRect(rect, r, r);
        return path;
    }
    const qreal r = radius;
    const qreal l = rect.left(), t = rect.top(), rt = rect.right(), b = rect.bottom();
    // Each corner in turn, clockwise from the top edge. (ox, oy) is the corner point,
    // (inX, inY) the unit vector back along the edge that arrives there, (outX, outY) the one
    // along the edge that leaves it.
    path.moveTo(l + kExtent * r, t);
    auto corner = [&](qreal ox, qreal oy, qreal inX, qreal inY, qreal outX, qreal outY) {
        auto p = [&](qreal along, qreal across) {
            return QPointF(ox + inX * along + outX * across, oy + inY * along + outY * across);
        };
        path.lineTo(p(kExtent * r, 0));
        path.cubicTo(p(kA * r, 0), p(kB * r, 0), p(kC * r, kD * r));
        path.cubicTo(p(kE * r, kF * r), p(kF * r, kE * r), p(kD * r, kC * r));
        path.cubicTo(p(0, kB * r), p(0, kA * r), p(0, kExtent * r));
    };
    corner(rt, t, -1, 0, 0, 1);   // top right: came rightwards, leaves downwards
    corner(rt, b, 0, -1, -1, 0);  // bottom right: came downwards, leaves leftwards
    corner(l, b, 1, 0, 0, -1);    // bottom left: came leftwards, leaves upwards
    corner(l, t, 0, 1, 1, 0);     // top left: came upwards, leaves rightwards
    path.closeSubpath();
    return path;
}

void SmoothRect::setRadius(qreal radius) {
    if (radius_ == radius)
        return;
    radius_ = radius;
    repaint();
    emit radiusChanged();
}

void SmoothRect::setFillColor(const QColor& color) {
    if (fillColor_ == color)
        return;
    fillColor_ = color;
    repaint();
    emit fillColorChanged();
}

void SmoothRect::setStrokeColor(const QColor& color) {
    if (strokeColor_ == color)
        return;
    strokeColor_ = color;
    repaint();
    emit strokeColorChanged();
}

void SmoothRect::setOutsideColor(const QColor& color) {
    if (outsideColor_ == color)
        return;
    outsideColor_ = color;
    repaint();
    emit outsideColorChanged();
}

void SmoothRect::setStrokeWidth(qreal width) {
    if (strokeWidth_ == width)
        return;
    strokeWidth_ = width;
    repaint();
    emit strokeWidthChanged();
}

int SmoothRect::overhang() const {
    return strokeWidth_ > 0 ? static_cast<int>(std::ceil(strokeWidth_ / 2)) : 0;
}

void SmoothRect::repaint() {
    repaintNeeded_ = true;
    update();
}

void SmoothRect::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) repaint();
}

void SmoothRect::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) repaint();
}

int SmoothRect::edgeReach(qreal devicePixelRatio) const {
    // The outline lies `overhang` inside the bounds, its stroke reaches half its width further
    // in, and a corner bends over kExtent × radius (an arc of a capsule over less); one pixel
    // more for the antialiased edge.
    const qreal points = overhang() + std::max(strokeWidth_, 0.0) / 2 +
                         kExtent * std::max(radius_, 0.0) + 1;
    return static_cast<int>(std::ceil(points * devicePixelRatio));
}

QSGNode* SmoothRect::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels(static_cast<int>(std::ceil(width() * ratio)),
                       static_cast<int>(std::ceil(height() * ratio)));
    if (pixels.isEmpty()) {
        delete old;
        return nullptr;
    }
    auto* root = static_cast<PictureNode*>(old);
    // Size, pixel ratio and window changes ask for a new picture (geometryChange, itemChange).
    if (root && !repaintNeeded_) return root;
    repaintNeeded_ = false;
    if (!root) root = new PictureNode;
    while (QSGNode* child = root->firstChild()) {
        root->removeChildNode(child);
        delete child;
    }

    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        paint(&painter);
    }
    root->texture.reset(window()->createTextureFromImage(image));

    // Pieces in the picture's pixels, placed at the same place in the item.
    const qreal toItemX = width() / pixels.width();
    const qreal toItemY = height() / pixels.height();
    auto addPicture = [&](const QRect& source) {
        if (source.isEmpty()) return;
        auto* piece = new QSGSimpleTextureNode;
        piece->setTexture(root->texture.get());
        piece->setFiltering(QSGTexture::Linear);
        piece->setSourceRect(source);
        piece->setRect(QRectF(source.x() * toItemX, source.y() * toItemY,
                              source.width() * toItemX, source.height() * toItemY));
        root->appendChildNode(piece);
    };
    const int w = pixels.width();
    const int h = pixels.height();
    const int reach = edgeReach(ratio);
    if (2 * reach >= w || 2 * reach >= h) {
        addPicture(QRect(0, 0, w, h));
        return root;
    }
    addPicture(QRect(0, 0, w, reach));
    addPicture(QRect(0, reach, reach, h - 2 * reach));
    addPicture(QRect(w - reach, reach, reach, h - 2 * reach));
    addPicture(QRect(0, h - reach, w, reach));
    if (fillColor_.alpha() > 0) {
        // A plain rectangle: an opaque fill hides what lies beneath instead of being blended
        // over it.
        root->appendChildNode(new QSGSimpleRectNode(
            QRectF(reach * toItemX, reach * toItemY, (w - 2 * reach) * toItemX,
                   (h - 2 * reach) * toItemY),
            fillColor_));
    }
    return root;
}

void SmoothRect::paint(QPainter* painter) {
    const qreal inset = overhang();
    const QRectF outline = boundingRect().adjusted(inset, inset, -inset, -inset);
    const QPainterPath path = continuousPath(outline, radius_);
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (fillColor_.alpha() > 0)
        painter->fillPath(path, fillColor_);
    if (outsideColor_.alpha() > 0) {
        // The bounds with the outline cut out: each edge pixel gets the coverage the outline
        // leaves, so that a picture under it shows as if masked by the outline's fill.
        QPainterPath outside;
        outside.setFillRule(Qt::OddEvenFill);
        outside.addRect(boundingRect());
        outside.addPath(path);
        painter->fillPath(outside, outsideColor_);
    }
    if (strokeWidth_ > 0 && strokeColor_.alpha() > 0) {
        QPen pen(strokeColor_, strokeWidth_);
        pen.setJoinStyle(Qt::RoundJoin);
        painter->strokePath(path, pen);
    }
}

}  // namespace qv::ui
