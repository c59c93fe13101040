#pragma once

// One of the kit's icons (IconArt) as an item: `name` scaled to fit the item, tinted with
// `tint` (the application icon keeps its colours when `tint` is left unset). The item's
// implicit size is 16; views give it the size the description names.
// Thread: main (paint() on the render thread, under the scene graph's sync).

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qv::ui {

class SymbolIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor tint READ tint WRITE setTint NOTIFY tintChanged)
    // False when `name` is not one of the kit's icons (nothing is drawn).
    Q_PROPERTY(bool valid READ valid NOTIFY nameChanged)

public:
    explicit SymbolIcon(QQuickItem* parent = nullptr);

    QString name() const { return name_; }
    void setName(const QString& name);
    QColor tint() const { return tint_; }
    void setTint(const QColor& tint);
    bool valid() const;

    void paint(QPainter* painter) override;

signals:
    void nameChanged();
    void tintChanged();

private:
    QString name_;
    QColor tint_;
};

}  // namespace qv::ui
