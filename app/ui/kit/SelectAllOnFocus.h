#pragma once

// A text field whose whole text is selected when the focus first comes to it (its sheet opens) or
// comes by the keyboard (Tab), as the text fields of dialogs do: typing then replaces the value
// instead of adding to it. A click in the field places the insertion point as usual, and the
// window coming back to the front keeps the selection the user left.
//
//     TextInput { id: field; SelectAllOnFocus { target: field } }
//
// Thread: main.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>

namespace qv::ui {

class SelectAllOnFocus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)

public:
    explicit SelectAllOnFocus(QObject* parent = nullptr);
    ~SelectAllOnFocus() override;

    QQuickItem* target() const { return target_; }
    void setTarget(QQuickItem* target);

signals:
    void targetChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QQuickItem> target_;
    bool focusedBefore_ = false;
};

}  // namespace qv::ui
