#pragma once

// A reel block's tile: a rounded rectangle (radius 5, continuous corners) filled with
// `fillColor`, hatched with DiagonalHatch (spacing 7, 1 point, `hatchColor`) when `hatched`, and
// outlined at 1 point with `strokeColor`, dashed 3 on 2 off when `dashed`. The outline lies just
// inside the item, so neighbouring blocks never draw over each other.
// Thread: main (paint() on the render thread, under the scene graph's sync).

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace qv::ui {

class ReelBlockFrame : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor fillColor MEMBER fillColor_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor strokeColor MEMBER strokeColor_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor hatchColor MEMBER hatchColor_ NOTIFY appearanceChanged)
    Q_PROPERTY(bool hatched MEMBER hatched_ NOTIFY appearanceChanged)
    Q_PROPERTY(bool dashed MEMBER dashed_ NOTIFY appearanceChanged)

public:
    static constexpr qreal kRadius = 5;
    static constexpr qreal kHatchSpacing = 7;

    explicit ReelBlockFrame(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

signals:
    void appearanceChanged();

private:
    QColor fillColor_;
    QColor strokeColor_;
    QColor hatchColor_;
    bool hatched_ = false;
    bool dashed_ = false;
};

}  // namespace qv::ui
