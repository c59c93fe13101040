// The card and its heading, shown on the display.

#include <gtest/gtest.h>

#include <QQuickItem>

#include "app/ui/harness/ViewHarness.h"
#include "app/ui/kit/ProTheme.h"
#include "tests/ui/UiTestHelpers.h"

namespace qv::ui {
namespace {

// Sum of the colour channels' distance, 0..765.
TEST(ProCardView, EmptyCardIsThePaddingTallFullWidthWithFillAndOutline) {
    ViewHarness harness;
    ASSERT_TRUE(harness.showSource(R"(
        import QtQuick
        import Quorvelle.Ui
        Item {
            Column {
                x: 20; y: 20; width: 300
                ProCard { objectName: "empty" }
            }
        })",
                                   QSize(340, 80)))
        << harness.error().toStdString();
    QQuickItem* card = harness.find(QStringLiteral("empty"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->height(), 22);
    EXPECT_EQ(card->width(), 300);

    const QImage image = harness.grab();
    harness.grabTo(QStringLiteral("ProCard-empty"));
    const QColor bg = ProTheme::bg();
    // Inside: the panel colour.
    EXPECT_LE(test::distance(pixelAt(image, {170, 31}), ProTheme::panel()), 6);
    // The outline straddles the edge: the pixel just outside the left edge is lighter than the
    // window behind it, and the one three pixels further out is the window's colour.
    EXPECT_LE(test::distance(pixelAt(image, {16, 31}), bg), 3);
    EXPECT_GE(test::distance(pixelAt(image, {19, 31}), bg), 6);
    EXPECT_GE(test::distance(pixelAt(image, {170, 19}), bg), 6);  // above the top edge
    EXPECT_GE(test::distance(pixelAt(image, {170, 42}), bg), 6);  // below the bottom edge
    EXPECT_LE(test::distance(pixelAt(image, {170, 45}), bg), 3);
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warningsText().toStdString();
}

TEST(ProCardView, SeparateChildrenTouchOnTheLeadingEdge) {
    ViewHarness harness;
    ASSERT_TRUE(harness.showSource(R"(
        import QtQuick
        import Quorvelle.Ui
        Item {
            ProCard {
                objectName: "card"
                x: 20; y: 20; width: 300
                ProSectionTitle { objectName: "title"; text: "LEARN" }
                Rectangle { objectName: "first"; width: 120; height: 20; color: "#c04040" }
                Rectangle { objectName: "second"; width: 60; height: 20; color: "#4040c0" }
            }
        })",
                                   QSize(340, 160)))
        << harness.error().toStdString();
    QQuickItem* card = harness.find(QStringLiteral("card"));
    QQuickItem* title = harness.find(QStringLiteral("title"));
    QQuickItem* first = harness.find(QStringLiteral("first"));
    QQuickItem* second = harness.find(QStringLiteral("second"));
    ASSERT_TRUE(card && title && first && second);

    const QPointF titleAt = title->mapToItem(card, QPointF(0, 0));
    const QPointF firstAt = first->mapToItem(card, QPointF(0, 0));
    const QPointF secondAt = second->mapToItem(card, QPointF(0, 0));
    EXPECT_EQ(titleAt, QPointF(11, 11));
    EXPECT_EQ(firstAt.x(), 11);
    EXPECT_EQ(secondAt.x(), 11);
    EXPECT_EQ(firstAt.y(), titleAt.y() + title->height());
    EXPECT_EQ(secondAt.y(), firstAt.y() + first->height());
    EXPECT_EQ(card->height(), 22 + title->height() + 40);
    // The title's 10 points of padding below its text.
    EXPECT_GE(title->height(), 10 + 12);

    const QImage image = harness.grab();
    harness.grabTo(QStringLiteral("ProCard-children"));
    // Where the two rectangles meet there is no panel-coloured gap.
    const qreal seam = 20 + secondAt.y();
    EXPECT_LE(test::distance(pixelAt(image, {40, seam - 1}), QColor(0xc0, 0x40, 0x40)), 6);
    EXPECT_LE(test::distance(pixelAt(image, {40, seam}), QColor(0x40, 0x40, 0xc0)), 6);
}

}  // namespace
}  // namespace qv::ui
