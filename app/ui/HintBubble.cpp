/*
 * Computes the size and place of a hint's bubble from its text, font and the rectangle it points
 * at. The width comes first, the line count is measured by wrapping at that width, and the height
 * follows from the count. alignment() then picks the side and the edge to line up with, center()
 * turns that into a point, and frame() runs the whole chain.
 */
#include "app/ui/HintBubble.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/ui/ProTheme.h"

namespace qv::ui::HintBubble {

namespace {

// Anchors near the top get their bubble underneath, where there is room.
bool isBelow(const QRectF& anchor) { return anchor.top() < kBelowLine; }

bool isLeading(Alignment a) { return a == Alignment::TopLeading || a == Alignment::BottomLeading; }
bool isTrailing(Alignment a) {
    return a == Alignment::TopTrailing || a == Alignment::BottomTrailing;
}

}  // namespace

QFont font() { return ProTheme().font(11.5); }

double width(const QString& text, const QFont& font) {
    const QFontMetricsF metrics(font);
    return std::min(kMaxWidth, std::ceil(metrics.horizontalAdvance(text)) + 2 * kSidePadding + 1);
}

int lines(const QString& text, const QFont& font) {
    const QFontMetricsF metrics(font);
    // The same width the bubble will have, less its padding; measuring with another one would give
    // a line count that does not match what is drawn.
    const double wrapWidth = width(text, font) - 2 * kSidePadding;
    const QRectF wrapped =
        metrics.boundingRect(QRectF(0, 0, wrapWidth, std::numeric_limits<double>::max() / 4),
                             Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    const int count = static_cast<int>(std::ceil(wrapped.height() / kLineHeight));
    // Empty text still takes one line, and text beyond kMaxLines adds no more height.
    return std::clamp(count, 1, kMaxLines);
}

double height(const QString& text, const QFont& font) {
    return lines(text, font) * kLineHeight + 10;
}

QSizeF size(const QString& text, const QFont& font) {
    return {width(text, font), height(text, font)};
}

Alignment alignment(const QString& text, const QRectF& anchor, double containerWidth,
                    const QFont& font) {
    // For a bubble 200 wide this is 112: in a container of 800, a middle beyond 688 is trailing
    // and one under 112 is leading.
    const double half = width(text, font) * 0.5 + 12;
    const double midX = anchor.center().x();
    const bool below = isBelow(anchor);
    // A container width of 0 or less switches this test off. It runs first, so trailing wins where
    // both edges are too close.
    if (containerWidth > 0 && midX > containerWidth - half)
        return below ? Alignment::BottomTrailing : Alignment::TopTrailing;
    if (midX < half) return below ? Alignment::BottomLeading : Alignment::TopLeading;
    return below ? Alignment::Bottom : Alignment::Top;
}

QPointF center(const QString& text, const QRectF& anchor, Alignment alignment, const QFont& font) {
    const QSizeF bubble = size(text, font);
    double x = anchor.center().x();
    if (isLeading(alignment)) x = anchor.left() + bubble.width() / 2;
    if (isTrailing(alignment)) x = anchor.right() - bubble.width() / 2;
    // The side is taken from the anchor again, not from `alignment`, which only settles x here.
    // Pass the alignment computed for the same anchor, or the two may disagree.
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
