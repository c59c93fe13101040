/*
 * Keeps the input's text, value_ and the enclosing view's string in step. Values from outside go
 * through setValue() and showValue() to the input; user edits go through edited(), which formats
 * the text, stores it and reports it. The guards against equal values keep the two directions from
 * chasing each other.
 */
#include "app/ui/kit/TimecodeFieldCoordinator.h"

#include "app/ui/kit/TimecodeAutoFormat.h"

namespace qv::ui {

namespace {

std::u16string_view utf16(const QString& text) {
    // The view borrows the string's buffer, so the QString has to stay alive and unchanged while
    // it is used.
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())};
}

}  // namespace

TimecodeFieldCoordinator::TimecodeFieldCoordinator(QObject* parent) : QObject(parent) {}

void TimecodeFieldCoordinator::setInput(QQuickItem* input) {
    if (input_ == input)
        return;
    input_ = input;
    showValue();
    emit inputChanged();
}

void TimecodeFieldCoordinator::setValue(const QString& value) {
    if (value_ == value)
        return;
    value_ = value;
    showValue();
    emit valueChanged();
}

void TimecodeFieldCoordinator::setDropFrame(bool dropFrame) {
    if (dropFrame_ == dropFrame)
        return;
    dropFrame_ = dropFrame;
    emit dropFrameChanged();
}

QString TimecodeFieldCoordinator::shownText() const {
    return input_ ? input_->property("text").toString() : QString();
}

void TimecodeFieldCoordinator::showValue() {
    // Equal texts leave the input alone: its insertion point survives the echo of its own write.
    if (input_ && shownText() != value_)
        input_->setProperty("text", value_);
}

void TimecodeFieldCoordinator::edited() {
    if (!input_)
        return;
    const QString raw = shownText();
    const int cursor = TimecodeAutoFormat::graphemesBefore(
        utf16(raw), input_->property("cursorPosition").toInt());
    if (auto formatted = TimecodeAutoFormat::apply(utf16(raw), cursor, dropFrame_)) {
        const QString text = QString::fromStdU16String(formatted->text);
        // The text goes in first because the cursor position is an offset into the new text.
        input_->setProperty("text", text);
        input_->setProperty("cursorPosition",
                            TimecodeAutoFormat::utf16Offset(formatted->text, formatted->cursor));
    }
    const QString shown = shownText();
    if (value_ != shown) {
        // Stored before valueEdited, so a view that writes the same string back meets the early
        // return in setValue().
        value_ = shown;
        emit valueChanged();
    }
    emit valueEdited(shown);
}

}  // namespace qv::ui
