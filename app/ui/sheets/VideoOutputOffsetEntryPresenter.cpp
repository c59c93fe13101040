/*
 * Keeps two independent texts, one per offset, and turns them into numbers only when the user
 * submits. The constructor fills them through initialText, the fields change them through their
 * setters, and onExit converts them with entryValue. Both numbers are answered together or not at
 * all, and closing is left to the completion.
 */
#include "app/ui/sheets/VideoOutputOffsetEntryPresenter.h"

#include "app/ui/sheets/OffsetEntryText.h"

#include <cmath>

namespace qv::ui {

namespace {

SheetChrome offsetSheetFrame() {
    SheetChrome c;
    c.width = 420;
    c.appIconSide = 20;
    c.title = QStringLiteral("Video output offset");
    c.titleSize = 13;
    c.contentSpacing = 14;
    c.primaryLabel = QStringLiteral("OK");
    c.secondaryLabel = QStringLiteral("Cancel");
    // Return submits through the fields, not as the default button.
    c.primaryIsDefault = false;
    return c;
}

// The cast drops any fraction, so the bounds must stay whole numbers to be shown correctly: -50
// gives "-50".
QString bound(double ms) { return QString::number(static_cast<int>(ms)); }

}  // namespace

VideoOutputOffsetEntryPresenter::VideoOutputOffsetEntryPresenter(double initialPreviewValue,
                                                                 double initialCardValue,
                                                                 const QString& cardLabel,
                                                                 Completion onComplete,
                                                                 QObject* parent)
    : SheetPresenter(QStringLiteral("VideoOutputOffsetEntryView"), offsetSheetFrame(), parent),
      cardLabel_(cardLabel),
      onComplete_(std::move(onComplete)),
      previewText_(initialText(initialPreviewValue)),
      cardText_(initialText(initialCardValue)) {}

// For example 12.9 gives "12", -12.9 gives "-12" and -0.4 gives "0". The value is not clamped
// here, so a starting value outside the bounds is shown as it is.
QString VideoOutputOffsetEntryPresenter::initialText(double value) {
    // Adding zero turns a truncated -0 into 0.
    return QString::number(std::trunc(value) + 0.0, 'f', 0);
}

std::optional<double> VideoOutputOffsetEntryPresenter::entryValue(const QString& text) {
    return offsetEntryValue(text, kMinimumMs, kMaximumMs);
}

// The limits come from the same constants that entryValue passes on, so the wording follows when
// they change.
QString VideoOutputOffsetEntryPresenter::explanation() const {
    return QStringLiteral("Compensates the latency of Quorvelle Pro's video output if needed, from ") +
           bound(kMinimumMs) + QStringLiteral(" to ") + bound(kMaximumMs) +
           QStringLiteral(" ms. Something you set once for your setup.");
}

QString VideoOutputOffsetEntryPresenter::previewCaption() const {
    return QStringLiteral("Quorvelle Pro's Preview");
}

QString VideoOutputOffsetEntryPresenter::invalidMessage() const {
    return QStringLiteral("Enter numbers between ") + bound(kMinimumMs) + QStringLiteral(" and ") +
           bound(kMaximumMs) + QStringLiteral(".");
}

// An unchanged text returns before the signal, which stops a two-way binding from echoing. An
// error line already shown is left as it is.
void VideoOutputOffsetEntryPresenter::setPreviewText(const QString& text) {
    if (previewText_ == text)
        return;
    previewText_ = text;
    emit previewTextChanged();
}

void VideoOutputOffsetEntryPresenter::setCardText(const QString& text) {
    if (cardText_ == text)
        return;
    cardText_ = text;
    emit cardTextChanged();
}

// Leaving without submitting skips the conversion, so unreadable text cannot hold the sheet open.
bool VideoOutputOffsetEntryPresenter::onExit(Exit exit) {
    if (exit != Exit::primary) {
        if (onComplete_)
            onComplete_(std::nullopt);
        return true;
    }
    std::optional<double> preview = entryValue(previewText_);
    // An empty optional here means either that the card text was refused or that it was not looked
    // at; both lead to the same refusal below.
    std::optional<double> card = preview ? entryValue(cardText_) : std::nullopt;
    if (!preview || !card) {
        // Later refusals find the flag already set and emit nothing more.
        if (!showInvalid_) {
            showInvalid_ = true;
            emit showInvalidChanged();
        }
        // The completion has not run at this point, so the user can correct the text and submit
        // again.
        return false;
    }
    if (onComplete_)
        onComplete_(VideoOutputOffsets{*preview, *card});
    return true;
}

}  // namespace qv::ui
