/*
 * Backs a sheet in which two offsets in milliseconds are typed as text, one for the preview and
 * one for the card. The constructor turns the starting values into text, the setters keep up with
 * editing, and onExit() parses both texts when the sheet is submitted. The completion gets both
 * numbers together, or nothing when the sheet is left any other way. Numbers out of range are
 * pulled to the nearest bound; only text that is not a number blocks submission.
 */
#include "app/ui/VideoOutputOffsetEntryPresenter.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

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

QString bound(double ms) { return QString::number(static_cast<int>(ms)); }

// Spaces (Unicode Zs) and tabs; line breaks are not trimmed.
bool isTrimmed(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// The C locale, whatever the process's: "12.5" must read as twelve and a half under fr_FR too.
locale_t cLocale() {
    // Created once on first use and kept for the life of the process, so it is never freed.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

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

// The fraction is dropped, not rounded: 12.7 shows as "12". As onExit() reads the text back,
// submitting it untouched yields 12 and not 12.7.
QString VideoOutputOffsetEntryPresenter::initialText(double value) {
    // Adding zero turns a truncated -0 into 0.
    return QString::number(std::trunc(value) + 0.0, 'f', 0);
}

// Nothing is returned for text that is not wholly a number; any number gives a value within the
// bounds.
std::optional<double> VideoOutputOffsetEntryPresenter::entryValue(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text[begin]))
        ++begin;
    while (end > begin && isTrimmed(text[end - 1]))
        --end;
    const std::string bytes = text.mid(begin, end - begin).toStdString();
    // strtod skips leading white space itself; what the trim left (a line break) is refused.
    if (bytes.empty() || std::isspace(static_cast<unsigned char>(bytes.front())))
        return std::nullopt;
    char* stop = nullptr;
    errno = 0;
    // Out of range (ERANGE) is taken as the conversion's result, ±HUGE_VAL, and clamped.
    const double value = strtod_l(bytes.c_str(), &stop, cLocale());
    // The conversion must consume every byte, so "12 ms" and "1,5" are refused. What strtod knows
    // besides plain decimals passes: "1e2" is 100 and "0x10" is 16, before clamping.
    if (stop != bytes.c_str() + bytes.size())
        return std::nullopt;
    // The text "nan" converts successfully, and clamping would let it through because NaN compares
    // false with both bounds.
    if (std::isnan(value))
        return kMinimumMs;
    return std::clamp(value, kMinimumMs, kMaximumMs);
}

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

void VideoOutputOffsetEntryPresenter::setPreviewText(const QString& text) {
    // Equal text emits nothing, so a view that writes back what it was just notified of does not
    // start a loop.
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

// Returns false only for a primary exit with an unreadable text, and then the completion is not
// called.
bool VideoOutputOffsetEntryPresenter::onExit(Exit exit) {
    if (exit != Exit::primary) {
        if (onComplete_)
            onComplete_(std::nullopt);
        return true;
    }
    std::optional<double> preview = entryValue(previewText_);
    // The card's text is not parsed once the preview's has failed; a single message serves both
    // fields.
    std::optional<double> card = preview ? entryValue(cardText_) : std::nullopt;
    if (!preview || !card) {
        // The flag goes up at the first failed submission and is not lowered here, so later
        // failures emit no further signal.
        if (!showInvalid_) {
            showInvalid_ = true;
            emit showInvalidChanged();
        }
        return false;
    }
    if (onComplete_)
        onComplete_(VideoOutputOffsets{*preview, *card});
    return true;
}

}  // namespace qv::ui
