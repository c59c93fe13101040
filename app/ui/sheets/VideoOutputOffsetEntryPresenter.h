#pragma once

// The sheet "Video output offset": the latency offsets of the preview output and of the video card,
// in milliseconds, each in a field of its own. The fields start at the current values truncated
// toward zero. "OK" and Return in either field submit: each text, trimmed of spaces and tabs, must
// be a whole C-locale number (strtod's forms, hexadecimal and the words for infinity and
// not-a-number included); the preview text is checked first and the card text only when the
// preview text passed. Numbers are clamped to [-50, 500] silently (not-a-number gives -50); a
// refused text shows the error line, which stays until the sheet closes. "Cancel", the close icon
// and Escape answer nothing, whatever the fields hold. The sheet never closes itself: whoever
// presents it closes it from `onComplete`, which runs exactly once.
// Thread: main.

#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

#include "app/ui/sheets/SheetPresenter.h"

namespace qv::ui {

struct VideoOutputOffsets {
    double preview = 0;  // ms
    double card = 0;     // ms

    bool operator==(const VideoOutputOffsets&) const = default;
};

class VideoOutputOffsetEntryPresenter : public SheetPresenter {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window that presents the sheet")
    Q_PROPERTY(QString explanation READ explanation CONSTANT)
    Q_PROPERTY(QString previewText READ previewText WRITE setPreviewText NOTIFY previewTextChanged)
    Q_PROPERTY(QString cardText READ cardText WRITE setCardText NOTIFY cardTextChanged)
    Q_PROPERTY(QString previewCaption READ previewCaption CONSTANT)
    Q_PROPERTY(QString cardCaption READ cardCaption CONSTANT)
    // The fields as a screen reader names them: for the offset each holds (the captions, which
    // may name no card at all, are their descriptions).
    Q_PROPERTY(QString previewFieldName READ previewFieldName CONSTANT)
    Q_PROPERTY(QString cardFieldName READ cardFieldName CONSTANT)
    Q_PROPERTY(QString unit READ unit CONSTANT)
    Q_PROPERTY(QString placeholder READ placeholder CONSTANT)
    Q_PROPERTY(bool showInvalid READ showInvalid NOTIFY showInvalidChanged)
    Q_PROPERTY(QString invalidMessage READ invalidMessage CONSTANT)

public:
    static constexpr double kMinimumMs = -50;
    static constexpr double kMaximumMs = 500;

    using Completion = std::function<void(std::optional<VideoOutputOffsets>)>;

    VideoOutputOffsetEntryPresenter(double initialPreviewValue, double initialCardValue,
                                    const QString& cardLabel, Completion onComplete,
                                    QObject* parent = nullptr);

    // A field's text as the offset it stands for, clamped to the bounds; nothing when refused.
    static std::optional<double> entryValue(const QString& text);
    // The field's first text for a value: truncated toward zero, never "-0".
    static QString initialText(double value);

    QString explanation() const;
    QString previewText() const { return previewText_; }
    void setPreviewText(const QString& text);
    QString cardText() const { return cardText_; }
    void setCardText(const QString& text);
    QString previewCaption() const;
    QString cardCaption() const { return cardLabel_; }
    QString previewFieldName() const { return QStringLiteral("Preview output offset"); }
    QString cardFieldName() const { return QStringLiteral("Video card output offset"); }
    QString unit() const { return QStringLiteral("ms"); }
    QString placeholder() const { return QStringLiteral("0"); }
    bool showInvalid() const { return showInvalid_; }
    QString invalidMessage() const;

signals:
    void previewTextChanged();
    void cardTextChanged();
    void showInvalidChanged();

protected:
    bool onExit(Exit exit) override;

private:
    QString cardLabel_;
    Completion onComplete_;
    QString previewText_;
    QString cardText_;
    bool showInvalid_ = false;
};

}  // namespace qv::ui
