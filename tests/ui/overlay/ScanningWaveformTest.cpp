// The scanning waveform's picture: bar geometry and colours from the time and the size, and the
// painted pixels at fixed times.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <chrono>
#include <cmath>

#include "app/ui/overlay/OverlayTheme.h"
#include "app/ui/overlay/ScanningWaveform.h"
#include "app/ui/overlay/ScanningWaveformFrame.h"

namespace qv::ui {
namespace {

using Frame = ScanningWaveformFrame;

// A time at which 4 × t is the whole number 28 × 10,000,000 + k (r = 0): pattern offset k.
double quarterTick(int k) { return 70'000'000.0 + k / 4.0; }

double barHeight(const Frame& frame, size_t i) { return frame.bars.at(i).rect.height; }

TEST(ScanningWaveformFrame, OverlaySizeHas17BarsAndThePlayheadInTheMiddle) {
    const Frame frame = Frame::at(quarterTick(0), 132, 46);
    ASSERT_EQ(frame.bars.size(), 17u);
    EXPECT_DOUBLE_EQ(frame.bars.front().rect.x + 2, 3.75);
    EXPECT_DOUBLE_EQ(frame.bars.back().rect.x + 2, 123.75);
    for (const Frame::Bar& bar : frame.bars) {
        EXPECT_DOUBLE_EQ(bar.rect.width, 4);
        EXPECT_DOUBLE_EQ(bar.rect.y + bar.rect.height / 2, 23);  // centred on the middle line
    }
    EXPECT_DOUBLE_EQ(frame.playhead.x, 65);
    EXPECT_DOUBLE_EQ(frame.playhead.width, 2);
    EXPECT_DOUBLE_EQ(frame.playhead.height, 46);
    EXPECT_DOUBLE_EQ(frame.marker[0].x, 62);
    EXPECT_DOUBLE_EQ(frame.marker[1].x, 70);
    EXPECT_DOUBLE_EQ(frame.marker[2].x, 66);
    EXPECT_DOUBLE_EQ(frame.marker[2].y, 6);
}

TEST(ScanningWaveformFrame, OnQuarterSecondsBarsShowThePatternAndHalfWayTheirMeans) {
    const double H = 46;
    for (int k : {0, 5, 11, 27}) {
        const Frame onTick = Frame::at(quarterTick(k), 132, H);
        const Frame halfWay = Frame::at(quarterTick(k) + 0.125, 132, H);
        for (size_t i = 0; i < onTick.bars.size(); ++i) {
            const double a = Frame::kPattern[(i + k) % 28];
            const double b = Frame::kPattern[(i + k + 1) % 28];
            EXPECT_NEAR(barHeight(onTick, i), std::max(H * a, 4.0), 1e-6)
                << "k " << k << " bar " << i;
            EXPECT_NEAR(barHeight(halfWay, i), std::max(H * (a + b) / 2, 4.0), 1e-5)
                << "k " << k << " bar " << i;
        }
    }
}

TEST(ScanningWaveformFrame, PatternIndexWrapsAfterItsLastBar) {
    // k = 27: bar 0 shows the pattern's last value (0.18), bar 1 its first (0.24); half-way bar 0
    // is the mean of those two.
    const Frame onTick = Frame::at(quarterTick(27), 132, 100);
    EXPECT_NEAR(barHeight(onTick, 0), 18, 1e-6);
    EXPECT_NEAR(barHeight(onTick, 1), 24, 1e-6);
    const Frame halfWay = Frame::at(quarterTick(27) + 0.125, 132, 100);
    EXPECT_NEAR(barHeight(halfWay, 0), 21, 1e-5);
    // A quarter of a second later the whole picture has moved one bar to the left.
    const Frame later = Frame::at(quarterTick(28), 132, 100);
    EXPECT_NEAR(barHeight(later, 0), 24, 1e-6);
}

TEST(ScanningWaveformFrame, BarsNeverLowerThanFourPoints) {
    // The lowest pattern value is 0.14: at H = 20 that is 2.8, floored to 4.
    const Frame low = Frame::at(quarterTick(9), 132, 20);
    EXPECT_DOUBLE_EQ(barHeight(low, 0), 4);
    for (double H : {4.0, 2.0, 0.0}) {
        for (const Frame::Bar& bar : Frame::at(quarterTick(3) + 0.07, 132, H).bars)
            EXPECT_DOUBLE_EQ(bar.rect.height, 4) << "H " << H;
    }
}

TEST(ScanningWaveformFrame, WhiteLeftOfTheMiddleAccentAtAndRightOfIt) {
    struct Case {
        double width;
        size_t bars;
        size_t firstAccent;
    };
    const Case cases[] = {
        {132, 17, 9},  // centres 63.75 | 71.25 around 66
        {22.5, 3, 1},  // bar 1's centre 11.25 is exactly the middle: accent
        {15, 2, 1},    // 3.75 | 11.25 around 7.5
        {7.5, 1, 0},   // one bar centred on the middle
        {7.4, 0, 0},   // no room for a bar
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        const Frame frame = Frame::at(quarterTick(1), c.width, 46);
        ASSERT_EQ(frame.bars.size(), c.bars) << "width " << c.width;
        for (size_t i = 0; i < frame.bars.size(); ++i) {
            EXPECT_EQ(frame.bars[i].tint,
                      i < c.firstAccent ? Frame::Tint::white : Frame::Tint::accent)
                << "width " << c.width << " bar " << i;
        }
        EXPECT_DOUBLE_EQ(frame.playhead.x, c.width / 2 - 1);
    }
}

TEST(ScanningWaveformFrame, TimeIsCountedFromTheFirstOf2001) {
    using namespace std::chrono;
    const system_clock::time_point referenceDate{seconds(978'307'200)};
    EXPECT_DOUBLE_EQ(Frame::secondsSinceReferenceDate(referenceDate), 0);
    EXPECT_DOUBLE_EQ(Frame::secondsSinceReferenceDate(referenceDate + milliseconds(1250)), 1.25);
    EXPECT_DOUBLE_EQ(Frame::secondsSinceReferenceDate(referenceDate - seconds(10)), -10);
}

// --- Painted pixels --------------------------------------------------------------------------

QImage paintScan(double t, int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    ScanningWaveform::draw(painter, Frame::at(t, width, height));
    return image;
}

bool near(QColor actual, QColor expected, int tolerance = 3) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance &&
           actual.alpha() == expected.alpha();
}

// Rows of column x that are covered (opaque), from the top.
int opaqueRows(const QImage& image, int x) {
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) rows += qAlpha(image.pixel(x, y)) == 255 ? 1 : 0;
    return rows;
}

TEST(ScanningWaveformPicture, BarsPlayheadAndMarkerInTheirColours) {
    const QImage image = paintScan(quarterTick(0), 132, 46);
    image.save(QStringLiteral(QV_TEST_OUTPUT_DIR "/overlay-waveform-t0.png"));
    // Bar centres left of the middle white, right of it accent, the playhead red.
    EXPECT_TRUE(near(image.pixelColor(3, 23), Qt::white));
    EXPECT_TRUE(near(image.pixelColor(63, 23), Qt::white));
    EXPECT_TRUE(near(image.pixelColor(71, 23), OverlayTheme::accent()));
    EXPECT_TRUE(near(image.pixelColor(123, 23), OverlayTheme::accent()));
    EXPECT_TRUE(near(image.pixelColor(65, 40), OverlayTheme::playheadRed()));
    EXPECT_TRUE(near(image.pixelColor(66, 40), OverlayTheme::playheadRed()));
    // The marker: 8 wide at the top edge, a point 6 below it.
    EXPECT_TRUE(near(image.pixelColor(64, 1), OverlayTheme::playheadRed()));
    EXPECT_TRUE(near(image.pixelColor(67, 1), OverlayTheme::playheadRed()));
    EXPECT_EQ(qAlpha(image.pixel(60, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(72, 3)), 0);
    // Between bars and away from the playhead nothing is drawn.
    EXPECT_EQ(qAlpha(image.pixel(7, 23)), 0);
    EXPECT_EQ(qAlpha(image.pixel(97, 23)), 0);
}

TEST(ScanningWaveformPicture, BarHeightsFollowThePatternInPixels) {
    // Bar i covers the pattern value times 100 rows (less the antialiased ends).
    const QImage image = paintScan(quarterTick(0), 132, 100);
    for (int i : {0, 5, 13, 16}) {
        const int x = static_cast<int>((i + 0.5) * 7.5);
        const int expected = static_cast<int>(std::lround(100 * Frame::kPattern[i]));
        EXPECT_NEAR(opaqueRows(image, x), expected, 2) << "bar " << i;
    }
    // Half a bar later (an eighth of a second) bar 0 is the mean of 0.24 and 0.42.
    const QImage later = paintScan(quarterTick(0) + 0.125, 132, 100);
    EXPECT_NEAR(opaqueRows(later, 3), 33, 2);
}

TEST(ScanningWaveformPicture, NarrowerThanOneBarDrawsOnlyThePlayheadAndMarker) {
    const QImage image = paintScan(quarterTick(0), 7, 46);
    for (int y = 0; y < 46; ++y) {
        for (int x = 0; x < 7; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 0) continue;
            EXPECT_GE(c.red(), 250) << x << "," << y;  // red at any coverage
            EXPECT_LT(c.blue(), 60) << x << "," << y;
        }
    }
    EXPECT_TRUE(near(image.pixelColor(3, 30), OverlayTheme::playheadRed()));
    EXPECT_EQ(qAlpha(image.pixel(0, 30)), 0);
}

}  // namespace
}  // namespace qv::ui
