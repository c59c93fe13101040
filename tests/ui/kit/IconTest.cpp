// The kit's icons: every symbol draws, in its tint, with its cut-outs open; the item warns on an
// unknown name.

#include <gtest/gtest.h>

#include <QDir>
#include <QQuickItem>
#include <QQuickTextureFactory>

#include <memory>

#include "app/ui/harness/ViewHarness.h"
#include "app/ui/kit/IconArt.h"
#include "app/ui/kit/IconImageProvider.h"
#include "app/ui/kit/ProTheme.h"

namespace qv::ui {
namespace {

// The tests render icons and judge them by their pixels: alpha tells drawn from open areas, and
// the colour of opaque pixels tells whether the tint was applied. IconArt is tested first, turning
// a name into a path and an image, then the SymbolIcon item in a harness window, and last the
// provider that QML addresses by URL. The provider packs side, tint and name into an address and
// has to read the same parts back when an image or texture is requested. A name that is no symbol
// must give an empty result or a reported error, not a blank picture.
TEST(IconArtTest, EverySymbolRendersOpaquePixelsOnlyInItsTint) {
    const QColor tint = ProTheme::orange();
    // Every drawing of the icon folder is a symbol, except the application icon.
    QStringList drawings = QDir(QStringLiteral(":/Quorvelle/Ui/icons")).entryList(QDir::Files);
    drawings.removeAll(QStringLiteral("quorvelle-pro.svg"));
    // Dropping the four characters of ".svg" leaves the symbol name.
    for (QString& file : drawings) file.chop(4);
    QStringList names = IconArt::symbolNames();
    names.sort();
    drawings.sort();
    // Both lists are sorted, so only their content counts. A drawing that is not listed as a
    // symbol fails here just as a symbol without a drawing does.
    ASSERT_EQ(names, drawings);
    for (const QString& name : IconArt::symbolNames()) {
        SCOPED_TRACE(name.toStdString());
        const QImage image = IconArt::render(name, QSize(48, 48), tint)
                                 .convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull());
        int solid = 0, off = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Edge pixels are partly transparent from antialiasing and their colour can be off
                // by rounding, so only nearly opaque ones are held to the exact tint.
                if (pixel.alpha() < 250)
                    continue;
                ++solid;
                if (pixel.rgb() != tint.rgb())
                    ++off;
            }
        }
        // The integer division gives 115 of the 2304 pixels, so at least 116 must be solid. An
        // empty drawing would otherwise pass the colour check with no pixel to compare.
        EXPECT_GT(solid, 48 * 48 / 20) << "too little is drawn";
        EXPECT_EQ(off, 0);
    }
}

TEST(IconArtTest, FilledSymbolsHaveTheirMarksCutOut) {
    struct Case {
        const char* name;
        QPointF open;   // a point of the mark, in the 24-unit drawing
        QPointF solid;  // a point of the filled shape around it
    };
    const Case cases[] = {
        {"checkmark.circle.fill", {10.6, 15.8}, {5, 12}},
        {"xmark.circle.fill", {12, 12}, {5, 12}},
        {"exclamationmark.triangle.fill", {12, 10}, {6, 18}},
        {"questionmark.circle.fill", {12, 17.1}, {5, 12}},
        {"gearshape.fill", {12, 12}, {12, 6.5}},
        {"rectangle.on.rectangle.slash", {10.8, 8.5}, {2.5, 14}},
        {"arrow.clockwise.circle.fill", {7, 12}, {12, 20}},
        {"checkmark.square.fill", {10.6, 15.6}, {5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = IconArt::render(QString::fromLatin1(c.name), QSize(96, 96), Qt::white)
                                 .convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull());
        // A 96 pixel image of a 24-unit drawing has 4 pixels to the unit: the checkmark's open
        // point {10.6, 15.8} becomes 42.4, 63.2 and is read at pixel (42, 63). The limits of 40
        // and 215 leave room for antialiasing near an edge.
        EXPECT_LT(image.pixelColor((c.open * 4).toPoint()).alpha(), 40);
        EXPECT_GT(image.pixelColor((c.solid * 4).toPoint()).alpha(), 215);
    }
}

TEST(IconArtTest, UnknownOrPathLikeNamesDrawNothing) {
    EXPECT_TRUE(IconArt::render(QStringLiteral("no.such.symbol"), QSize(16, 16), Qt::red).isNull());
    // A name that climbs out of the icon folder is refused with an empty path, even though it is
    // shaped like a relative file path.
    EXPECT_TRUE(IconArt::path(QStringLiteral("../qml/ProCard")).isEmpty());
    EXPECT_TRUE(IconArt::path(QString()).isEmpty());
}

TEST(IconArtTest, AppIconKeepsItsColours) {
    // The invalid QColor stands for "no tint", so the drawing is rendered in its own colours.
    const QImage image = IconArt::render(IconArt::appIconName(), QSize(128, 128), QColor())
                             .convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(image.isNull());
    // Every second pixel is sampled both ways, 4096 in all, and only fully opaque ones count, so
    // soft edges do not add shades. A drawing flooded with one tint would leave a single colour;
    // at least five are required.
    QSet<QRgb> colours;
    for (int y = 0; y < 128; y += 2)
        for (int x = 0; x < 128; x += 2)
            if (image.pixelColor(x, y).alpha() == 255)
                colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 4);
    EXPECT_FALSE(IconArt::appIcon().isNull());
}

TEST(SymbolIconView, DrawsItsTintAndWarnsOnAnUnknownName) {
    ViewHarness harness;
    ASSERT_TRUE(harness.showSource(R"(
        import QtQuick
        import Quorvelle.Ui
        Item {
            SymbolIcon { objectName: "icon"; x: 10; y: 10; width: 26; height: 26
                         name: "xmark.circle.fill"; tint: ProTheme.playheadRed }
        })",
                                   QSize(60, 60)))
        << harness.error().toStdString();
    // The icon is 26 wide at (10, 10), so this point lies 5 and 13 inside it, about (4.6, 12) in
    // the 24-unit drawing. That is the filled disc left of the cross, near the solid point used
    // for the same symbol in the cut-out test.
    EXPECT_EQ(pixelAt(harness.grab(), {15, 23}).rgb(), ProTheme::playheadRed().rgb());

    ViewHarness unknown;
    // The item's warning makes the load fail in the harness, and the message has to carry the name
    // so the wrong icon can be found.
    EXPECT_FALSE(unknown.showSource(R"(
        import QtQuick
        import Quorvelle.Ui
        Item { SymbolIcon { name: "no.such.symbol" } })",
                                    QSize(60, 60)));
    EXPECT_TRUE(unknown.error().contains(QStringLiteral("no.such.symbol")))
        << unknown.error().toStdString();
}

TEST(IconImageProviderTest, ServesAnIconInTheTintAndSizeOfItsAddress) {
    IconImageProvider provider;
    const QString url = IconImageProvider::url(QStringLiteral("wand.and.stars"), 13,
                                               ProTheme::accentText());
    // name() gives the colour as "#rrggbb"; the "#" is dropped, as it would begin a fragment in a
    // URL.
    EXPECT_EQ(url, QStringLiteral("image://icon/13/%1/wand.and.stars")
                       .arg(ProTheme::accentText().name().mid(1)));
    QSize size;
    // The QML engine hands a provider only the part after its own name, so the prefix is cut off
    // here as well.
    const QImage image = provider.requestImage(url.mid(QStringLiteral("image://icon/").size()),
                                               &size, QSize());
    ASSERT_FALSE(image.isNull());
    // The image measures 13 in logical pixels, while the size handed back counts its device
    // pixels: at a ratio of 2 that would be 26.
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(13, 13));
    EXPECT_EQ(size, image.size());
    bool tinted = false;
    // One opaque pixel in the exact tint is enough, since edge pixels are blended.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            tinted |= image.pixelColor(x, y).alpha() == 255 &&
                      image.pixelColor(x, y).rgb() == ProTheme::accentText().rgb();
    EXPECT_TRUE(tinted);

    // The application icon keeps its colours; a translucent tint keeps its alpha in the address.
    EXPECT_EQ(IconImageProvider::url(QStringLiteral("quorvelle-pro"), 20, QColor()),
              QStringLiteral("image://icon/20/none/quorvelle-pro"));
    // With alpha below 255 the address takes eight digits, alpha first: 128 is hex 80, so this red
    // becomes 80ff0000.
    EXPECT_EQ(IconImageProvider::url(QStringLiteral("tv"), 20, QColor(255, 0, 0, 128)),
              QStringLiteral("image://icon/20/80ff0000/tv"));
    EXPECT_FALSE(provider.requestImage(QStringLiteral("20/none/quorvelle-pro"), &size, {}).isNull());

    // Each address breaks one part: an unknown symbol, a side of zero, a side that is no number, a
    // colour that is not hex, a missing name, a name with a path in it, and nothing at all.
    for (const char* bad : {"13/7099ff/no.such.symbol", "0/7099ff/tv", "x/7099ff/tv",
                            "13/zzzzzz/tv", "13/7099ff", "13/7099ff/../icons/tv", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(provider.requestImage(QString::fromUtf8(bad), &size, {}).isNull());
        // Both entry points must refuse alike, the texture one with a null pointer and not a
        // factory around an empty image.
        EXPECT_EQ(provider.requestTexture(QString::fromUtf8(bad), &size, {}), nullptr);
    }
}

// QML takes the icons as textures: their size is the side in logical pixels (what a styled text
// draws them in), their image the same pixels as requestImage's, at the screens' ratio.
TEST(IconImageProviderTest, ServesTexturesOfTheLogicalSideHoldingTheDevicePixels) {
    IconImageProvider provider;
    // This type makes the QML engine call requestTexture and not requestImage.
    EXPECT_EQ(provider.imageType(), QQuickImageProvider::Texture);
    for (const int side : {13, 24}) {
        SCOPED_TRACE(side);
        const QString id = QStringLiteral("%1/ff0000/gearshape").arg(side);
        QSize size;
        // The caller owns the returned factory, so the test holds it in a unique_ptr.
        const std::unique_ptr<QQuickTextureFactory> texture(
            provider.requestTexture(id, &size, QSize()));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->textureSize(), QSize(side, side));
        EXPECT_EQ(size, QSize(side, side));
        // The size pointer may be null when the caller does not need the size.
        const QImage pixels = provider.requestImage(id, nullptr, QSize());
        EXPECT_EQ(texture->image(), pixels);
        EXPECT_EQ(texture->image().deviceIndependentSize(), QSizeF(side, side));
    }
}

}  // namespace
}  // namespace qv::ui
