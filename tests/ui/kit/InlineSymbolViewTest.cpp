// Inline symbols of styled texts on the display: each is drawn in the square of its side in
// logical pixels, whatever the screen's scale. ctest runs this file
// once more at QT_SCALE_FACTOR=2 (tests/CMakeLists.txt), where a picture of device pixels drawn
// by its count of pixels would cover twice its side over the text.
// Pictures go to build/test-output/inline-symbol-<side>.png.

#include <gtest/gtest.h>

#include <QQuickWindow>

#include "app/ui/harness/ViewHarness.h"
#include "app/ui/kit/StyledText.h"

namespace qv::ui {
namespace {

// The box of the pixels that are clearly red, in logical pixels of the view.
QRectF redBox(const QImage& image) {
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.red() < 160 || pixel.green() > 110 || pixel.blue() > 110) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return {};
    const qreal ratio = image.devicePixelRatio();
    return QRectF(left / ratio, top / ratio, (right - left + 1) / ratio,
                  (bottom - top + 1) / ratio);
}

TEST(InlineSymbolViewTest, DrawnInTheSquareOfItsSideInLogicalPixels) {
    struct Case {
        const char* symbol;
        int side;
    };
    const Case cases[] = {
        {"gearshape.fill", 13}, {"gearshape.fill", 24}, {"checkmark.square.fill", 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.symbol << " " << c.side);
        // White words on white: only the symbol shows.
        const QString styled =
            StyledText::build({StyledRun::words(QStringLiteral("Open "), Qt::white),
                               StyledRun::symbol(QString::fromLatin1(c.symbol), QColor(255, 0, 0)),
                               StyledRun::words(QStringLiteral(" Settings"), Qt::white)},
                              Qt::white, c.side);
        ViewHarness harness;
        ASSERT_TRUE(harness.showSource(R"(
            import QtQuick
            Rectangle {
                required property string styled
                color: "white"
                Text {
                    objectName: "styled"
                    x: 20; y: 20
                    textFormat: Text.StyledText
                    color: "white"
                    font.pixelSize: 24
                    text: parent.styled
                }
            })",
                                       QSize(240, 100), {{QStringLiteral("styled"), styled}}))
            << harness.error().toStdString();
        QImage picture;
        QRectF box;
        ASSERT_TRUE(harness.waitFor(
            [&] {
                picture = harness.grab();
                box = redBox(picture);
                return !box.isEmpty();
            },
            5000))
            << "the symbol is not drawn";
        harness.grabTo(QStringLiteral("inline-symbol-%1").arg(c.side));
        EXPECT_EQ(picture.devicePixelRatio(), harness.window()->devicePixelRatio());
        // The symbol fills most of its square and nothing beyond it (a pixel of rounding).
        EXPECT_LE(box.width(), c.side + 1.0);
        EXPECT_LE(box.height(), c.side + 1.0);
        EXPECT_GE(box.width(), c.side * 0.6);
        EXPECT_GE(box.height(), c.side * 0.6);
    }
}

}  // namespace
}  // namespace qv::ui
