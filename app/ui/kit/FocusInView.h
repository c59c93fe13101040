#pragma once

// Scrolls a Flickable so that the item with the keyboard focus inside it is in view, focus ring
// included: the console's control column, the settings and Getting Started windows move with
// Tab instead of leaving the focus below their visible part. It follows the focus when it moves
// to another item, not when the window gets the keyboard back.
//     FocusInView { flickable: scroller }   (a ScrollView's `contentItem` is its Flickable)
// Thread: main.

#include <QtQml/qqmlregistration.h>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>

class QQuickWindow;

namespace qv::ui {

class FocusInView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* flickable READ flickable WRITE setFlickable NOTIFY flickableChanged)

public:
    // Room kept around the focused item (its focus ring is drawn 3 outside it).
    static constexpr qreal kMargin = 6;

    explicit FocusInView(QObject* parent = nullptr);

    QQuickItem* flickable() const { return flickable_; }
    void setFlickable(QQuickItem* flickable);

    // The content position that shows [top, bottom] (content coordinates) in a view of
    // `viewHeight` now at `contentY`: unchanged when it is already in view, else the least move,
    // the top first when the span is taller than the view; within [0, contentHeight − viewHeight].
    static qreal scrolledTo(qreal top, qreal bottom, qreal contentY, qreal viewHeight,
                            qreal contentHeight);

signals:
    void flickableChanged();

private:
    void followWindow();
    void focusMoved();

    QPointer<QQuickItem> flickable_;
    QPointer<QQuickWindow> window_;
    QPointer<QQuickItem> lastFocused_;
    QMetaObject::Connection windowConnection_;
    QMetaObject::Connection focusConnection_;
};

}  // namespace qv::ui
