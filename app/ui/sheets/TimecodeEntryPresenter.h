#pragma once

// The start-timecode sheet ("Video start timecode"): one timecode field starting at the request's
// default text, drop-frame exactly when that text holds ";". "OK" and Return in the field submit:
// a text the timecode parser accepts at the sheet's quanta (no pull-down) is the answer, as
// shown, not the parsed seconds; a refused text shows "Invalid timecode format.", which then stays
// until the sheet closes, and the sheet stays open. "Cancel", the close icon and Escape answer
// nothing. The sheet never closes itself: whoever presents it closes it from `onComplete`, which
// runs exactly once.
// Thread: main.

#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "app/ui/sheets/SheetPresenter.h"

namespace qv::ui {

class TimecodeEntryPresenter : public SheetPresenter {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window that presents the sheet")
    Q_PROPERTY(QString explanation READ explanation CONSTANT)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool dropFrame READ dropFrame CONSTANT)
    Q_PROPERTY(bool showInvalid READ showInvalid NOTIFY showInvalidChanged)
    Q_PROPERTY(QString invalidMessage READ invalidMessage CONSTANT)

public:
    using Completion = std::function<void(std::optional<QString>)>;

    TimecodeEntryPresenter(const QString& defaultValue, int64_t quanta, Completion onComplete,
                           QObject* parent = nullptr);

    QString explanation() const;
    QString text() const { return text_; }
    void setText(const QString& text);
    bool dropFrame() const { return dropFrame_; }
    bool showInvalid() const { return showInvalid_; }
    QString invalidMessage() const;

signals:
    void textChanged();
    void showInvalidChanged();

protected:
    bool onExit(Exit exit) override;

private:
    int64_t quanta_;
    Completion onComplete_;
    QString text_;
    bool dropFrame_;
    bool showInvalid_ = false;
};

}  // namespace qv::ui
