#include "app/ui/kit/EditableWhileFocused.h"

#include <QVariant>

namespace qv::ui {

EditableWhileFocused::EditableWhileFocused(QObject* parent) : QObject(parent) {}

EditableWhileFocused::~EditableWhileFocused() { QObject::disconnect(focusConnection_); }

void EditableWhileFocused::setTarget(QQuickItem* target) {
    if (target_ == target) return;
    QObject::disconnect(focusConnection_);
    target_ = target;
    if (target_) {
        focusConnection_ =
            connect(target_, &QQuickItem::activeFocusChanged, this, &EditableWhileFocused::follow);
        follow(target_->hasActiveFocus());
    }
    emit targetChanged();
}

void EditableWhileFocused::follow(bool focused) {
    if (!target_) return;
    const bool readOnly = !focused;
    if (target_->property("readOnly").toBool() == readOnly) return;
    // The input moves its insertion point to the end whenever readOnly changes. Turning editable,
    // a press has already placed it (and a drag will extend the selection from it); turning
    // read-only, the user will come back to where they left it. Either way it is put back.
    const int cursor = target_->property("cursorPosition").toInt();
    const int selectionStart = target_->property("selectionStart").toInt();
    const int selectionEnd = target_->property("selectionEnd").toInt();
    target_->setProperty("readOnly", readOnly);
    if (focused && selectionStart != selectionEnd) {
        // select() leaves the insertion point on its second argument.
        const int anchor = cursor == selectionStart ? selectionEnd : selectionStart;
        QMetaObject::invokeMethod(target_, "select", Q_ARG(int, anchor), Q_ARG(int, cursor));
    } else {
        target_->setProperty("cursorPosition", cursor);
    }
}

}  // namespace qv::ui
