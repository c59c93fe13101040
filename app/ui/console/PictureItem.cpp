/*
 * Keeps one image and draws it into a rectangle worked out anew from the item's size at each
 * paint, so no geometry is stored.
 */
#include "app/ui/console/PictureItem.h"

#include <QPainter>

namespace qv::ui {

PictureItem::PictureItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void PictureItem::setImage(const QImage& image) {
    image_ = image;
    // Only schedules a repaint; paint() later draws from the stored image.
    update();
    emit imageChanged();
}

QRectF PictureItem::fittedRect(QSizeF picture, const QRectF& bounds) {
    if (picture.isEmpty() || bounds.isEmpty()) return {};
    // A 1920x1080 picture in 400x300 bounds becomes 400x225, with 37.5 left above and below.
    const QSizeF fitted = picture.scaled(bounds.size(), Qt::KeepAspectRatio);
    return {bounds.x() + (bounds.width() - fitted.width()) / 2,
            bounds.y() + (bounds.height() - fitted.height()) / 2, fitted.width(),
            fitted.height()};
}

void PictureItem::paint(QPainter* painter) {
    if (image_.isNull()) return;
    const QRectF target = fittedRect(image_.size(), QRectF(0, 0, width(), height()));
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, image_);
}

}  // namespace qv::ui
