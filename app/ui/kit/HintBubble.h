#pragma once

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace qv::ui {

// Size and placement of a hover hint's bubble, from the metrics of the bubble font. Coordinates
// are window content coordinates with y pointing down; an anchor is the hinted control's frame.
namespace HintBubble {

inline constexpr double kMaxWidth = 260;
inline constexpr double kSidePadding = 8;
inline constexpr double kLineHeight = 14;
inline constexpr int kMaxLines = 3;
// Controls whose top edge lies above this line show their hint below them.
inline constexpr double kBelowLine = 48;
inline constexpr double kGap = 6;

enum class Alignment { TopLeading, Top, TopTrailing, BottomLeading, Bottom, BottomTrailing };

// The bubble font: 11.5 pt regular UI text.
QFont font();

// One-line width of the text rounded up, plus the paddings and 1; at most 260.
double width(const QString& text, const QFont& font);
// Lines of the text wrapped inside the bubble, from 1 to 3.
int lines(const QString& text, const QFont& font);
// lines × 14 + 10.
double height(const QString& text, const QFont& font);
QSizeF size(const QString& text, const QFont& font);

// Above or below the control (the 48 line), then trailing, leading or centred; a container width
// of 0 never gives trailing.
Alignment alignment(const QString& text, const QRectF& anchor, double containerWidth,
                    const QFont& font);
// Centre of the bubble for that alignment, 6 points above or below the control.
QPointF center(const QString& text, const QRectF& anchor, Alignment alignment, const QFont& font);
// The bubble's rectangle: size() around center().
QRectF frame(const QString& text, const QRectF& anchor, double containerWidth, const QFont& font);

}  // namespace HintBubble
}  // namespace qv::ui
