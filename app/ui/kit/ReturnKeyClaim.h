#pragma once

// Return and Enter for one text field: `pressed` once per key press, and the key consumed, so no
// line break and no second firing elsewhere. The field also claims the keys before shortcuts: Qt's
// text inputs do not, so without the claim a sheet's default button or a window's Return shortcut
// would take Return first. Every other key (Escape, Tab, the arrows) passes on untouched.
//
//     TextInput { id: field; ReturnKeyClaim { target: field; onPressed: sheet.presenter.primary() } }
//
// Thread: main.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace qv::ui {

class ReturnKeyClaim : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)

public:
    explicit ReturnKeyClaim(QObject* parent = nullptr);
    ~ReturnKeyClaim() override;

    QQuickItem* target() const { return target_; }
    void setTarget(QQuickItem* target);

signals:
    void targetChanged();
    void pressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QQuickItem> target_;
};

}  // namespace qv::ui
