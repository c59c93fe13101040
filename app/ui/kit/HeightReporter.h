#pragma once

// Reports the height of the item it is placed in (or of `target`): once when the item first
// comes on screen, after that frame's layout, even if the height never changes; then on every
// change of the height, never for a change of the width alone. It is a zero-sized item and
// changes nothing of the layout it measures.
//   ProCard { HeightReporter { onHeightReported: (h) => AuxWindowMetrics.height = h } }
// Thread: main.

#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace qv::ui {

class HeightReporter : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The measured item; its parent item when not set.
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)

public:
    explicit HeightReporter(QQuickItem* parent = nullptr);

    QQuickItem* target() const;
    void setTarget(QQuickItem* target);

signals:
    void heightReported(qreal height);
    void targetChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    void follow();
    void appear();

    QPointer<QQuickItem> explicitTarget_;
    QPointer<QQuickItem> followed_;
    QMetaObject::Connection heightConnection_;
    QMetaObject::Connection frameConnection_;
    bool appeared_ = false;
};

}  // namespace qv::ui
