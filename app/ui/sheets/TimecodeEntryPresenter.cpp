/*
 * Holds the text being edited and decides what each exit answers. The field writes through
 * setText, and onExit later reads the stored text, tests it with the timecode parser and either
 * answers through the completion or raises the error flag. Nothing here dismisses the sheet.
 */
#include "app/ui/sheets/TimecodeEntryPresenter.h"

#include "app/model/SystemWording.h"
#include "engine/Timecode.h"

namespace qv::ui {

namespace {

SheetChrome timecodeSheetFrame() {
    SheetChrome c;
    c.width = 390;
    c.appIconSide = 20;
    c.title = QStringLiteral("Video start timecode");
    c.titleSize = 13;
    c.contentSpacing = 14;
    c.primaryLabel = QStringLiteral("OK");
    c.secondaryLabel = QStringLiteral("Cancel");
    // Return submits through the field, not as the default button.
    c.primaryIsDefault = false;
    return c;
}

}  // namespace

// Drop-frame is read once from the default text, so "01:00:00;00" gives true and later edits leave
// it alone.
TimecodeEntryPresenter::TimecodeEntryPresenter(const QString& defaultValue, int64_t quanta,
                                               Completion onComplete, QObject* parent)
    : SheetPresenter(QStringLiteral("TimecodeEntryView"), timecodeSheetFrame(), parent),
      quanta_(quanta),
      onComplete_(std::move(onComplete)),
      text_(defaultValue),
      dropFrame_(defaultValue.contains(u';')) {}

QString TimecodeEntryPresenter::explanation() const {
    return QStringLiteral("Enter the timecode of the video's first frame. Quorvelle Pro uses it to "
                          "track playback in sync with ") +
           QString::fromStdString(SystemWording::current().daw()) + u'.';
}

QString TimecodeEntryPresenter::invalidMessage() const {
    return QStringLiteral("Invalid timecode format.");
}

// Writing the same text again emits nothing, so a field bound both ways does not echo its own
// change.
void TimecodeEntryPresenter::setText(const QString& text) {
    if (text_ == text)
        return;
    text_ = text;
    emit textChanged();
}

bool TimecodeEntryPresenter::onExit(Exit exit) {
    if (exit == Exit::primary) {
        // The parsed value is used only as a yes or no; the completion gets the text itself.
        if (!Timecode::parse(text_.toStdString(), quanta_, false)) {
            // The flag is never lowered, so its signal fires at most once, however many texts are
            // refused.
            if (!showInvalid_) {
                showInvalid_ = true;
                emit showInvalidChanged();
            }
            return false;
        }
        if (onComplete_)
            onComplete_(text_);
        return true;
    }
    // A valid text still in the field is ignored on these exits.
    if (onComplete_)
        onComplete_(std::nullopt);
    return true;
}

}  // namespace qv::ui
