#pragma once

// Gives the keyboard focus back to the item that held it before a popup took it. A popup's item
// hangs in the window's focus tree beside the content, so opening it clears the content's
// focused item, and closing it hands the focus to the content as a whole only. remember() notes
// the item that has the focus in the window's focus tree (whether or not the window is active);
// restore() gives it the focus again, if it still exists.
// Thread: main.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace qv::ui {

class FocusRestorer : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit FocusRestorer(QObject* parent = nullptr) : QObject(parent) {}

    // Notes the focused item of the window that shows `anyItem`.
    Q_INVOKABLE void remember(QQuickItem* anyItem);
    Q_INVOKABLE void restore();

private:
    QPointer<QQuickItem> item_;
};

}  // namespace qv::ui
