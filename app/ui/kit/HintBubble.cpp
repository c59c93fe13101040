/*
 * Computes a bubble's geometry without keeping state: the width fixes the wrapping, the line count
 * fixes the height, and frame() combines that size with an alignment chosen from the anchor. Text
 * and font must be the same throughout, because each step measures them again.
 */
#include "app/ui/kit/HintBubble.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "app/ui/kit/ProTheme.h"

namespace qv::ui::HintBubble {

namespace {

bool isBelow(const QRectF& anchor) { return anchor.top() < kBelowLine; }

bool isLeading(Alignment a) { return a == Alignment::TopLeading || a == Alignment::BottomLeading; }
bool isTrailing(Alignment a) {
    return a == Alignment::TopTrailing || a == Alignment::BottomTrailing;
}

}  // namespace

QFont font() { return ProTheme().font(11.5); }

double width(const QString& text, const QFont& font) {
    const QFontMetricsF metrics(font);
    // An advance of 100.2 gives 101 + 16 + 1 = 118.
    return std::min(kMaxWidth, std::ceil(metrics.horizontalAdvance(text)) + 2 * kSidePadding + 1);
}

int lines(const QString& text, const QFont& font) {
    // Lines are counted as laid out rather than as the wrapped height over 14 points: our font's
    // line spacing is a little above 14 points, which would count one line as two.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // Only the paddings come off, so the spare 1 stays as slack against rounding: 102 for a text
    // 100.2 wide, which keeps it on one line.
    const double wrapWidth = width(text, font) - 2 * kSidePadding;
    int count = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(wrapWidth);
        // Stops at the fourth line, as the clamp below brings any higher count back to 3.
        if (++count > kMaxLines) break;
    }
    layout.endLayout();
    return std::clamp(count, 1, kMaxLines);
}

double height(const QString& text, const QFont& font) {
    // One line gives 24, three give 52.
    return lines(text, font) * kLineHeight + 10;
}

QSizeF size(const QString& text, const QFont& font) {
    return {width(text, font), height(text, font)};
}

Alignment alignment(const QString& text, const QRectF& anchor, double containerWidth,
                    const QFont& font) {
    // Half the bubble plus 12 of clearance: a bubble 118 wide needs 71 on either side, so in a
    // container of 400 a middle beyond 329 is trailing and one under 71 is leading.
    const double half = width(text, font) * 0.5 + 12;
    const double midX = anchor.center().x();
    const bool below = isBelow(anchor);
    // Checked before the leading side, so trailing wins in a container too narrow for both.
    if (containerWidth > 0 && midX > containerWidth - half)
        return below ? Alignment::BottomTrailing : Alignment::TopTrailing;
    if (midX < half) return below ? Alignment::BottomLeading : Alignment::TopLeading;
    return below ? Alignment::Bottom : Alignment::Top;
}

QPointF center(const QString& text, const QRectF& anchor, Alignment alignment, const QFont& font) {
    const QSizeF bubble = size(text, font);
    double x = anchor.center().x();
    // Leading lines up the left edges of bubble and anchor, trailing the right edges.
    if (isLeading(alignment)) x = anchor.left() + bubble.width() / 2;
    if (isTrailing(alignment)) x = anchor.right() - bubble.width() / 2;
    // The side comes from the anchor, not from the alignment passed in. For an anchor ending at
    // 40, a one-line bubble is centred at 40 + 6 + 12 = 58.
    const double y = isBelow(anchor) ? anchor.bottom() + kGap + bubble.height() / 2
                                     : anchor.top() - kGap - bubble.height() / 2;
    return {x, y};
}

QRectF frame(const QString& text, const QRectF& anchor, double containerWidth, const QFont& font) {
    const QSizeF bubble = size(text, font);
    const QPointF c = center(text, anchor, alignment(text, anchor, containerWidth, font), font);
    return {c.x() - bubble.width() / 2, c.y() - bubble.height() / 2, bubble.width(),
            bubble.height()};
}

}  // namespace qv::ui::HintBubble
