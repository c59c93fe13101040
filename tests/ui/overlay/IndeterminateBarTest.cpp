// The sweeping bar's picture at fixed phases: invisible at both ends of the sweep, clipped to
// the bar's capsule in between.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/ui/overlay/IndeterminateBarShape.h"
#include "app/ui/overlay/OverlayTheme.h"
#include "tests/ui/UiTestHelpers.h"

namespace qv::ui {
namespace {

QImage paint(qreal phase, int width = 620, int height = 5) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(OverlayTheme::bg());
    QPainter painter(&image);
    IndeterminateBarShape::draw(painter, QSizeF(width, height), phase);
    return image;
}

TEST(IndeterminateBarShape, HighlightIsOutOfSightAtBothEndsOfTheSweep) {
    const QColor track = paint(0.5).pixelColor(50, 2);  // left of a highlight at 310..508
    ASSERT_GT(test::distance(track, OverlayTheme::bg()), 6);  // the track shows over the background
    for (qreal phase : {-0.35, 1.0}) {
        const QImage image = paint(phase);
        for (int x = 3; x < 617; ++x)
            ASSERT_LE(test::distance(image.pixelColor(x, 2), track), 2)
                << "phase " << phase << " x " << x;
    }
}

TEST(IndeterminateBarShape, HighlightIsAThirdOfTheWidthAtItsPhase) {
    const QImage image = paint(0.25);
    image.save(QStringLiteral(QV_TEST_OUTPUT_DIR "/overlay-indeterminate-0.25.png"));
    // From 155 to 353.4 in accent; the track on both sides.
    EXPECT_LE(test::distance(image.pixelColor(254, 2), OverlayTheme::accent()), 3);
    EXPECT_LE(test::distance(image.pixelColor(160, 2), OverlayTheme::accent()), 3);
    EXPECT_LE(test::distance(image.pixelColor(348, 2), OverlayTheme::accent()), 3);
    EXPECT_GT(test::distance(image.pixelColor(150, 2), OverlayTheme::accent()), 100);
    EXPECT_GT(test::distance(image.pixelColor(360, 2), OverlayTheme::accent()), 100);
}

TEST(IndeterminateBarShape, HighlightPartlyOutsideIsCutByTheBarsRoundedEnd) {
    // Half out of the leading edge: the highlight's own rounded end would sit outside, so the
    // bar's rounded end bounds it: the corner pixel stays mostly background, where an unclipped
    // highlight would fill it.
    const QImage image = paint(-0.1);
    EXPECT_LE(test::distance(image.pixelColor(20, 0), OverlayTheme::accent()), 3);
    EXPECT_GT(test::distance(image.pixelColor(0, 0), OverlayTheme::accent()), 200);
}

}  // namespace
}  // namespace qv::ui
