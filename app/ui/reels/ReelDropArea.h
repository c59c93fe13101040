#pragma once

// A reel drop target as an item: put it over the area that takes drops. While a drag that
// ReelDropVerdict accepts hovers over it, `targeted` is true (the owner draws its highlight from
// it); leaving or dropping turns it off. A drop hands its file URLs on through `filesDropped`,
// on the next turn of the event loop, after the drag has ended. It takes no mouse events.
// Thread: main.

#include <QList>
#include <QQuickItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace qv::ui {

class ReelDropArea : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool targeted READ targeted NOTIFY targetedChanged)

public:
    explicit ReelDropArea(QQuickItem* parent = nullptr);

    bool targeted() const { return targeted_; }

signals:
    void targetedChanged();
    void filesDropped(const QList<QUrl>& urls);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setTargeted(bool targeted);

    bool targeted_ = false;
};

}  // namespace qv::ui
