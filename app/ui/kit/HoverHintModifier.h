#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

#include "app/ui/kit/HintCoordinator.h"

namespace qv::ui {

// One hinted control: its pending show, whether it draws its own bubble, and the calls QML makes
// when the pointer enters or leaves the control, taps it, or the control leaves the screen.
//
// The control sits inside the `target` item. The nearest ancestor with a `hintLayerId` property
// (a HintLayer) draws the hint; without one, this hint draws its own bubble, at `bubbleFrame` in
// the target's coordinates. The nearest ancestor with a positive `hintContainerWidth` (a
// HintContainer) gives the container width; else the focused window's content width, else 0.
//
// A hint on screen takes a new text at once.
//
// Thread: main only.
class HoverHintModifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(HintCoordinator* coordinator READ coordinator WRITE setCoordinator NOTIFY
                   coordinatorChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(bool showing READ showing NOTIFY showingChanged)
    Q_PROPERTY(QRectF bubbleFrame READ bubbleFrame NOTIFY showingChanged)

public:
    explicit HoverHintModifier(QObject* parent = nullptr);
    ~HoverHintModifier() override;

    HintCoordinator* coordinator() const { return coordinator_; }
    void setCoordinator(HintCoordinator* coordinator);
    QString text() const { return text_; }
    void setText(const QString& text);
    QQuickItem* target() const { return target_; }
    void setTarget(QQuickItem* target);
    bool showing() const { return showing_; }
    QRectF bubbleFrame() const { return bubbleFrame_; }
    uint64_t ownerId() const { return id_; }

    Q_INVOKABLE void hoverChanged(bool hovered);
    Q_INVOKABLE void tapped();
    // The control left the screen (hidden or destroyed).
    Q_INVOKABLE void disappeared();

    // The target's frame in its hint layer's coordinates (the window's content below any bar
    // above it), or in the window's without a layer; the zero rectangle without a target.
    QRectF anchor() const;
    int layerId() const;
    double containerWidth() const;

signals:
    void coordinatorChanged();
    void textChanged();
    void targetChanged();
    void showingChanged();

private:
    void present();
    void dismiss();
    void setShowing(bool showing);

    QPointer<HintCoordinator> coordinator_;
    QMetaObject::Connection dismissConnection_;
    QString text_;
    QPointer<QQuickItem> target_;
    uint64_t id_ = 0;
    bool showing_ = false;
    QRectF bubbleFrame_;
    TaskHandle pending_;
};

}  // namespace qv::ui
