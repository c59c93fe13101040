// The view harness refuses what would make a picture or a view test lie.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include "app/ui/harness/ViewHarness.h"
#include "app/ui/kit/UiEngine.h"

namespace qv::ui {
namespace {

// Checks the harness that the view tests rely on: bad QML must make showSource() fail with a
// useful error, and good QML must come out as findable items and correct pixels. The failing cases
// each use a new harness, so no warning carries over from one to the next. The last test checks
// that the theme's fonts are installed.
TEST(ViewHarnessTest, FailsOnAnyQmlWarning) {
    struct Case {
        const char* name;
        const char* source;
        const char* expected;  // part of the reported error
    };
    const Case cases[] = {
        {"type error in a binding",
         "import QtQuick\nItem { width: undefinedThing.width }", "undefinedThing"},
        {"console warning",
         "import QtQuick\nItem { Component.onCompleted: console.warn('careful') }", "careful"},
        {"unknown type", "import QtQuick\nItem { NoSuchItem {} }", "NoSuchItem"},
        {"not an item", "import QtQuick\nQtObject {}", "not an Item"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewHarness harness;
        EXPECT_FALSE(harness.showSource(c.source, QSize(100, 100)));
        EXPECT_TRUE(harness.error().contains(QString::fromLatin1(c.expected)))
            << harness.error().toStdString();
    }
}

TEST(ViewHarnessTest, ShowsWithOpenGlFindsItemsAndWritesThePicture) {
    ViewHarness harness;
    ASSERT_TRUE(harness.showSource(R"(
        import QtQuick
        Rectangle { objectName: "root"; color: "#204080"
            Rectangle { objectName: "inner"; x: 10; y: 10; width: 20; height: 20; color: "white" }
        })",
                                   QSize(120, 80)))
        << harness.error().toStdString();
    // The pixel checks below are meant for the real OpenGL renderer, so a fallback to another
    // backend fails here.
    EXPECT_EQ(harness.window()->rendererInterface()->graphicsApi(),
              QSGRendererInterface::OpenGL);
    EXPECT_EQ(harness.find(QStringLiteral("root")), harness.root());
    ASSERT_NE(harness.find(QStringLiteral("inner")), nullptr);
    // A name that isn't there gives null, which lets callers poll for items that appear later.
    EXPECT_EQ(harness.find(QStringLiteral("missing")), nullptr);
    // The source gives the root no size, so 120 shows that the harness fits it to the window.
    EXPECT_EQ(harness.root()->width(), 120);

    const QImage image = harness.grab();
    // Point (5, 5) lies outside the inner square, which spans 10 to 30 both ways, and (15, 15)
    // lies inside it.
    EXPECT_EQ(pixelAt(image, {5, 5}), QColor(0x20, 0x40, 0x80));
    EXPECT_EQ(pixelAt(image, {15, 15}), QColor(Qt::white));
    const QString path = harness.grabTo(QStringLiteral("harness-plain"));
    ASSERT_FALSE(path.isEmpty());
    // Reading the file back proves that it is a valid image with one pixel per unit of the
    // requested size.
    EXPECT_EQ(QImage(path).size(), QSize(120, 80));
}

TEST(ViewHarnessTest, ThemeFontsAreInstalled) {
    // The missing names are joined into the failure message, so it tells which fonts to install.
    EXPECT_TRUE(UiEngine::missingFonts().isEmpty())
        << UiEngine::missingFonts().join(QStringLiteral(", ")).toStdString();
}

}  // namespace
}  // namespace qv::ui
