#pragma once

// A picture held in memory (`image`), drawn scaled to fit the item with its aspect kept,
// centred. Nothing is drawn for a null image.
// Thread: main (paint() on the render thread, under the scene graph's sync).

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace qv::ui {

class PictureItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)

public:
    explicit PictureItem(QQuickItem* parent = nullptr);

    QImage image() const { return image_; }
    void setImage(const QImage& image);

    // Where the picture lands inside `bounds`: fitted with its aspect kept, centred.
    static QRectF fittedRect(QSizeF picture, const QRectF& bounds);

    void paint(QPainter* painter) override;

signals:
    void imageChanged();

private:
    QImage image_;
};

}  // namespace qv::ui
