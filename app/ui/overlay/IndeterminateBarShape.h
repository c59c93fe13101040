#pragma once

// What IndeterminateBar.qml draws (QML `IndeterminateBarShape`): a capsule track filling the
// item in white at 0.07 and, above it, an accent capsule of 0.32 × the width at x = `phase` ×
// width, both clipped to the track's capsule, so the highlight only shows where it overlaps the
// bar. The QML around it animates `phase`.
// Thread: main (paint() on the render thread, under the scene graph's sync).

#include <QtQml/qqmlregistration.h>
#include <QQuickPaintedItem>
#include <QSizeF>

class QPainter;

namespace qv::ui {

class IndeterminateBarShape : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // The highlight's offset in units of the bar's width.
    Q_PROPERTY(qreal phase READ phase WRITE setPhase NOTIFY phaseChanged)

public:
    static constexpr qreal kHighlightShare = 0.32;

    explicit IndeterminateBarShape(QQuickItem* parent = nullptr);

    qreal phase() const { return phase_; }
    void setPhase(qreal phase);

    void paint(QPainter* painter) override;
    static void draw(QPainter& painter, QSizeF size, qreal phase);

signals:
    void phaseChanged();

private:
    qreal phase_ = 0;
};

}  // namespace qv::ui
