#pragma once

// Keeps a text input read-only while it does not have the active focus, and editable (with the
// insertion point and selection where the press or the keys put them) while it has.
//
// Why: every editable Qt Quick text input re-checks whether it can paste each time the system
// clipboard changes owner, and on X that asks the new owner for its formats synchronously on the
// main thread, waiting up to 5 s per input for an answer. An owner that is busy, hangs or quits
// before answering would stall the main thread, and with it every position the plug-ins send.
// A read-only input does not ask.
//
//     TextInput { id: field; EditableWhileFocused { target: field } }
//
// Thread: main.

#include <QtQml/qqmlregistration.h>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>

namespace qv::ui {

class EditableWhileFocused : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)

public:
    explicit EditableWhileFocused(QObject* parent = nullptr);
    ~EditableWhileFocused() override;

    QQuickItem* target() const { return target_; }
    void setTarget(QQuickItem* target);

signals:
    void targetChanged();

private:
    void follow(bool focused);

    QPointer<QQuickItem> target_;
    QMetaObject::Connection focusConnection_;
};

}  // namespace qv::ui
