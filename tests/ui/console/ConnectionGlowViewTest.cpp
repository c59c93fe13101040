// The connection flash's glows, shown on the display: drawn from a texture, they look the same as
// the blur drawn straight into the window (within one grey level), at every radius, opacity and
// colour of the pulse; and the blur runs only when the glow changes, not for every frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>
#include <QSGTextureProvider>

#include "app/ui/harness/ViewHarness.h"
#include "app/ui/kit/ProTheme.h"

namespace qv::ui {
namespace {

constexpr int kGlowPanelWidth = 600;
constexpr int kGlowPanelHeight = 380;

// Three panels side by side over the same gradient: the gradient alone, the flash's three glows
// blurred straight into the window, and the same three glows as the preview draws them.
constexpr const char* kGlowPanels = R"(
    import QtQuick
    import Qt5Compat.GraphicalEffects
    import Quorvelle.Ui
    Item {
        id: root
        required property real glowRadius
        required property real peak
        required property real flashOpacity
        required property color flashColor
        // The blur drawn straight into the window, for comparison (off: the cached glows alone).
        required property bool withReference
        readonly property string text: "Plug-in connected"

        component Panel: Rectangle {
            width: 600
            height: 380
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "#101418" }
                GradientStop { position: 1; color: "#8a7f90" }
            }
        }
        component Label: ProText {
            text: root.text
            pointSize: 22
            weight: Font.Bold
            color: root.flashColor
        }
        component BlurredGlow: Glow {
            required property Item label
            required property real scale
            required property real strength
            anchors.fill: label
            source: label
            transparentBorder: true
            samples: 1 + 2 * Math.ceil(scale * root.peak)
            radius: scale * root.glowRadius
            color: Qt.rgba(root.flashColor.r, root.flashColor.g, root.flashColor.b, strength)
        }

        Row {
            Panel { objectName: "plain" }
            Panel {
                Item {
                    anchors.fill: parent
                    opacity: root.flashOpacity
                    visible: root.withReference
                    Item {
                        objectName: "beforeText"
                        x: 170; y: 170
                        width: before.implicitWidth
                        height: before.implicitHeight
                        BlurredGlow { label: before; scale: 5; strength: 0.25 }
                        BlurredGlow { label: before; scale: 2.5; strength: 0.55 }
                        BlurredGlow { label: before; scale: 1; strength: 0.95 }
                        Label { id: before }
                    }
                }
            }
            Panel {
                Item {
                    anchors.fill: parent
                    opacity: root.flashOpacity
                    Item {
                        x: 170; y: 170
                        width: after.implicitWidth
                        height: after.implicitHeight
                        ConnectionGlow {
                            objectName: "outerGlow"
                            source: after
                            glowColor: root.flashColor
                            strength: 0.25
                            radius: 5 * root.glowRadius
                            maxRadius: 5 * root.peak
                        }
                        ConnectionGlow {
                            source: after
                            glowColor: root.flashColor
                            strength: 0.55
                            radius: 2.5 * root.glowRadius
                            maxRadius: 2.5 * root.peak
                        }
                        ConnectionGlow {
                            source: after
                            glowColor: root.flashColor
                            strength: 0.95
                            radius: root.glowRadius
                            maxRadius: root.peak
                        }
                        Label { id: after }
                    }
                }
            }
        }
    })";

struct GlowPanels {
    ViewHarness harness;

    enum class Reference { drawn, none };
    bool show(double radius, double opacity, const QColor& colour,
              Reference reference = Reference::drawn) {
        return harness.showSource(
            kGlowPanels, QSize(3 * kGlowPanelWidth, kGlowPanelHeight),
            {{QStringLiteral("glowRadius"), radius},
             {QStringLiteral("peak"), 32.0},
             {QStringLiteral("flashOpacity"), opacity},
             {QStringLiteral("flashColor"), colour},
             {QStringLiteral("withReference"), reference == Reference::drawn}});
    }
};

// A window's frames as its render thread makes them: each synchronises with the scene (while the
// main thread waits), then is drawn and swapped. A frame whose synchronisation began after a
// change made on the main thread shows the change; a frame already under way, or a swap told
// late through the event loop, does not.
class RenderedFrames {
public:
    explicit RenderedFrames(QQuickWindow* window) : window_(window) {
        QObject::connect(
            window, &QQuickWindow::afterSynchronizing, window, [this] { ++synced_; },
            Qt::DirectConnection);
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window, [this] { swapped_ = synced_.load(); },
            Qt::DirectConnection);
    }
    // Waits until a frame that began after now has been swapped.
    bool nextShown(ViewHarness& harness) {
        const int after = synced_.load();
        window_->update();
        return harness.waitFor([&] { return swapped_.load() > after; }, 10000);
    }

private:
    QQuickWindow* window_;
    std::atomic<int> synced_{0};
    std::atomic<int> swapped_{0};
};

int largestChannelDifference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

TEST(ConnectionGlowView, TheCachedGlowLooksLikeTheBlurDrawnEachFrame) {
    struct Case {
        const char* picture;
        double radius;
        double opacity;
        QColor colour;
    };
    const Case cases[] = {
        {"ConnectionGlow-peak", 32, 1, ProTheme::green()},
        {"ConnectionGlow-rising", 13.37, 0.63, ProTheme::green()},
        {"ConnectionGlow-small", 1.5, 0.95, ProTheme::green()},
        {"ConnectionGlow-fading", 20.5, 0.2, ProTheme::green()},
        {"ConnectionGlow-none", 0, 1, ProTheme::green()},
        {"ConnectionGlow-accent", 24, 0.8, ProTheme::accent()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        GlowPanels panels;
        ASSERT_TRUE(panels.show(c.radius, c.opacity, c.colour))
            << panels.harness.error().toStdString();
        panels.harness.wait(100);
        const QString file = panels.harness.grabTo(QString::fromLatin1(c.picture));
        ASSERT_FALSE(file.isEmpty());
        const QImage image = QImage(file).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(image.width(), 3 * kGlowPanelWidth);

        // The text's box in the panels; the glow is what differs from the plain panel outside it.
        const QQuickItem* text = panels.harness.find(QStringLiteral("beforeText"));
        ASSERT_NE(text, nullptr);
        const QRect textBox = text->mapRectToItem(panels.harness.find(QStringLiteral("plain")),
                                                  QRectF(0, 0, text->width(), text->height()))
                                  .toAlignedRect();
        int worstGrey = 0;
        int worstChannel = 0;
        int offByTwo = 0;
        int glowPixels = 0;
        for (int y = 0; y < kGlowPanelHeight; ++y) {
            for (int x = 0; x < kGlowPanelWidth; ++x) {
                const QRgb plain = image.pixel(x, y);
                const QRgb before = image.pixel(kGlowPanelWidth + x, y);
                const QRgb after = image.pixel(2 * kGlowPanelWidth + x, y);
                worstGrey = std::max(worstGrey, std::abs(qGray(before) - qGray(after)));
                const int channel = largestChannelDifference(before, after);
                worstChannel = std::max(worstChannel, channel);
                if (channel > 1) ++offByTwo;
                if (!textBox.contains(x, y) && largestChannelDifference(plain, before) > 2) ++glowPixels;
            }
        }
        // Within one grey level everywhere; a colour channel two levels off on a few pixels at
        // most (where the text's copies overlap the glow's rounding differs).
        EXPECT_LE(worstGrey, 1);
        EXPECT_LE(worstChannel, 2);
        EXPECT_LE(offByTwo, 10);
        // The comparison saw a glow beyond the text.
        if (c.radius > 0) {
            EXPECT_GT(glowPixels, 100);
        }
    }
}

// The blur is drawn into a texture the frames reuse: frames that change nothing of the glow do not
// draw it again, a new radius (the pulse's motion) does. Each check waits for a frame that began
// after the change (a frame under way, or a swap told late, would show the glow as it was), and
// the blur drawn straight into the window for comparison is left out: its Qt shader, made anew
// for each radius, took the software renderer tens of seconds beside other work.
TEST(ConnectionGlowView, TheBlurIsDrawnAgainOnlyWhenTheGlowChanges) {
    GlowPanels panels;
    ASSERT_TRUE(panels.show(32, 1, ProTheme::green(), GlowPanels::Reference::none))
        << panels.harness.error().toStdString();
    const QQuickItem* glow = panels.harness.find(QStringLiteral("outerGlow"));
    ASSERT_NE(glow, nullptr);
    const auto children = glow->childItems();
    const auto texture = std::find_if(children.begin(), children.end(),
                                      [](QQuickItem* child) { return child->isTextureProvider(); });
    ASSERT_NE(texture, children.end()) << "the glow is not drawn from a texture";
    QQuickItem* cache = *texture;

    // Each drawing of the blur into the texture (the provider lives on the render thread).
    QQuickWindow* window = panels.harness.window();
    RenderedFrames frames(window);
    std::atomic<int> drawn{0};
    std::atomic<bool> counting{false};
    QObject::connect(
        window, &QQuickWindow::beforeRendering, window,
        [&] {
            if (counting.exchange(true)) return;
            QSGTextureProvider* provider = cache->textureProvider();
            QObject::connect(provider, &QSGTextureProvider::textureChanged, provider,
                             [&drawn] { ++drawn; }, Qt::DirectConnection);
        },
        Qt::DirectConnection);
    ASSERT_TRUE(frames.nextShown(panels.harness));
    ASSERT_TRUE(counting.load());

    drawn = 0;
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(frames.nextShown(panels.harness)) << i;
    EXPECT_EQ(drawn.load(), 0);

    for (const double radius : {20.0, 7.5}) {
        SCOPED_TRACE(radius);
        drawn = 0;
        panels.harness.root()->setProperty("glowRadius", radius);
        ASSERT_TRUE(frames.nextShown(panels.harness));
        EXPECT_GE(drawn.load(), 1);
    }
}

// The blur's passes below a glow (the shader effects that step across the texture).
void collectBlurPasses(QQuickItem* item, std::vector<QQuickItem*>& passes) {
    for (QQuickItem* child : item->childItems()) {
        if (child->property("dirstep").isValid()) passes.push_back(child);
        collectBlurPasses(child, passes);
    }
}

// The pulse moves the radius at every step: each pass keeps the one shader built with the
// application (a shader baked anew for each radius held the main and render threads for seconds
// on a software renderer).
TEST(ConnectionGlowView, AMovingRadiusKeepsTheBlurShaderBuiltWithTheApplication) {
    GlowPanels panels;
    ASSERT_TRUE(panels.show(20, 1, ProTheme::green(), GlowPanels::Reference::none))
        << panels.harness.error().toStdString();
    QQuickItem* glow = panels.harness.find(QStringLiteral("outerGlow"));
    ASSERT_NE(glow, nullptr);
    std::vector<QQuickItem*> passes;
    collectBlurPasses(glow, passes);
    ASSERT_EQ(passes.size(), 2u) << "a horizontal and a vertical pass";
    const std::string built = "qrc:/Quorvelle/Ui/shaders/glow_blur_160.frag.qsb";
    for (const double radius : {20.0, 7.5, 13.25}) {
        SCOPED_TRACE(radius);
        panels.harness.root()->setProperty("glowRadius", radius);
        for (QQuickItem* pass : passes) {
            EXPECT_EQ(pass->property("fragmentShader").toUrl().toString().toStdString(), built);
        }
    }
}

// The kernels the glow asks for by name are the ones the build compiled, and no other: the list
// is kept in the build script and in the glow, and a kernel in one only would either miss its
// shader or never be used.
TEST(ConnectionGlowView, TheGlowsKernelsAreTheShadersTheBuildCompiled) {
    GlowPanels panels;
    ASSERT_TRUE(panels.show(20, 1, ProTheme::green(), GlowPanels::Reference::none))
        << panels.harness.error().toStdString();
    QQuickItem* glow = panels.harness.find(QStringLiteral("outerGlow"));
    ASSERT_NE(glow, nullptr);
    std::set<QString> listed;
    for (const QVariant& kernel : glow->property("builtKernels").toList())
        listed.insert(QStringLiteral("glow_blur_%1.frag.qsb").arg(kernel.toInt()));
    EXPECT_GE(listed.size(), 3u);
    std::set<QString> built;
    for (const QString& name : QDir(QStringLiteral(":/Quorvelle/Ui/shaders"))
                                   .entryList({QStringLiteral("glow_blur_*.frag.qsb")}))
        built.insert(name);
    EXPECT_EQ(listed, built);
}

}  // namespace
}  // namespace qv::ui
