// The hover cursors: which region lies under a point (handles before bodies, 14 pixels
// inclusive), and the four cursor pictures, checked by sampling their lines and written to
// build/test-output for a person to look at.

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "app/ui/harness/ViewHarness.h"
#include "app/ui/kit/HoverRegions.h"
#include "app/ui/placement/HandleCursor.h"

namespace qv::ui {
namespace {

using Kind = HoverRegions::Kind;

// Band 1 across (0, 360)-(1600, 540) with its handle at (800, 360), band 2 across
// (0, 500)-(1600, 600) with its handle at (800, 500), the box (700, 54)-(900, 126).
HoverRegions sampleRegions() {
    HoverRegions regions;
    regions.bandRects = {QRectF(0, 360, 1600, 180), QRectF(0, 500, 1600, 100)};
    regions.resizePoints = {QPointF(800, 360), QPointF(800, 500)};
    regions.tcRect = QRectF(700, 54, 200, 72);
    regions.tcCorner = QPointF(900, 126);
    return regions;
}

TEST(HoverRegionsTest, KindAtAPoint) {
    struct Case {
        const char* name;
        QPointF at;
        std::optional<Kind> expected;
    };
    const Case cases[] = {
        {"band body", {100, 450}, Kind::BandBody},
        {"overlap of the bands", {100, 520}, Kind::BandBody},
        {"band handle exactly 14 away", {800, 346}, Kind::BandHandle},
        {"14.01 away from the handle", {800, 345.99}, std::nullopt},
        {"band handle inside band 1 (band 2's)", {805, 505}, Kind::BandHandle},
        {"box", {710, 60}, Kind::TcBox},
        {"box corner inside the box", {895, 120}, Kind::TcHandle},
        {"box corner outside the box, 14 away", {900, 140}, Kind::TcHandle},
        {"box's right edge is outside it", {900 + 14.01, 100}, std::nullopt},
        {"nothing", {100, 100}, std::nullopt},
        {"band's bottom edge is outside it", {100, 600}, std::nullopt},
    };
    const HoverRegions regions = sampleRegions();
    for (const Case& c : cases) {
        EXPECT_EQ(regions.kind(c.at), c.expected) << c.name;
    }
}

TEST(HoverRegionsTest, HandlesComeBeforeBodies) {
    HoverRegions regions = sampleRegions();
    // The box's corner over a band: the diagonal cursor.
    regions.tcRect = QRectF(700, 400, 200, 72);
    regions.tcCorner = QPointF(900, 472);
    EXPECT_EQ(regions.kind({905, 470}), Kind::TcHandle);
    // A band's handle inside the box: the box comes first.
    regions.tcRect = QRectF(700, 300, 200, 120);
    regions.tcCorner = QPointF(900, 420);
    EXPECT_EQ(regions.kind({800, 362}), Kind::TcBox);
    // Nothing shown: the arrow everywhere.
    const HoverRegions empty;
    for (QPointF at : {QPointF(0, 0), QPointF(800, 360), QPointF(900, 126)})
        EXPECT_EQ(empty.kind(at), std::nullopt);
}

// Colour of the pixel under a point given in points, y downward.
QColor sample(const QImage& image, QPointF atPoints) {
    const double scale = image.width() / double(HandleCursor::kSidePoints);
    return image.pixelColor(int(atPoints.x() * scale), int(atPoints.y() * scale));
}

bool isBlack(const QColor& c) {
    return c.alpha() > 200 && c.red() < 60 && c.green() < 60 && c.blue() < 60;
}
bool isWhite(const QColor& c) {
    return c.alpha() > 200 && c.red() > 200 && c.green() > 200 && c.blue() > 200;
}

TEST(HandleCursorTest, PicturesDrawTheirShapesWithYFlipped) {
    struct Case {
        const char* name;
        HandleCursor::Kind kind;
        std::vector<QPointF> black;  // on the lines (points, y downward)
        std::vector<QPointF> white;  // on the halo beside a line
        std::vector<QPointF> clear;  // off every line
    };
    const Case cases[] = {
        {"move",
         HandleCursor::Kind::VerticalMove,
         {{15, 15}, {15, 12.5}, {15, 17.5}, {15, 3.6}, {15, 26.4}},
         {{16.1, 15}},
         {{12, 3.2}, {3, 15}, {27, 15}}},
        {"resize",
         HandleCursor::Kind::VerticalResize,
         {{15, 15}, {12, 3.2}, {18, 26.8}, {11, 6}},
         {{16.1, 15}},
         {{3, 15}, {15, 6}}},
        // The shaft runs from the top-left to the bottom-right of the picture.
        {"resizeDiagonal",
         HandleCursor::Kind::DiagonalResize,
         {{15, 15}, {13.5, 13.5}, {16.5, 16.5}, {7, 7}, {23, 23}},
         {{15.7, 14.3}},
         {{12.5, 17.5}, {17.5, 12.5}, {7, 23}, {23, 7}}},
        {"moveFree",
         HandleCursor::Kind::FreeMove,
         {{15, 15}, {13, 15}, {17, 15}, {15, 13}, {15, 17}, {3.6, 15}, {26.4, 15}, {15, 3.6}},
         {{16.1, 13}},
         {{5, 5}, {25, 25}}},
    };
    QDir().mkpath(ViewHarness::outputDir());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = HandleCursor::draw(c.kind, 60).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.width(), 60);
        EXPECT_DOUBLE_EQ(image.devicePixelRatio(), 2.0);
        for (QPointF p : c.black)
            EXPECT_TRUE(isBlack(sample(image, p))) << p.x() << "," << p.y();
        for (QPointF p : c.white)
            EXPECT_TRUE(isWhite(sample(image, p))) << p.x() << "," << p.y();
        for (QPointF p : c.clear)
            EXPECT_EQ(sample(image, p).alpha(), 0) << p.x() << "," << p.y();

        // Enlarged on mid grey, so the halo shows.
        QImage picture(240, 240, QImage::Format_ARGB32);
        picture.fill(QColor(128, 128, 128));
        QPainter painter(&picture);
        QImage plain = image;
        plain.setDevicePixelRatio(1);
        painter.drawImage(QRect(0, 0, 240, 240), plain);
        painter.end();
        EXPECT_TRUE(picture.save(
            QStringLiteral("%1/HandleCursor-%2.png").arg(ViewHarness::outputDir(), c.name)));
    }
}

TEST(HandleCursorTest, SideFollowsTheScreenAndIs60WithoutOne) {
    EXPECT_EQ(HandleCursor::side(nullptr), 60);
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(HandleCursor::side(screen), int(30 * screen->devicePixelRatio()));
    EXPECT_TRUE(HandleCursor::draw(HandleCursor::Kind::VerticalMove, 0).isNull());

    // The process's cursors: made once, at the primary screen's ratio, hot spot at the centre.
    const QCursor& cursor = HandleCursor::resizeDiagonal();
    EXPECT_EQ(&cursor, &HandleCursor::resizeDiagonal());
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
    EXPECT_EQ(cursor.pixmap().width(), HandleCursor::side(screen));
    EXPECT_EQ(cursor.hotSpot(), QPoint(15, 15));
}

}  // namespace
}  // namespace qv::ui
