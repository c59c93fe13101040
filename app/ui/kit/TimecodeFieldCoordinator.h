#pragma once

// The C++ side of TimecodeField.qml: keeps a TextInput formatted as a timecode while the user
// types and mirrors it two ways with a string of the enclosing view (Return is the field's
// ReturnKeyClaim).
//
//   - After every user edit (the input's textEdited) the text and insertion point go through
//     TimecodeAutoFormat; a result replaces the text and puts the insertion point behind the same
//     digit (the input counts UTF-16 units, the formatter characters). The text as it then stands
//     is always written back through `valueEdited`.
//   - `value` is the enclosing view's string: a change replaces the shown text only when the two
//     differ, so the echo of the field's own write leaves the insertion point alone.
//
// Thread: main.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qv::ui {

class TimecodeFieldCoordinator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The TextInput this coordinator serves.
    Q_PROPERTY(QQuickItem* input READ input WRITE setInput NOTIFY inputChanged)
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(bool dropFrame READ dropFrame WRITE setDropFrame NOTIFY dropFrameChanged)

public:
    explicit TimecodeFieldCoordinator(QObject* parent = nullptr);

    QQuickItem* input() const { return input_; }
    void setInput(QQuickItem* input);
    QString value() const { return value_; }
    void setValue(const QString& value);
    bool dropFrame() const { return dropFrame_; }
    void setDropFrame(bool dropFrame);

    // The input's textEdited: a change the user made.
    Q_INVOKABLE void edited();

signals:
    void inputChanged();
    void valueChanged();
    void dropFrameChanged();
    // The shown text, after every user edit: the write of the two-way binding.
    void valueEdited(const QString& value);

private:
    QString shownText() const;
    void showValue();

    QPointer<QQuickItem> input_;
    QString value_;
    bool dropFrame_ = false;
};

}  // namespace qv::ui
