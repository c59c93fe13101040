// The theme and the process-wide metrics, without a scene graph.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/ui/kit/AuxWindowMetrics.h"
#include "app/ui/kit/ProTheme.h"

namespace qv::ui {
namespace {

// Checks the fonts, colours and shared window height that the kit's views draw on, by calling them
// directly with no window or QML. Fonts are built for a DPI passed in by the caller, so the
// expected sizes do not depend on the screen. The metrics object is watched through its change
// signal as its height is written.
TEST(ProThemeTest, FontPointSizeMakesOnePointOneLogicalPixelAtAnyDpi) {
    struct Case {
        qreal pt;
        qreal dpi;
        bool mono;
        qreal expectedPointSize;
        const char* family;
    };
    // The expected size is pt * 72 / dpi: 12.5 * 72 / 96 = 9.375, and twice the DPI halves it to
    // 4.6875.
    const Case cases[] = {
        {12.5, 96, false, 9.375, "Inter"},
        {13, 96, false, 9.75, "Inter"},
        {11.5, 96, true, 8.625, "JetBrains Mono"},
        {12.5, 192, false, 4.6875, "Inter"},
        {16, 192, true, 6.0, "JetBrains Mono"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pt << " pt at " << c.dpi << " dpi");
        const QFont font = ProTheme::fontFor(c.pt, QFont::Medium, c.mono, 0, c.dpi);
        EXPECT_DOUBLE_EQ(font.pointSizeF(), c.expectedPointSize);
        // Qt turns it back into pixels with the same DPI: exactly the points asked for.
        EXPECT_DOUBLE_EQ(font.pointSizeF() * c.dpi / 72.0, c.pt);
        // QFont::family gives the name asked for, not the font matched, so this holds even where
        // the family is not installed.
        EXPECT_EQ(font.family(), QString::fromLatin1(c.family));
        EXPECT_EQ(font.weight(), QFont::Medium);
    }
}

TEST(ProThemeTest, TrackingIsAbsoluteSpaceInPoints) {
    const QFont plain = ProTheme::fontFor(12.5, QFont::Normal, false, 0, 96);
    const QFont tracked = ProTheme::fontFor(12.5, QFont::Normal, false, 0.8, 96);
    EXPECT_EQ(plain.letterSpacing(), 0);
    EXPECT_EQ(tracked.letterSpacingType(), QFont::AbsoluteSpacing);
    // 0.8 * 64 is 51.2, kept as 51, which reads back as 0.796875.
    EXPECT_NEAR(tracked.letterSpacing(), 0.8, 1.0 / 64);  // kept in 1/64 pixel
}

TEST(ProThemeTest, PaletteIsOpaqueExceptTheBorder) {
    const QColor opaque[] = {ProTheme::bg(),          ProTheme::chrome(),     ProTheme::panel(),
                             ProTheme::textPrimary(), ProTheme::textSecondary(),
                             ProTheme::accent(),      ProTheme::accentText(), ProTheme::green(),
                             ProTheme::orange(),      ProTheme::playheadRed(), ProTheme::selection(),
                             ProTheme::selectedText()};
    for (const QColor& color : opaque) {
        EXPECT_EQ(color.alpha(), 255) << color.name().toStdString();
        EXPECT_EQ(color.spec(), QColor::Rgb);
    }
    // rgb() leaves the alpha out, so the translucent border can equal plain white here; its alpha
    // is checked next.
    EXPECT_EQ(ProTheme::border().rgb(), QColor(Qt::white).rgb());
    // The tolerance is about half an 8-bit step: 0.08 rounds to 20/255, about 0.0784, and still
    // passes.
    EXPECT_NEAR(ProTheme::border().alphaF(), 0.08, 0.002);
    EXPECT_NEAR(ProTheme::panel().greenF(), 0.11, 0.002);
    EXPECT_NEAR(ProTheme::accent().blueF(), 0.882, 0.002);
}

TEST(AuxWindowMetricsTest, ReadsTheInitialHeightThenNotifiesEveryWrite) {
    AuxWindowMetrics metrics{nullptr};
    EXPECT_EQ(metrics.height(), 655);
    // Attached after the first read, so it counts the writes alone.
    QSignalSpy spy(&metrics, &AuxWindowMetrics::heightChanged);
    metrics.setHeight(700);
    metrics.setHeight(700);  // a published property notifies an unchanged value too
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toReal(), 700);
    EXPECT_EQ(metrics.height(), 700);
}

}  // namespace
}  // namespace qv::ui
