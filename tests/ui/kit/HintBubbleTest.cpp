/*
 * Checks the arithmetic that sizes a hint bubble and places it around a control. Width and height
 * follow from the text and the font; the alignment follows from the anchor and the container
 * width, and the centre from that alignment. The last test runs these steps one by one and then
 * compares them with the frame computed in a single call.
 */
#include <gtest/gtest.h>

#include <QFontMetricsF>

#include <cmath>

#include "app/ui/kit/HintBubble.h"

namespace qv::ui {
namespace {

namespace hb = HintBubble;

// Expected sizes come from the same metrics as the code: our fonts are not the ones the numbers
// of the design were measured with.
double oneLine(const QString& text) {
    // Rounded up to whole units, as the expected widths below are this value plus 17.
    return std::ceil(QFontMetricsF(hb::font()).horizontalAdvance(text));
}

TEST(HintBubbleTest, WidthIsTheOneLineWidthPlusSeventeenUpTo260) {
    const QFont font = hb::font();
    EXPECT_EQ(hb::width("Play", font), oneLine("Play") + 17);
    EXPECT_EQ(hb::width("", font), 17);
    // Grow a text until its one-line width rounds to 243 or more: from there it is exactly 260.
    QString text = "Waveform";
    while (oneLine(text) < 243) text += " band";
    EXPECT_EQ(hb::width(text, font), 260);
    EXPECT_EQ(hb::width(text + " and more words", font), 260);
}

TEST(HintBubbleTest, LongTextWrapsAndStopsAtThreeLines) {
    const QFont font = hb::font();
    EXPECT_EQ(hb::lines("Play", font), 1);
    EXPECT_EQ(hb::height("Play", font), 24);
    QString two = "Shows the picture";
    while (oneLine(two) < 300) two += " in sync";
    EXPECT_EQ(hb::lines(two, font), 2);
    EXPECT_EQ(hb::height(two, font), 2 * 14 + 10);
    QString many;
    for (int i = 0; i < 60; ++i) many += "lookahead ";
    EXPECT_EQ(hb::lines(many, font), 3);
    // Three lines of 14 plus 10 make 52, although sixty words would need more lines.
    EXPECT_EQ(hb::height(many, font), 52);
}

TEST(HintBubbleTest, PlacementAroundTheControl) {
    const QFont font = hb::font();
    const QString text = "Pop out the video";
    const double w = hb::width(text, font);
    const double h = hb::height(text, font);
    // A control whose centre is nearer than this to a container edge gets a bubble aligned to that
    // edge. At exactly this distance it is still centred, as the last case shows.
    const double half = w / 2 + 12;
    using A = hb::Alignment;
    struct Case {
        const char* name;
        QRectF anchor;
        double container;
        A alignment;
        QPointF center;
    };
    // The expected centres follow from a gap of 6 between control and bubble. For an anchor at y =
    // 300 the bubble's bottom is at 294 and its centre h / 2 higher. Leading bubbles start at the
    // anchor's left edge, trailing ones end at its right edge, 970 + 20 = 990.
    const Case cases[] = {
        {"centred above", {400, 300, 40, 20}, 1000, A::Top, {420, 300 - 6 - h / 2}},
        {"top edge at 48 is above", {400, 48, 40, 20}, 1000, A::Top, {420, 48 - 6 - h / 2}},
        {"centred below the 48 line", {400, 47.5, 40, 20}, 1000, A::Bottom,
         {420, 67.5 + 6 + h / 2}},
        {"leading near the left edge", {4, 300, 20, 20}, 1000, A::TopLeading,
         {4 + w / 2, 300 - 6 - h / 2}},
        {"leading below", {4, 10, 20, 20}, 1000, A::BottomLeading, {4 + w / 2, 30 + 6 + h / 2}},
        {"trailing near the right edge", {970, 300, 20, 20}, 1000, A::TopTrailing,
         {990 - w / 2, 300 - 6 - h / 2}},
        {"trailing below", {970, 0, 20, 20}, 1000, A::BottomTrailing, {990 - w / 2, 26 + h / 2}},
        {"no container is never trailing", {970, 300, 20, 20}, 0, A::Top,
         {980, 300 - 6 - h / 2}},
        {"centre exactly at half is centred", {half - 10, 300, 20, 20}, 1000, A::Top,
         {half, 300 - 6 - h / 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const A alignment = hb::alignment(text, c.anchor, c.container, font);
        EXPECT_EQ(alignment, c.alignment);
        const QPointF center = hb::center(text, c.anchor, alignment, font);
        EXPECT_DOUBLE_EQ(center.x(), c.center.x());
        EXPECT_DOUBLE_EQ(center.y(), c.center.y());
        const QRectF frame = hb::frame(text, c.anchor, c.container, font);
        EXPECT_DOUBLE_EQ(frame.center().x(), c.center.x());
        EXPECT_DOUBLE_EQ(frame.width(), w);
        EXPECT_DOUBLE_EQ(frame.height(), h);
    }
}

}  // namespace
}  // namespace qv::ui
